// The title bar and the keys of the whole page: Home, Settings, Refresh (which clears the
// banner and asks for the features again, one press at a time), the theme button, the
// language pill, and Escape (which closes the dialog on screen, else steps back).
import ask from './ask.js';
import { clearBanner, redrawBanner } from './banner.js';
import { $ } from './dom.js';
import { loadFeatures } from './features.js';
import { setLanguage } from './i18n.js';
import { dismissOverlays, overlayUp, sections, showView, stepBack, whenLeft } from './router.js';
import { drawThemeButton } from './theme-button.js';
import { openConfig } from './views/settings/settings.js';

async function refresh() {
  const button = $('navRefresh');
  if (overlayUp() || button.getAttribute('aria-busy') === 'true') return;
  button.setAttribute('aria-busy', 'true');
  try {
    clearBanner();
    await loadFeatures();
  } finally {
    button.removeAttribute('aria-busy');
  }
}

function switchLanguage(next) {
  if (!setLanguage(next)) return;
  drawThemeButton();
  redrawBanner();
  sections().forEach((s) => s.retranslate?.());
}

function onKeydown(e) {
  if (e.key !== 'Escape' || e.isComposing) return;
  if (ask.isOpen()) ask.dismiss();
  else if (!dismissOverlays()) stepBack();
}

export function wireTitleBar() {
  $('navHome').addEventListener('click', () => { if (!overlayUp()) whenLeft(() => showView('home')); });
  $('navSettings').addEventListener('click', () => { if (!overlayUp()) whenLeft(openConfig); });
  $('navRefresh').addEventListener('click', refresh);
  $('navTheme').addEventListener('click', () => { if (!overlayUp()) NuvroTheme.cycle(); });
  NuvroTheme.onChange(drawThemeButton);
  document.querySelectorAll('.lang-pill [data-lang]').forEach((b) => {
    b.addEventListener('click', () => switchLanguage(b.dataset.lang));
  });
  document.addEventListener('keydown', onKeydown);
}
