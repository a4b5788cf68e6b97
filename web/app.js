// The page's controller, loaded last: the request function, dictionaries and language, theme
// button, banner, router, hub tiles, VPN view, one-time-code prompt, features, notification
// targets, start-up and the once-a-second status poll. Settings and the hub's sign-in panels
// (settings.js, signin.js) get what they use of it through `init`. Section modules that are
// not on the page are skipped wherever they would be called.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const mod = (name) => window[name] || null;

  const VIEWS = new Set(['home', 'vpn', 'phone', 'settings', 'contacts', 'calendar', 'tasks',
    'notes', 'vault', 'chat', 'files', 'share']);
  // The section modules behind some of the views.
  const SECTIONS = {
    contacts: 'NuvroContactsUI', calendar: 'NuvroCalendarUI', vault: 'NuvroVaultUI',
    chat: 'NuvroChatUI', files: 'NuvroFilesUI', notes: 'NuvroNotesUI', tasks: 'NuvroTasksUI',
    share: 'NuvroShare',
  };
  const section = (view) => (Object.hasOwn(SECTIONS, view) ? mod(SECTIONS[view]) : null);
  const DICTIONARY_MODULES = [
    'NuvroPhoneUI', 'NuvroGroupware', 'NuvroReminders', 'NuvroChatUI', 'NuvroFilesUI',
    'NuvroNotesUI', 'NuvroTasksUI', 'NuvroCalendarUI', 'NuvroShare',
  ];
  const TILES = {
    vpn: 'tileVpn', phone: 'tilePhone', chat: 'tileChat', contacts: 'tileContacts',
    calendar: 'tileCalendar', notes: 'tileNotes', tasks: 'tileTasks', vault: 'tileVault',
    files: 'tileFiles',
  };
  const on = (attr) => body.getAttribute(attr) === '1';
  const notOff = (attr) => body.getAttribute(attr) !== '0';
  // What a view needs from the features answer.
  const ENTITLED = {
    vpn: () => notOff('data-vpn'),
    phone: () => notOff('data-phone'),
    chat: () => on('data-chat'),
    contacts: () => on('data-groupware'),
    calendar: () => on('data-groupware'),
    notes: () => on('data-notes'),
    tasks: () => on('data-tasks'),
    vault: () => on('data-vault'),
    files: () => on('data-drive'),
  };
  // When a tile opens: its entitlement, and for VPN and Phone what else they need.
  const TILE_ENABLED = {
    ...ENTITLED,
    vpn: () => ENTITLED.vpn() && on('data-set-up'),
    phone: () => ENTITLED.phone() && on('data-phone-avail'),
  };
  const FEATURE_BANNERS = ['unreachable', 'rejected', 'serverError'];
  const NOT_SET_UP = ['notConfigured', 'noCredentials'];
  // Notification targets: the entitlement each view needs and what opening it does.
  const TARGETS = {
    chat: { attr: 'data-chat', run: (tg) => mod('NuvroChatUI')?.openConversation?.(tg.id) },
    calendar: { attr: 'data-groupware', run: (tg) => mod('NuvroCalendarUI')?.goTo?.(tg.id, tg.at) },
    notes: { attr: 'data-notes', run: (tg) => mod('NuvroNotesUI')?.openNote?.(tg.id) },
  };

  const token = new URLSearchParams(location.search).get('token') || '';
  const dict = {
    en: { ...NuvroStrings.en, ...NuvroSettingsStrings.en },
    it: { ...NuvroStrings.it, ...NuvroSettingsStrings.it },
  };
  let lang = 'en';
  let cfg = null;
  let lastStatus = null;
  let lastState = 'loading';
  let entitlementsKnown = false;
  let homeKnown = false;
  let heldTarget = null;
  const viewReturn = {};
  let settingsReturn = 'home';
  let envFault = null; // dictionary key of the standing environment fault, or null
  let statusArrived = false;
  let featuresArrived = false;
  let startupReleased = false;
  let pollRunning = false;
  let releaseOtp = null;

  // ---- language -------------------------------------------------------------------------

  function tf(key, ...args) {
    const entry = dict[lang][key];
    if (typeof entry === 'function') return entry(...args);
    return typeof entry === 'string' ? entry : key;
  }
  const t = (key) => tf(key);
  const getLang = () => lang;
  const platformKey = (base) => base + '.' + (cfg && cfg.platform === 'macos' ? 'macos' : 'linux');
  const keyringFault = () => t(platformKey('err.noKeyring'));

  function foldDictionaries() {
    DICTIONARY_MODULES.forEach((name) => {
      const strings = mod(name)?.strings;
      if (!strings) return;
      Object.assign(dict.en, strings.en);
      Object.assign(dict.it, strings.it);
    });
  }

  function pickLanguage() {
    let stored = null;
    try { stored = localStorage.getItem('nuvro.lang'); } catch (e) { /* unreadable: ask the browser */ }
    if (stored === 'it' || stored === 'en') return stored;
    return (navigator.language || '').toLowerCase().startsWith('it') ? 'it' : 'en';
  }

  function translatePage() {
    document.documentElement.lang = lang;
    document.querySelectorAll('[data-i18n]').forEach((el) => { el.textContent = t(el.dataset.i18n); });
    document.querySelectorAll('[data-i18n-placeholder]').forEach((el) => { el.placeholder = t(el.dataset.i18nPlaceholder); });
    document.querySelectorAll('[data-i18n-title]').forEach((el) => { el.title = t(el.dataset.i18nTitle); });
    document.querySelectorAll('[data-i18n-label]').forEach((el) => { el.setAttribute('aria-label', t(el.dataset.i18nLabel)); });
    document.querySelectorAll('.lang-pill [data-lang]').forEach((b) => {
      b.setAttribute('aria-pressed', String(b.dataset.lang === lang));
    });
    NuvroOtp.cells().forEach((cell, i) => cell.setAttribute('aria-label', tf('otp.digit', i + 1)));
    drawThemeButton();
    drawHomeEmpty();
  }

  function setLanguage(next) {
    if (next !== 'it' && next !== 'en') return;
    lang = next;
    try { localStorage.setItem('nuvro.lang', lang); } catch (e) { /* kept for this page only */ }
    translatePage();
    redrawBanner();
    drawStatus();
    NuvroSettings.retranslate();
    NuvroSignIn.retranslate();
    mod('NuvroPhoneUI')?.render?.();
    Object.keys(SECTIONS).forEach((view) => section(view)?.retranslate?.());
  }

  // ---- requests --------------------------------------------------------------------------

  function requestError(status, data) {
    let message = 'error ' + status;
    if (data && typeof data.error === 'string') message = data.error;
    else if (data && typeof data.unavailable === 'string') message = data.unavailable;
    const err = new Error(message);
    err.status = status;
    return err;
  }

  async function api(path, opts = {}) {
    const headers = { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json', ...opts.headers };
    const res = await fetch(path, { ...opts, headers });
    const text = await res.text();
    let data = null;
    if (text) {
      try { data = JSON.parse(text); } catch (e) { data = null; }
    }
    if (!res.ok) throw requestError(res.status, data);
    return data;
  }

  // ---- banner ----------------------------------------------------------------------------

  // The banner remembers how its text was made, so a language switch can redraw it.
  let bannerShown = null; // { kind, text: () => string, owner }
  let bannerExpiry = 0;

  function putBanner(kind, text, owner) {
    clearTimeout(bannerExpiry);
    bannerShown = { kind, text, owner };
    redrawBanner();
    if (kind === 'info') bannerExpiry = setTimeout(() => clearBanner(), 10000);
  }

  function redrawBanner() {
    const el = $('banner');
    if (!bannerShown) {
      el.hidden = true;
      el.textContent = '';
      el.removeAttribute('data-kind');
      return;
    }
    el.dataset.kind = bannerShown.kind;
    el.textContent = bannerShown.text();
    el.hidden = false;
  }

  const bannerKey = (kind, key, ...args) => putBanner(kind, () => tf(key, ...args), key);
  const banner = (kind, text) => putBanner(kind, () => String(text), String(text));

  // Clears the banner (only when it still shows `ifText`, when given), falling back to the
  // standing environment fault.
  function clearBanner(ifText) {
    if (ifText !== undefined && (!bannerShown || bannerShown.owner !== ifText)) return;
    clearTimeout(bannerExpiry);
    if (envFault) bannerKey('error', envFault);
    else {
      bannerShown = null;
      redrawBanner();
    }
  }

  function environmentFault() {
    if (!cfg) return null;
    if (cfg.service === false) return 'err.noService';
    if (cfg.openconnect === false) return platformKey('err.noOpenconnect');
    if (cfg.keyring === false) return platformKey('err.noKeyring');
    return null;
  }

  function showEnvironmentFault() {
    envFault = environmentFault();
    if (envFault) bannerKey('error', envFault);
    else clearBanner();
  }

  // ---- theme -----------------------------------------------------------------------------

  function drawThemeButton() {
    const button = $('navTheme');
    const mode = NuvroTheme.mode;
    const name = mode === 'auto' ? tf('theme.auto', t('theme.' + NuvroTheme.resolved)) : t('theme.' + mode);
    const label = tf('theme.label', name);
    button.setAttribute('aria-label', label);
    button.title = label;
    button.querySelector('use').setAttribute('href', '#theme-' + mode);
  }

  // ---- navigation ------------------------------------------------------------------------

  const overlayUp = () => !$('otpOverlay').hidden || NuvroAsk.isOpen();
  const currentView = () => body.dataset.view;

  function showView(next, from) {
    const left = currentView();
    if (next === left || !VIEWS.has(next)) return;
    if (from) viewReturn[next] = from;
    else delete viewReturn[next];
    if (left === 'settings') emptySettingsPassword();
    section(left)?.close?.();
    body.dataset.view = next;
    section(next)?.open?.();
    const focusTo = next !== 'home' ? $('navHome')
      : left === 'settings' ? $('navSettings') : $(TILES[left]);
    focusTo?.focus();
  }

  // The password field belongs to the Settings form; it is emptied whenever Settings is left.
  function emptySettingsPassword() {
    const field = $('password');
    if (field) field.value = '';
  }

  function whenLeft(go) {
    const view = currentView();
    const leaving = section(view);
    const answer = leaving && typeof leaving.mayLeave === 'function' ? leaving.mayLeave() : true;
    if (answer === false) return;
    if (answer && typeof answer.then === 'function') {
      answer.then((ok) => { if (ok !== false && currentView() === view) go(); }, () => {});
      return;
    }
    go();
  }

  function openConfig() {
    if (currentView() !== 'settings') settingsReturn = currentView();
    NuvroSettings.fill();
    showView('settings');
    NuvroSettings.focusFirst();
  }

  function closeConfig() {
    showView(settingsReturn === 'settings' ? 'home' : settingsReturn);
  }

  function openSetup() {
    openConfig();
    if (envFault) bannerKey('error', envFault);
    else if (cfg && cfg.keyring === false) bannerKey('error', platformKey('err.noKeyring'));
    else bannerKey('info', 'setup.prompt');
  }

  // The Send-to panel's way to the sign-in that a share waits for.
  function shareSignIn(reason) {
    if (reason === 'signIn') {
      showView('home');
      NuvroSignIn.start();
    } else openConfig();
  }

  const webmailDraftUrl = (folder, draft) => NuvroAddress.webmailDraft(cfg ? cfg.ostrel : '', folder, draft);

  function viewHoldsWork() {
    const view = currentView();
    if (view === 'settings') return true;
    if (['contacts', 'notes', 'tasks', 'vault'].includes(view)) return Boolean(section(view)?.inDetail?.());
    if (view === 'calendar') {
      return Boolean(mod('NuvroCalendarEvent')?.isOpen?.() || mod('NuvroCalendarPanels')?.isOpen?.());
    }
    if (view === 'chat') return ($('chatDraft')?.value || '').trim() !== '';
    return false;
  }

  function stepBack() {
    const view = currentView();
    const phone = mod('NuvroPhoneUI');
    const open = section(view);
    if (view === 'home') return;
    if (view === 'phone' && phone?.back) phone.back();
    else if (view === 'settings') closeConfig();
    else if (open?.inDetail?.()) {
      if (typeof open.popOne === 'function') open.popOne();
      else open.close?.();
    } else showView(viewReturn[view] || 'home');
  }

  function onKeydown(e) {
    if (e.key !== 'Escape' || e.isComposing) return;
    if (NuvroAsk.isOpen()) NuvroAsk.dismiss();
    else if (!$('otpOverlay').hidden) closeOtp();
    else stepBack();
  }

  async function refresh() {
    const button = $('navRefresh');
    if (overlayUp() || button.getAttribute('aria-busy') === 'true') return;
    button.setAttribute('aria-busy', 'true');
    try {
      clearBanner();
      await loadFeatures();
      mod('NuvroPhoneUI')?.recover?.();
    } finally {
      button.removeAttribute('aria-busy');
    }
  }

  // ---- hub -------------------------------------------------------------------------------

  function updateTiles() {
    if (!entitlementsKnown) return;
    Object.entries(TILES).forEach(([view, id]) => {
      $(id).setAttribute('aria-disabled', String(!TILE_ENABLED[view]()));
    });
    drawHomeEmpty();
  }

  function drawHomeEmpty() {
    const el = $('homeEmpty');
    const anyEnabled = Object.values(TILES).some((id) => $(id).getAttribute('aria-disabled') !== 'true');
    el.hidden = !entitlementsKnown || anyEnabled;
    if (el.hidden) return;
    el.textContent = !on('data-set-up') ? t('home.empty.setUp')
      : homeKnown ? t('home.empty.none') : t('home.empty.unknown');
  }

  function onTile(e) {
    const tile = e.currentTarget;
    if (tile.getAttribute('aria-disabled') === 'true') return;
    const view = tile.dataset.viewTarget;
    if (view === 'phone') mod('NuvroPhoneUI')?.openPanel?.();
    else showView(view);
  }

  // ---- VPN view --------------------------------------------------------------------------

  const isConfigured = () => Boolean(cfg && cfg.ostrel && cfg.username && cfg.hasPassword);

  function vpnErrorText(message) {
    const text = String(message || '');
    if (text.startsWith('noKeyring:')) return keyringFault();
    if (text.startsWith('vpnInUse:')) return t('err.vpnInUse');
    if (text.startsWith('serverNotAllowed:')) return t('err.serverNotAllowed');
    return text;
  }

  function drawVpnTileName() {
    const name = tf('tile.vpnName', t('ring.' + body.dataset.state));
    $('tileVpn').setAttribute('aria-label', name);
    $('tileVpn').title = name;
  }

  function drawRate(valueId, unitId, bps) {
    const rate = NuvroVpnFormat.rate(bps, lang);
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
    if (state === 'connected') return tf('session.up', NuvroVpnFormat.uptime(s.uptime), s.ip || '');
    if (state === 'connecting') return t('session.connecting');
    if (state === 'error') return t('session.interrupted');
    return '';
  }

  // Draws the ring, hint, session line and readout from data-state and the last snapshot.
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
    drawVpnTileName();
  }

  function renderStatus(snapshot) {
    const s = snapshot && typeof snapshot === 'object' ? snapshot : {};
    const state = typeof s.state === 'string' && s.state ? s.state : 'disconnected';
    const previous = lastState;
    lastStatus = s;
    lastState = state;
    body.dataset.state = state;
    drawStatus();
    if (state === previous) return;
    // The first answer replaces the loading placeholder; it is no transition of the tunnel,
    // so it leaves the banners of start-up standing.
    if (state === 'error') putBanner('error', () => (s.error ? vpnErrorText(s.error) : t('session.interrupted')), 'vpn');
    else if (previous !== 'loading') clearBanner();
    mod('NuvroPhoneUI')?.onVpnState?.(state, previous);
  }

  async function disconnect() {
    try {
      renderStatus(await api('/api/disconnect', { method: 'POST' }));
    } catch (err) {
      putBanner('error', () => vpnErrorText(err.message), 'vpn');
    }
  }

  function onRing() {
    const state = body.dataset.state;
    if (state === 'connected' || state === 'connecting') disconnect();
    else if (lastStatus && lastStatus.inUse) bannerKey('info', 'err.vpnInUse');
    else if (!isConfigured()) openSetup();
    else openOtp();
  }

  function openOtp() {
    const overlay = $('otpOverlay');
    if (!overlay.hidden) return;
    overlay.hidden = false;
    releaseOtp = NuvroModal.hold(overlay);
    NuvroOtp.reset();
  }

  function closeOtp() {
    const overlay = $('otpOverlay');
    if (overlay.hidden) return;
    overlay.hidden = true;
    releaseOtp();
    releaseOtp = null;
    if (currentView() === 'vpn') $('ring').focus();
  }

  function onOtpSubmit(e) {
    e.preventDefault();
    const code = NuvroOtp.code();
    if (!code) {
      bannerKey('warn', 'err.otp');
      NuvroOtp.cells()[0].focus();
      return;
    }
    connect(code);
  }

  async function connect(code) {
    closeOtp();
    clearBanner();
    renderStatus({ ...lastStatus, state: 'connecting' });
    try {
      renderStatus(await api('/api/connect', { method: 'POST', body: JSON.stringify({ otp: code }) }));
    } catch (err) {
      renderStatus({ ...lastStatus, state: 'error', error: err.message });
    }
  }

  // ---- features and notification targets --------------------------------------------------

  async function loadFeatures() {
    let f = null;
    try { f = await api('/api/features'); } catch (e) { f = null; }
    if (!f || typeof f !== 'object' || Array.isArray(f)) f = { vpn: true, phone: true, reason: 'unreachable' };
    if (f.known !== true && FEATURE_BANNERS.includes(f.reason)) bannerKey('error', 'features.' + f.reason);
    NuvroSignIn.showFor(f);
    body.setAttribute('data-set-up', NOT_SET_UP.includes(f.reason) ? '0' : '1');
    if (!featuresArrived) {
      featuresArrived = true;
      releaseStartup();
    }
    body.setAttribute('data-vpn', f.vpn === false ? '0' : '1');
    body.setAttribute('data-phone', f.phone === false ? '0' : '1');
    body.setAttribute('data-groupware', f.groupware === true ? '1' : '0');
    body.setAttribute('data-vault', f.strova === true ? '1' : '0');
    body.setAttribute('data-drive', f.drive === true ? '1' : '0');
    body.setAttribute('data-notes', f.notes === true ? '1' : '0');
    body.setAttribute('data-tasks', f.tasks === true ? '1' : '0');
    section('contacts')?.retranslate?.();
    const reminders = mod('NuvroReminders');
    if (on('data-groupware')) reminders?.start?.();
    else reminders?.stop?.();
    const chat = mod('NuvroChatUI');
    if (chat) {
      chat.stop?.();
      try { await chat.start?.(); } catch (e) { /* the chat module reports its own failures */ }
    }
    mod('NuvroShare')?.setFeatures?.(f);
    homeKnown = f.known === true;
    const view = currentView();
    if (Object.hasOwn(ENTITLED, view) && !ENTITLED[view]()) showView('home');
    entitlementsKnown = true;
    updateTiles();
    if (heldTarget) {
      const target = heldTarget;
      heldTarget = null;
      honourTarget(target);
    }
    // Asking the appliance may have recorded its certificate for the first time.
    if (!NOT_SET_UP.includes(f.reason)) NuvroSettings.noteNewTrust();
  }

  function honourTarget(target) {
    if (!target || typeof target !== 'object' || !Object.hasOwn(TARGETS, target.view)) return;
    if (!entitlementsKnown) {
      heldTarget = target;
      return;
    }
    const route = TARGETS[target.view];
    if (!on(route.attr)) return;
    NuvroAsk.dismiss();
    closeOtp();
    whenLeft(() => {
      showView(target.view);
      try {
        Promise.resolve(route.run(target)).catch(() => {});
      } catch (e) { /* the section reports its own failures */ }
    });
  }

  // ---- start-up and polling ---------------------------------------------------------------

  function releaseStartup() {
    if (startupReleased || !statusArrived || !featuresArrived) return;
    startupReleased = true;
    if (body.getAttribute('data-set-up') === '0') openSetup();
    mod('NuvroShare')?.start?.();
  }

  async function poll() {
    if (pollRunning) return;
    pollRunning = true;
    let s;
    try {
      s = await api('/api/status');
    } catch (e) {
      return; // a failed poll leaves the last rendering standing
    } finally {
      pollRunning = false;
    }
    renderStatus(s);
    const visible = !(s && s.windowVisible === false);
    mod('NuvroChatUI')?.windowVisible?.(visible);
    if (!visible) mod('NuvroVaultRecord')?.stopScan?.();
    if (s && s.open) honourTarget(s.open);
    if (!statusArrived) {
      statusArrived = true;
      releaseStartup();
    }
  }

  // A new configuration snapshot: the platform, the standing fault and the status follow it.
  function takeConfig(next) {
    if (!next || typeof next !== 'object') return;
    cfg = next;
    if (typeof cfg.platform === 'string') body.dataset.platform = cfg.platform;
    envFault = environmentFault();
    drawStatus();
  }

  async function loadConfig() {
    try {
      takeConfig(await api('/api/config'));
    } catch (err) {
      bannerKey('error', 'err.config', err.message);
      return;
    }
    NuvroSettings.drawVersion();
    showEnvironmentFault();
  }

  function initModules() {
    const shared = { api, t, tf, banner, showView, getLang };
    NuvroAsk.init(t);
    if (cfg && cfg.nativeMedia && typeof window.RTCPeerConnection === 'undefined') {
      mod('NuvroNativeMedia')?.enable?.(api);
    }
    mod('NuvroPhoneUI')?.init?.({ ...shared, onAppliance: NuvroSettings.noteNewTrust });
    mod('NuvroGroupware')?.init?.({ ...shared, token });
    ['contacts', 'calendar', 'notes', 'tasks', 'vault', 'chat', 'files'].forEach((view) => section(view)?.init?.(shared));
    mod('NuvroShare')?.init?.({ ...shared, clearBanner, viewHoldsWork, signIn: shareSignIn, webmailUrl: webmailDraftUrl });
    if (cfg) mod('NuvroChatUI')?.notifications?.(NuvroSettings.readSwitches(cfg).chat);
  }

  // What Settings and the sign-in panels use of the controller.
  function settingsContext() {
    return {
      api, t, tf, getLang, clearBanner, keyringFault, currentView, closeConfig, takeConfig,
      say: (kind, text) => putBanner(kind, text),
      getCfg: () => cfg,
      reloadPhone: () => mod('NuvroPhoneUI')?.reload?.(),
      reloadFeatures: () => loadFeatures(),
      chatNotifications: (enabled) => mod('NuvroChatUI')?.notifications?.(enabled),
    };
  }

  function wire() {
    const context = settingsContext();
    NuvroSettings.init(context);
    NuvroSignIn.init(context);
    NuvroOtp.init($('otpForm'));
    $('otpForm').addEventListener('submit', onOtpSubmit);
    $('otpCancel').addEventListener('click', closeOtp);
    NuvroModal.onBackdrop($('otpOverlay'), closeOtp);
    $('ring').addEventListener('click', onRing);
    Object.values(TILES).forEach((id) => $(id).addEventListener('click', onTile));
    $('navHome').addEventListener('click', () => { if (!overlayUp()) whenLeft(() => showView('home')); });
    $('navSettings').addEventListener('click', () => { if (!overlayUp()) whenLeft(openConfig); });
    $('navRefresh').addEventListener('click', refresh);
    $('navTheme').addEventListener('click', () => { if (!overlayUp()) NuvroTheme.cycle(); });
    NuvroTheme.onChange(drawThemeButton);
    document.querySelectorAll('.lang-pill [data-lang]').forEach((b) => {
      b.addEventListener('click', () => setLanguage(b.dataset.lang));
    });
    document.addEventListener('keydown', onKeydown);
    new MutationObserver(updateTiles).observe(body, {
      attributes: true,
      attributeFilter: ['data-vpn', 'data-phone', 'data-phone-avail', 'data-set-up', 'data-chat',
        'data-groupware', 'data-notes', 'data-tasks', 'data-vault', 'data-drive'],
    });
  }

  async function start() {
    foldDictionaries();
    lang = pickLanguage();
    wire();
    translatePage();
    drawStatus();
    if (!token) {
      bannerKey('error', 'err.token');
      return;
    }
    await loadConfig();
    loadFeatures();
    initModules();
    poll();
    setInterval(poll, 1000);
  }

  start();
})();
