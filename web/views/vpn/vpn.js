// The VPN view: the ring that connects and disconnects, its hint, the session line and the
// readout, all drawn from body[data-state] and the last status snapshot. Its tile opens once
// the client is set up. While it shows "connecting", or a disconnect is under way, it asks the
// status poll to come sooner, so that the change shows as soon as the client knows it.
import { api } from '../../api.js';
import { bannerKey, clearBanner, putBanner } from '../../banner.js';
import { isConfigured, keyringFault } from '../../config.js';
import { $, flagNotOff, flagOn } from '../../dom.js';
import { getLang, t, tf } from '../../i18n.js';
import { hurryPolling } from '../../poll.js';
import { currentView, register } from '../../router.js';
import { openSetup } from '../settings/settings.js';
import format from './format.js';
import { closeOtp, labelCells, openOtp, wireOtp } from './otp-prompt.js';
import strings from './strings.js';

const body = document.body;
let lastStatus = null;
let lastState = 'loading';
let connectOut = false; // until it is answered, a status may predate the connect
let disconnecting = false;

function vpnErrorText(message) {
  const text = String(message || '');
  if (text.startsWith('noKeyring:')) return keyringFault();
  if (text.startsWith('vpnInUse:')) return t('err.vpnInUse');
  if (text.startsWith('serverNotAllowed:')) return t('err.serverNotAllowed');
  return text;
}

function drawTileName() {
  const name = tf('tile.vpnName', t('ring.' + body.dataset.state));
  $('tileVpn').setAttribute('aria-label', name);
  $('tileVpn').title = name;
}

function drawRate(valueId, unitId, bps) {
  const rate = format.rate(bps, getLang());
  $(valueId).textContent = rate.value;
  $(unitId).textContent = rate.unit;
}

function hintText(state, s) {
  if (state === 'loading') return '';
  if (state === 'connected') return t('hint.disconnect');
  if (state === 'connecting') return t('hint.connecting');
  if (s.inUse) return t('hint.inUse');
  return t(isConfigured() ? 'hint.connect' : 'hint.setup');
}

function sessionText(state, s) {
  if (state === 'connected') return tf('session.up', format.uptime(s.uptime), s.ip || '');
  if (state === 'connecting') return t('session.connecting');
  if (state === 'error') return t('session.interrupted');
  return '';
}

function drawStatus() {
  const state = body.dataset.state;
  const s = lastStatus || {};
  $('ringLabel').textContent = t('ring.' + state);
  $('ringHint').textContent = hintText(state, s);
  $('sessionText').textContent = sessionText(state, s);
  if (state === 'connected') {
    drawRate('downValue', 'downUnit', s.downBps);
    drawRate('upValue', 'upUnit', s.upBps);
    // Any measured round trip counts, even one that rounds to 0 ms.
    const ms = Number(s.latencyMs) || 0;
    $('latencyText').textContent = ms > 0 ? tf('latency.ms', Math.round(ms)) : t('latency.none');
  } else {
    ['downValue', 'upValue'].forEach((id) => { $(id).textContent = '—'; });
    ['downUnit', 'upUnit'].forEach((id) => { $(id).textContent = ''; });
    $('latencyText').textContent = t('latency.none');
  }
  drawTileName();
}

function renderStatus(snapshot) {
  const s = snapshot && typeof snapshot === 'object' ? snapshot : {};
  const state = typeof s.state === 'string' && s.state ? s.state : 'disconnected';
  const previous = lastState;
  lastStatus = s;
  lastState = state;
  if (state !== 'connecting' && state !== 'connected') disconnecting = false;
  body.dataset.state = state;
  drawStatus();
  if (state === previous) return;
  // The first answer replaces the loading placeholder; it is no transition of the tunnel,
  // so it leaves the banners of start-up standing.
  if (state === 'error') putBanner('error', () => (s.error ? vpnErrorText(s.error) : t('session.interrupted')), 'vpn');
  else if (previous !== 'loading') clearBanner();
}

function statusHurried() {
  if (currentView() !== 'vpn' || connectOut) return false;
  return body.dataset.state === 'connecting' || disconnecting;
}

async function disconnect() {
  try {
    const answer = await api('/api/disconnect', { method: 'POST' });
    disconnecting = true;
    renderStatus(answer);
    hurryPolling();
  } catch (err) {
    putBanner('error', () => vpnErrorText(err.message), 'vpn');
  }
}

async function connect(code) {
  closeOtp();
  clearBanner();
  renderStatus({ ...lastStatus, state: 'connecting' });
  connectOut = true;
  try {
    renderStatus(await api('/api/connect', { method: 'POST', body: JSON.stringify({ otp: code }) }));
  } catch (err) {
    renderStatus({ ...lastStatus, state: 'error', error: err.message });
  } finally {
    connectOut = false;
  }
  hurryPolling();
}

function onRing() {
  const state = body.dataset.state;
  if (state === 'connected' || state === 'connecting') disconnect();
  else if (lastStatus && lastStatus.inUse) bannerKey('info', 'err.vpnInUse');
  else if (!isConfigured()) openSetup();
  else openOtp(connect);
}

function init() {
  wireOtp();
  $('ring').addEventListener('click', onRing);
  drawStatus();
}

register({
  id: 'vpn',
  tile: 'tileVpn',
  entitled: () => flagNotOff('data-vpn'),
  ready: () => flagOn('data-set-up'),
  strings,
  init,
  open: hurryPolling,
  retranslate() {
    labelCells();
    drawStatus();
  },
  configChanged: drawStatus,
  showStatus: renderStatus,
  statusHurried,
  dismiss: closeOtp,
});
