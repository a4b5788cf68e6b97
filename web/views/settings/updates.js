// The version line of Settings and its update row: a search asks the server to check, waits
// while it is busy, and either says the client is up to date or installs what it staged.
import { api } from '../../api.js';
import { getCfg } from '../../config.js';
import { $ } from '../../dom.js';
import { t, tf } from '../../i18n.js';

const POLL_MS = 1500;
const LIMIT_MS = 20 * 60 * 1000;

let updateText = () => '';

const trimmed = (value) => String(value ?? '').trim();
const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

export function drawVersion() {
  const c = getCfg() || {};
  const version = trimmed(c.version);
  const next = trimmed(c.updateVersion);
  $('appVersion').textContent = !version ? ''
    : next ? tf('config.versionNext', version, next) : tf('config.version', version);
}

export function drawUpdateRow(c) {
  $('updateField').hidden = c.updates === false;
}

export function resetUpdateRow() {
  updateText = () => '';
  $('updateStatus').textContent = '';
  $('updateCheck').disabled = false;
}

export function redrawUpdateStatus() {
  $('updateStatus').textContent = updateText();
}

function showUpdate(text) {
  updateText = text;
  redrawUpdateStatus();
}

async function updateState() {
  const giveUpAt = Date.now() + LIMIT_MS;
  let state = await api('/api/update');
  while (state && state.busy === true && Date.now() < giveUpAt) {
    await pause(POLL_MS);
    state = await api('/api/update');
  }
  return state || {};
}

function updateFailure(message, staged) {
  const text = String(message);
  const code = text.split(':')[0];
  if (code === 'tunnelUp') return () => tf('update.tunnelUp', staged);
  if (code === 'updatesDisabled') return () => t('update.disabled');
  return () => tf('update.failed', text);
}

async function searchUpdates() {
  const button = $('updateCheck');
  button.disabled = true;
  showUpdate(() => t('update.looking'));
  let staged = '';
  try {
    await api('/api/update/check', { method: 'POST' });
    const state = await updateState();
    staged = trimmed(state.staged);
    if (state.error && !staged) throw new Error(String(state.error));
    if (!staged) {
      const version = trimmed((getCfg() || {}).version);
      showUpdate(() => tf('update.upToDate', version));
      button.disabled = false;
      return;
    }
    showUpdate(() => tf('update.installing', staged));
    await api('/api/update/apply', { method: 'POST' });
  } catch (err) {
    showUpdate(updateFailure(err.message, staged));
    button.disabled = false;
  }
}

export function wireUpdates() {
  $('updateCheck').addEventListener('click', searchUpdates);
}
