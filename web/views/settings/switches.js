// The switches of Settings that save at once, not with the form: start at sign-in, and the
// three halves of the notifications (chat, calendar, Ostrel). Each follows the server's
// answer, and goes back with an error banner when the change is refused.
import { api } from '../../api.js';
import { clearBanner, putBanner } from '../../banner.js';
import { getCfg } from '../../config.js';
import { $ } from '../../dom.js';
import { t } from '../../i18n.js';

const HALVES = ['chat', 'calendar', 'ostrel'];
const SWITCH_IDS = { chat: 'notifyChat', calendar: 'notifyCalendar', ostrel: 'notifyOstrel' };

const refused = (err) => putBanner('error', () => t('config.notChanged') + ' ' + err.message);

export function drawAutostart(c) {
  $('autostartField').hidden = c.autostartSupported !== true;
  $('autostart').checked = c.autostart === true;
}

// An older snapshot carries one boolean for all three; otherwise each half is on unless
// explicitly false.
export function readSwitches(snapshot) {
  const n = snapshot ? snapshot.notifications : undefined;
  if (typeof n === 'boolean') return { chat: n, calendar: n, ostrel: n };
  const halves = n && typeof n === 'object' ? n : {};
  return Object.fromEntries(HALVES.map((half) => [half, halves[half] !== false]));
}

export function applySwitches(state) {
  HALVES.forEach((half) => { $(SWITCH_IDS[half]).checked = state[half]; });
  const c = getCfg();
  if (c) c.notifications = { ...state };
}

async function onSwitch(e) {
  const half = e.target.dataset.half;
  const wanted = e.target.checked;
  const before = readSwitches(getCfg());
  try {
    const answer = await api('/api/notifications', { method: 'POST', body: JSON.stringify({ [half]: wanted }) });
    const stated = answer && typeof answer.notifications === 'object' && answer.notifications
      ? answer.notifications : answer || {};
    const next = { ...before, [half]: wanted };
    HALVES.forEach((h) => { if (typeof stated[h] === 'boolean') next[h] = stated[h]; });
    applySwitches(next);
    clearBanner();
  } catch (err) {
    applySwitches(before);
    refused(err);
  }
}

// Posted at the change, not with the form: Save clears both certificate records.
async function onAutostart(e) {
  const box = e.target;
  const wanted = box.checked;
  try {
    const answer = await api('/api/autostart', { method: 'POST', body: JSON.stringify({ enabled: wanted }) });
    const now = answer && typeof answer.autostart === 'boolean' ? answer.autostart : wanted;
    const c = getCfg();
    if (c) c.autostart = now;
    box.checked = now;
    clearBanner();
  } catch (err) {
    box.checked = !wanted;
    refused(err);
  }
}

export function wireSwitches() {
  $('autostart').addEventListener('change', onAutostart);
  HALVES.forEach((half) => $(SWITCH_IDS[half]).addEventListener('change', onSwitch));
}
