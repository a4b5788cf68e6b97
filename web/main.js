// The page's start: the sections' dictionaries and the language, the title bar and each
// section wired, the page translated; then, with a token, the configuration, the features and
// the status poll. Without a token only its banner shows and no request is made.
import { api, hasToken } from './api.js';
import ask from './ask.js';
import { banner, bannerKey, clearBanner } from './banner.js';
import { environmentFault, takeConfig } from './config.js';
import { loadFeatures } from './features.js';
import './globals.js';
import { addStrings, getLang, pickLanguage, t, tf, translatePage } from './i18n.js';
import { startPolling } from './poll.js';
import { sections, showView } from './router.js';
import './sections.js';
import { drawThemeButton } from './theme-button.js';
import { wireTitleBar } from './titlebar.js';
import { drawVersion } from './views/settings/updates.js';

async function loadConfig() {
  try {
    takeConfig(await api('/api/config'));
  } catch (err) {
    bannerKey('error', 'err.config', err.message);
    return;
  }
  drawVersion();
  const fault = environmentFault();
  if (fault) bannerKey('error', fault);
  else clearBanner();
}

async function start() {
  sections().forEach((s) => { if (s.strings) addStrings(s.strings); });
  pickLanguage();
  wireTitleBar();
  const shared = { api, t, tf, banner, showView, getLang };
  sections().forEach((s) => s.init?.(shared));
  translatePage();
  drawThemeButton();
  if (!hasToken()) {
    bannerKey('error', 'err.token');
    return;
  }
  await loadConfig();
  loadFeatures();
  ask.init(t);
  startPolling();
}

start();
