// The title bar's theme button: its icon shows the mode, its name says the mode (and, while
// automatic, the theme that follows from it). The theme itself is theme.js's (window.NuvroTheme),
// which runs before first paint.
import { $ } from './dom.js';
import { t, tf } from './i18n.js';

export function drawThemeButton() {
  const button = $('navTheme');
  const mode = NuvroTheme.mode;
  const name = mode === 'auto' ? tf('theme.auto', t('theme.' + NuvroTheme.resolved)) : t('theme.' + mode);
  const label = tf('theme.label', name);
  button.setAttribute('aria-label', label);
  button.title = label;
  button.querySelector('use').setAttribute('href', '#theme-' + mode);
}
