// NuvroSettings: the Settings view. `fill()` draws the form from the configuration snapshot on
// each opening (the password field always empty), `focusFirst()` puts focus on the first field
// still to fill; Save posts the profile, while start at sign-in and the notification switches
// post at once. Also the version line, the update row, sign-out and `noteNewTrust`, which
// announces a certificate recorded since the last snapshot. The controller hands over its
// request, dictionary, banner and configuration functions through `init`.
'use strict';
window.NuvroSettings = (() => {
  const $ = (id) => document.getElementById(id);
  const EXAMPLES = { ostrel: 'ostrel.example.com', vpn: 'vpn.ostrel.example.com', pbx: 'ostrel.example.com' };
  const HALVES = ['chat', 'calendar', 'ostrel'];
  const SWITCH_IDS = { chat: 'notifyChat', calendar: 'notifyCalendar', ostrel: 'notifyOstrel' };
  // The two endpoints whose certificate is recorded on first contact.
  const ENDPOINTS = {
    ostrel: { host: (c) => c.ostrel, record: 'ostrelCert' },
    pbx: { host: (c) => c.pbxServer || c.pbxSuggest, record: 'pbxCert' },
  };
  const UPDATE_POLL_MS = 1500;
  const UPDATE_LIMIT_MS = 20 * 60 * 1000;

  let app = null;
  let opening = 0; // counts openings, so a late answer never redraws a later opening
  const restoredTrust = { ostrel: null, pbx: null }; // { host, record } that the last save cleared
  let updateText = () => '';

  const cfg = () => app.getCfg() || {};
  const platform = () => (cfg().platform === 'macos' ? 'macos' : 'linux');
  const platformText = (base) => app.t(base + '.' + platform());
  const trimmed = (value) => String(value ?? '').trim();
  const errorBanner = (text) => app.say('error', text);

  // ---- drawing ---------------------------------------------------------------------------

  function certText(record) {
    const value = trimmed(record);
    if (value.toLowerCase() === 'public') return app.t('config.publicCert');
    return value.match(/.{1,2}/g).join(':').toUpperCase();
  }

  function drawCertRow(fieldId, valueId, record) {
    const value = trimmed(record);
    $(fieldId).hidden = value === '';
    const out = $(valueId);
    out.textContent = value ? certText(value) : '';
    out.classList.toggle('cert-public', value.toLowerCase() === 'public');
  }

  function drawCertRows() {
    drawCertRow('ostrelCertField', 'ostrelCert', cfg().ostrelCert);
    drawCertRow('pbxCertField', 'pbxCert', cfg().pbxCert);
  }

  function drawPasswordHint() {
    const c = app.getCfg();
    let text = '';
    if (c && !c.hasPassword && c.keyring === false) text = app.keyringFault();
    else if (c && c.hasPassword) text = app.t('config.passwordKept');
    else if (c) text = platformText('config.passwordStored');
    $('passwordHint').textContent = text;
  }

  function drawVersion() {
    const c = cfg();
    const version = trimmed(c.version);
    const next = trimmed(c.updateVersion);
    $('appVersion').textContent = !version ? ''
      : next ? app.tf('config.versionNext', version, next) : app.tf('config.version', version);
  }

  function drawPlaceholders() {
    const derived = NuvroAddress.derive($('ostrel').value);
    $('vpnServer').placeholder = derived ? derived.vpn : EXAMPLES.vpn;
    $('pbxServer').placeholder = derived ? derived.pbx : EXAMPLES.pbx;
  }

  function drawAutostart(c) {
    $('autostartField').hidden = c.autostartSupported !== true;
    $('autostart').checked = c.autostart === true;
  }

  function drawUpdateRow(c) {
    $('updateField').hidden = c.updates === false;
  }

  function resetUpdateRow() {
    updateText = () => '';
    $('updateStatus').textContent = '';
    $('updateCheck').disabled = false;
  }

  // ---- notification switches -------------------------------------------------------------

  // An older snapshot carries one boolean for all three; otherwise each half is on unless
  // explicitly false.
  function readSwitches(snapshot) {
    const n = snapshot ? snapshot.notifications : undefined;
    if (typeof n === 'boolean') return { chat: n, calendar: n, ostrel: n };
    const halves = n && typeof n === 'object' ? n : {};
    return Object.fromEntries(HALVES.map((half) => [half, halves[half] !== false]));
  }

  function applySwitches(state) {
    HALVES.forEach((half) => { $(SWITCH_IDS[half]).checked = state[half]; });
    const c = app.getCfg();
    if (c) c.notifications = { ...state };
    app.chatNotifications(state.chat);
  }

  async function onSwitch(e) {
    const half = e.target.dataset.half;
    const wanted = e.target.checked;
    const before = readSwitches(app.getCfg());
    try {
      const answer = await app.api('/api/notifications', { method: 'POST', body: JSON.stringify({ [half]: wanted }) });
      const stated = answer && typeof answer.notifications === 'object' && answer.notifications
        ? answer.notifications : answer || {};
      const next = { ...before, [half]: wanted };
      HALVES.forEach((h) => { if (typeof stated[h] === 'boolean') next[h] = stated[h]; });
      applySwitches(next);
      app.clearBanner();
    } catch (err) {
      applySwitches(before);
      errorBanner(() => app.t('config.notChanged') + ' ' + err.message);
    }
  }

  // Posted at the change, not with the form: Save clears both certificate records.
  async function onAutostart(e) {
    const box = e.target;
    const wanted = box.checked;
    try {
      const answer = await app.api('/api/autostart', { method: 'POST', body: JSON.stringify({ enabled: wanted }) });
      const now = answer && typeof answer.autostart === 'boolean' ? answer.autostart : wanted;
      const c = app.getCfg();
      if (c) c.autostart = now;
      box.checked = now;
      app.clearBanner();
    } catch (err) {
      box.checked = !wanted;
      errorBanner(() => app.t('config.notChanged') + ' ' + err.message);
    }
  }

  // ---- opening ---------------------------------------------------------------------------

  function fill() {
    const c = cfg();
    const mine = ++opening;
    const stillOpen = () => mine === opening && app.currentView() === 'settings';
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
    applySwitches(readSwitches(app.getCfg()));
    drawUpdateRow(c);
    resetUpdateRow();
    $('ssoField').hidden = true;

    app.api('/api/config').then((fresh) => {
      if (!stillOpen() || !fresh || typeof fresh !== 'object') return;
      const current = app.getCfg();
      if (current) {
        ['autostart', 'autostartSupported', 'updates'].forEach((key) => { current[key] = fresh[key]; });
      }
      drawAutostart(fresh);
      applySwitches(readSwitches(fresh));
      drawUpdateRow(fresh);
    }, () => {});
    app.api('/api/sso').then((answer) => {
      if (stillOpen() && answer && answer.signedIn === true) $('ssoField').hidden = false;
    }, () => {});
  }

  function focusFirst() {
    const first = ['ostrel', 'username'].find((id) => $(id).value.trim() === '') || 'password';
    $(first).focus();
  }

  // ---- saving ----------------------------------------------------------------------------

  function rememberClearedTrust() {
    const c = cfg();
    Object.entries(ENDPOINTS).forEach(([name, end]) => {
      const record = trimmed(c[end.record]);
      restoredTrust[name] = record ? { host: trimmed(end.host(c)), record } : null;
    });
  }

  function saveErrorText(message) {
    const text = String(message);
    const colon = text.indexOf(':');
    const code = colon < 0 ? text : text.slice(0, colon);
    const detail = colon < 0 ? '' : text.slice(colon + 1).trim();
    const withDetail = (...parts) => parts.concat(detail).filter(Boolean).join(' ');
    if (code === 'passwordNotMoved') return withDetail(app.t('config.notMoved'));
    if (code === 'passwordNotStored') {
      const why = cfg().keyring === false ? app.keyringFault() : platformText('config.keyringRefused');
      return withDetail(app.t('config.notStored'), why);
    }
    return text;
  }

  async function save(e) {
    e.preventDefault();
    const ostrel = $('ostrel').value.trim();
    const username = $('username').value.trim();
    const password = $('password').value;
    if (!ostrel || !username) {
      app.say('warn', () => app.t('config.required'));
      return;
    }
    const c = cfg();
    if (!c.hasPassword && !c.domain && password === '') {
      app.say('warn', () => app.t('config.needPassword'));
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
      const next = await app.api('/api/config', { method: 'POST', body: JSON.stringify(body) });
      app.takeConfig(next);
      app.closeConfig();
      drawVersion();
      app.reloadPhone();
      app.reloadFeatures();
      app.say('info', () => app.t('config.saved'));
    } catch (err) {
      if (String(err.message).startsWith('passwordNotStored')) {
        try { app.takeConfig(await app.api('/api/config')); } catch (readErr) { /* keep what was drawn */ }
        drawPasswordHint();
      }
      errorBanner(() => saveErrorText(err.message));
    } finally {
      button.disabled = false;
    }
  }

  // ---- single sign-on row ----------------------------------------------------------------

  async function signOut() {
    const button = $('ssoSignOut');
    button.disabled = true;
    try {
      await app.api('/api/sso', { method: 'DELETE' });
      $('ssoField').hidden = true;
      app.say('info', () => app.t('config.signedOut'));
      app.reloadPhone();
      app.reloadFeatures();
    } catch (err) {
      errorBanner(() => err.message);
    } finally {
      button.disabled = false;
    }
  }

  // ---- updates ---------------------------------------------------------------------------

  function showUpdate(text) {
    updateText = text;
    $('updateStatus').textContent = text();
  }

  const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

  async function updateState() {
    const giveUpAt = Date.now() + UPDATE_LIMIT_MS;
    let state = await app.api('/api/update');
    while (state && state.busy === true && Date.now() < giveUpAt) {
      await pause(UPDATE_POLL_MS);
      state = await app.api('/api/update');
    }
    return state || {};
  }

  function updateFailure(message, staged) {
    const text = String(message);
    const code = text.split(':')[0];
    if (code === 'tunnelUp') return () => app.tf('update.tunnelUp', staged);
    if (code === 'updatesDisabled') return () => app.t('update.disabled');
    return () => app.tf('update.failed', text);
  }

  async function searchUpdates() {
    const button = $('updateCheck');
    button.disabled = true;
    showUpdate(() => app.t('update.looking'));
    let staged = '';
    try {
      await app.api('/api/update/check', { method: 'POST' });
      const state = await updateState();
      staged = trimmed(state.staged);
      if (state.error && !staged) throw new Error(String(state.error));
      if (!staged) {
        const version = trimmed(cfg().version);
        showUpdate(() => app.tf('update.upToDate', version));
        button.disabled = false;
        return;
      }
      showUpdate(() => app.tf('update.installing', staged));
      await app.api('/api/update/apply', { method: 'POST' });
    } catch (err) {
      showUpdate(updateFailure(err.message, staged));
      button.disabled = false;
    }
  }

  // ---- trust announcement ----------------------------------------------------------------

  function sameTrust(a, b) {
    return trimmed(a.host).toLowerCase() === trimmed(b.host).toLowerCase()
      && trimmed(a.record).toLowerCase() === trimmed(b.record).toLowerCase();
  }

  // One reading at a time, so that each compares with what the one before it took.
  let trustChecks = Promise.resolve();
  function noteNewTrust() {
    trustChecks = trustChecks.then(checkNewTrust);
    return trustChecks;
  }

  async function checkNewTrust() {
    const before = cfg();
    let after;
    try {
      after = await app.api('/api/config');
    } catch (err) {
      return;
    }
    if (!after || typeof after !== 'object') return;
    app.takeConfig(after);
    drawVersion();
    Object.entries(ENDPOINTS).forEach(([name, end]) => {
      const record = trimmed(after[end.record]);
      if (trimmed(before[end.record]) !== '' || record === '') return;
      const host = trimmed(end.host(after));
      const cleared = restoredTrust[name];
      if (cleared && sameTrust(cleared, { host, record })) {
        restoredTrust[name] = null;
        return;
      }
      app.say('info', () => app.tf('trust.recorded', host || '—', certText(record)));
    });
  }

  // ---- wiring ----------------------------------------------------------------------------

  function retranslate() {
    drawPasswordHint();
    drawCertRows();
    drawVersion();
    $('updateStatus').textContent = updateText();
  }

  function init(controller) {
    app = controller;
    $('configForm').addEventListener('submit', save);
    $('ostrel').addEventListener('input', drawPlaceholders);
    $('autostart').addEventListener('change', onAutostart);
    HALVES.forEach((half) => $(SWITCH_IDS[half]).addEventListener('change', onSwitch));
    $('ssoSignOut').addEventListener('click', signOut);
    $('updateCheck').addEventListener('click', searchUpdates);
  }

  return { init, fill, focusFirst, retranslate, drawVersion, noteNewTrust, readSwitches };
})();
