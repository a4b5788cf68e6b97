// The Settings view (window.NuvroSettings). `openConfig()` draws the form from the configuration
// snapshot (the password field always empty, and emptied again whenever Settings is left) and
// puts focus on the first field still to fill; Save posts the profile. Also the single sign-on
// row and `openSetup()`, the way into Settings of a client that is not set up yet.
import { api } from '../../api.js';
import { bannerKey, putBanner, standingFault } from '../../banner.js';
import { getCfg, keyringFault, platformKey, takeConfig } from '../../config.js';
import { $ } from '../../dom.js';
import { loadFeatures } from '../../features.js';
import { t } from '../../i18n.js';
import { currentView, register, showView } from '../../router.js';
import address from '../../address.js';
import strings from './strings.js';
import { applySwitches, drawAutostart, readSwitches, wireSwitches } from './switches.js';
import { drawCertRows, noteNewTrust, rememberClearedTrust } from './trust.js';
import { drawUpdateRow, drawVersion, redrawUpdateStatus, resetUpdateRow, wireUpdates } from './updates.js';

const EXAMPLES = { ostrel: 'ostrel.example.com', vpn: 'vpn.ostrel.example.com', pbx: 'ostrel.example.com' };

let opening = 0; // counts openings, so a late answer never redraws a later opening
let returnTo = 'home';

const cfg = () => getCfg() || {};
const trimmed = (value) => String(value ?? '').trim();
const errorBanner = (text) => putBanner('error', text);

// ---- drawing -----------------------------------------------------------------------------

function drawPasswordHint() {
  const c = getCfg();
  let text = '';
  if (c && !c.hasPassword && c.keyring === false) text = keyringFault();
  else if (c && c.hasPassword) text = t('config.passwordKept');
  else if (c) text = t(platformKey('config.passwordStored'));
  $('passwordHint').textContent = text;
}

function drawPlaceholders() {
  const derived = address.derive($('ostrel').value);
  $('vpnServer').placeholder = derived ? derived.vpn : EXAMPLES.vpn;
  $('pbxServer').placeholder = derived ? derived.pbx : EXAMPLES.pbx;
}

function fill() {
  const c = cfg();
  const mine = ++opening;
  const stillOpen = () => mine === opening && currentView() === 'settings';
  $('ostrel').value = trimmed(c.ostrel);
  $('username').value = trimmed(c.username);
  $('servercert').value = trimmed(c.serverCert);
  $('password').value = '';
  $('vpnServer').value = trimmed(c.vpnServer);
  $('pbxServer').value = trimmed(c.pbxServer);
  $('vpnServer').placeholder = trimmed(c.vpnSuggest) || EXAMPLES.vpn;
  $('pbxServer').placeholder = trimmed(c.pbxSuggest) || EXAMPLES.pbx;
  drawCertRows();
  $('advanced').open = false;
  drawPasswordHint();
  drawAutostart(c);
  applySwitches(readSwitches(getCfg()));
  drawUpdateRow(c);
  resetUpdateRow();
  $('ssoField').hidden = true;

  api('/api/config').then((fresh) => {
    if (!stillOpen() || !fresh || typeof fresh !== 'object') return;
    const current = getCfg();
    if (current) {
      ['autostart', 'autostartSupported', 'updates'].forEach((key) => { current[key] = fresh[key]; });
    }
    drawAutostart(fresh);
    applySwitches(readSwitches(fresh));
    drawUpdateRow(fresh);
  }, () => {});
  api('/api/sso').then((answer) => {
    if (stillOpen() && answer && answer.signedIn === true) $('ssoField').hidden = false;
  }, () => {});
}

function focusFirst() {
  const first = ['ostrel', 'username'].find((id) => $(id).value.trim() === '') || 'password';
  $(first).focus();
}

// ---- opening and leaving -----------------------------------------------------------------

export function openConfig() {
  if (currentView() !== 'settings') returnTo = currentView();
  fill();
  showView('settings');
  focusFirst();
}

function closeConfig() {
  showView(returnTo === 'settings' ? 'home' : returnTo);
}

export function openSetup() {
  openConfig();
  const fault = standingFault();
  if (fault) bannerKey('error', fault);
  else if (getCfg() && getCfg().keyring === false) bannerKey('error', platformKey('err.noKeyring'));
  else bannerKey('info', 'setup.prompt');
}

// ---- saving ------------------------------------------------------------------------------

function saveErrorText(message) {
  const text = String(message);
  const colon = text.indexOf(':');
  const code = colon < 0 ? text : text.slice(0, colon);
  const detail = colon < 0 ? '' : text.slice(colon + 1).trim();
  const withDetail = (...parts) => parts.concat(detail).filter(Boolean).join(' ');
  if (code === 'passwordNotMoved') return withDetail(t('config.notMoved'));
  if (code === 'passwordNotStored') {
    const why = cfg().keyring === false ? keyringFault() : t(platformKey('config.keyringRefused'));
    return withDetail(t('config.notStored'), why);
  }
  return text;
}

async function save(e) {
  e.preventDefault();
  const ostrel = $('ostrel').value.trim();
  const username = $('username').value.trim();
  const password = $('password').value;
  if (!ostrel || !username) {
    putBanner('warn', () => t('config.required'));
    return;
  }
  const c = cfg();
  if (!c.hasPassword && !c.domain && password === '') {
    putBanner('warn', () => t('config.needPassword'));
    return;
  }
  rememberClearedTrust();
  const body = {
    ostrel, username, password,
    vpnServer: $('vpnServer').value.trim(),
    pbxServer: $('pbxServer').value.trim(),
    serverCert: $('servercert').value.trim(),
  };
  const button = $('configSave');
  button.disabled = true;
  try {
    const next = await api('/api/config', { method: 'POST', body: JSON.stringify(body) });
    takeConfig(next);
    closeConfig();
    drawVersion();
    loadFeatures();
    putBanner('info', () => t('config.saved'));
  } catch (err) {
    if (String(err.message).startsWith('passwordNotStored')) {
      try { takeConfig(await api('/api/config')); } catch (readErr) { /* keep what was drawn */ }
      drawPasswordHint();
    }
    errorBanner(() => saveErrorText(err.message));
  } finally {
    button.disabled = false;
  }
}

// ---- single sign-on row ------------------------------------------------------------------

async function signOut() {
  const button = $('ssoSignOut');
  button.disabled = true;
  try {
    await api('/api/sso', { method: 'DELETE' });
    $('ssoField').hidden = true;
    putBanner('info', () => t('config.signedOut'));
    loadFeatures();
  } catch (err) {
    errorBanner(() => err.message);
  } finally {
    button.disabled = false;
  }
}

// ---- the section -------------------------------------------------------------------------

function retranslate() {
  drawPasswordHint();
  drawCertRows();
  drawVersion();
  redrawUpdateStatus();
}

function init() {
  $('configForm').addEventListener('submit', save);
  $('ostrel').addEventListener('input', drawPlaceholders);
  $('ssoSignOut').addEventListener('click', signOut);
  wireSwitches();
  wireUpdates();
}

export const settings = { fill, focusFirst, retranslate, drawVersion, noteNewTrust, readSwitches };

register({
  id: 'settings',
  opener: 'navSettings',
  strings,
  init,
  close() { $('password').value = ''; },
  back: closeConfig,
  retranslate,
});
