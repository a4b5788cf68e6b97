// Desktop notifications of arrived messages, through POST /api/notify. Messages already
// announced are remembered in local storage (`nuvro.gw.chatShown`: event id -> time, kept 7
// days), so a reload announces nothing twice. More than three fresh messages of one
// conversation in one sync collapse into one notification. A 409 means this build cannot show
// notifications at all; a `reason` "off" answer means the user switched chat notifications off.
import gw from '../groupware/index.js';

const KEY = 'nuvro.gw.chatShown';
const KEEP_MS = 7 * 24 * 3600 * 1000;
const COLLAPSE_ABOVE = 3;

const gate = { unsupported: false, off: false };
let shown = null;

function load() {
  if (shown) return shown;
  let stored = {};
  try { stored = JSON.parse(localStorage.getItem(KEY) || '{}') || {}; } catch (e) { stored = {}; }
  const oldest = Date.now() - KEEP_MS;
  shown = new Map(Object.entries(stored).filter(([, ts]) => Number(ts) >= oldest));
  return shown;
}

function remember(messages) {
  const map = load();
  messages.forEach((m) => map.set(m.id, Date.now()));
  try { localStorage.setItem(KEY, JSON.stringify(Object.fromEntries(map))); } catch (e) { /* kept for this page */ }
}

// From the settings: chat notifications switched on or off.
export function setNotifications(on) { gate.off = !on; }
export const notificationsOn = () => !gate.off && !gate.unsupported;

// Answers whether it was shown; false with `stop` when no more should be tried now.
async function post(title, body, roomId) {
  try {
    const answer = await gw.api('/api/notify', { method: 'POST', body: JSON.stringify({ title, body, target: { view: 'chat', id: roomId } }) });
    if (answer && answer.shown === true) return { shown: true };
    if (answer && answer.reason === 'off') gate.off = true;
    return { shown: false, stop: true };
  } catch (err) {
    if (err && err.status === 409) gate.unsupported = true;
    return { shown: false, stop: gate.unsupported };
  }
}

// Announces `messages` (in order) of `conv`; `nameOf` names a sender.
export async function announce(conv, messages, nameOf) {
  if (!notificationsOn()) return;
  const map = load();
  const fresh = messages.filter((m) => !map.has(m.id));
  if (!fresh.length) return;
  const title = conv.name || gw.t('chat.title');
  if (fresh.length > COLLAPSE_ABOVE) {
    if ((await post(title, gw.tf('chat.newMessages', fresh.length), conv.id)).shown) remember(fresh);
    return;
  }
  for (const m of fresh) {
    if (!notificationsOn()) return;
    let text = m.attachment ? gw.tf('chat.sentFile', m.attachment.name) : m.body;
    if (conv.group) text = nameOf(m.sender) + ': ' + text;
    const result = await post(title, text, conv.id);
    if (!result.shown) {
      if (result.stop) return;
      continue;
    }
    remember([m]);
  }
}
