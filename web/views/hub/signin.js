// The hub's two sign-in panels (window.NuvroSignIn). `showFor(features)` shows the single
// sign-on prompt when the appliance asks for a browser sign-in (starting it by itself once per
// run for a domain-set-up profile), and the domain-password panel when the account is known but
// no password is stored. `start()` begins a browser sign-in and waits for it to finish.
import { api } from '../../api.js';
import { clearBanner, putBanner } from '../../banner.js';
import { getCfg, keyringFault, takeConfig } from '../../config.js';
import { $ } from '../../dom.js';
import { loadFeatures } from '../../features.js';
import { getLang, t, tf } from '../../i18n.js';

const WAIT_POLL_MS = 2500;
const WAIT_LIMIT_MS = 10 * 60 * 1000; // the server forgets a sign-in after this long
const AD_ERRORS = { invalid: 'ad.invalid', tooManyAttempts: 'ad.tooManyAttempts' };

let autoStarted = false;
let wait = null; // { timer, giveUpAt, asking }
let adError = null; // the last error code of the domain-password panel

// ---- single sign-on --------------------------------------------------------------------

function setButtonLabel(key) {
  const button = $('ssoStart');
  button.dataset.i18n = key;
  button.textContent = t(key);
}

function stopWait() {
  if (!wait) return;
  clearInterval(wait.timer);
  wait = null;
}

function hideSso() {
  stopWait();
  $('ssoPrompt').hidden = true;
  $('ssoWaiting').hidden = true;
  $('ssoManual').hidden = true;
  $('ssoUrl').textContent = '';
  setButtonLabel('sso.start');
}

async function pollSignedIn() {
  const current = wait;
  if (!current) return;
  if (Date.now() >= current.giveUpAt) {
    stopWait();
    $('ssoWaiting').hidden = true;
    return;
  }
  if (current.asking) return;
  current.asking = true;
  let answer = null;
  try {
    answer = await api('/api/sso');
  } catch (err) {
    answer = null; // a failed poll is skipped
  }
  current.asking = false;
  if (wait !== current || !answer || answer.signedIn !== true) return;
  stopWait();
  loadFeatures();
}

function startWait() {
  stopWait();
  wait = { timer: setInterval(pollSignedIn, WAIT_POLL_MS), giveUpAt: Date.now() + WAIT_LIMIT_MS, asking: false };
}

export async function start() {
  const button = $('ssoStart');
  if (button.disabled) return;
  button.disabled = true;
  clearBanner();
  try {
    const answer = await api('/api/sso/start', { method: 'POST', body: JSON.stringify({ locale: getLang() }) }) || {};
    $('ssoWaiting').hidden = false;
    // Shown as text to copy, never as a link that this window would follow.
    $('ssoUrl').textContent = answer.opened !== true ? String(answer.url || '') : '';
    $('ssoManual').hidden = answer.opened === true;
    setButtonLabel('sso.again');
    startWait();
  } catch (err) {
    putBanner('error', () => tf('sso.startFailed', err.message));
  } finally {
    button.disabled = false;
  }
}

// ---- domain password -------------------------------------------------------------------

function drawAdError() {
  const line = $('adPasswordError');
  line.hidden = adError === null;
  if (adError === null) line.textContent = '';
  else if (adError === 'noKeyring') line.textContent = keyringFault();
  else if (Object.hasOwn(AD_ERRORS, adError)) line.textContent = t(AD_ERRORS[adError]);
  else line.textContent = tf('ad.unchecked', adError);
}

function hideAd() {
  $('adPassword').hidden = true;
  $('adPasswordField').value = '';
  adError = null;
  drawAdError();
}

async function submitPassword(e) {
  e.preventDefault();
  const field = $('adPasswordField');
  const button = $('adPasswordSave');
  if (field.value === '') {
    field.focus();
    return;
  }
  button.disabled = true;
  adError = null;
  drawAdError();
  try {
    await api('/api/password', { method: 'POST', body: JSON.stringify({ password: field.value }) });
  } catch (err) {
    adError = err.message;
    drawAdError();
    field.focus();
    field.select();
    button.disabled = false;
    return;
  }
  try {
    takeConfig(await api('/api/config'));
  } catch (err) { /* the password is stored; the next reading of the configuration says so */ }
  button.disabled = false;
  hideAd();
  putBanner('info', () => t('ad.saved'));
  loadFeatures();
}

// ---- both ------------------------------------------------------------------------------

export function showFor(features) {
  const cfg = getCfg();
  const f = features || {};
  if (f.known !== true && f.reason === 'signIn') $('ssoPrompt').hidden = false;
  else hideSso();
  if (f.known === true && cfg && !cfg.hasPassword) $('adPassword').hidden = false;
  else hideAd();
  if (f.reason === 'signIn' && cfg && cfg.domain && !autoStarted) {
    autoStarted = true;
    start();
  }
}

export function wire() {
  $('ssoStart').addEventListener('click', start);
  $('adPassword').addEventListener('submit', submitPassword);
}

export { drawAdError as retranslate };
