// The language of the page and its one dictionary: the shell's texts plus those each section
// adds. `tf(key, ...args)` gives an entry (a string, or a function of the arguments it
// interpolates), or the key itself when there is none. The choice is kept in `nuvro.lang`; the
// browser's language decides until one is made.
import shell from './strings.js';

const dictionary = { en: { ...shell.en }, it: { ...shell.it } };
let lang = 'en';

export function addStrings(strings) {
  Object.assign(dictionary.en, strings.en);
  Object.assign(dictionary.it, strings.it);
}

export function tf(key, ...args) {
  const entry = dictionary[lang][key];
  if (typeof entry === 'function') return entry(...args);
  return typeof entry === 'string' ? entry : key;
}
export const t = (key) => tf(key);
export const getLang = () => lang;

export function pickLanguage() {
  let stored = null;
  try { stored = localStorage.getItem('nuvro.lang'); } catch (e) { /* unreadable: ask the browser */ }
  if (stored === 'it' || stored === 'en') lang = stored;
  else lang = (navigator.language || '').toLowerCase().startsWith('it') ? 'it' : 'en';
}

// Draws every element that names its text with data-i18n, -placeholder, -title or -label.
export function translatePage() {
  document.documentElement.lang = lang;
  document.querySelectorAll('[data-i18n]').forEach((el) => { el.textContent = t(el.dataset.i18n); });
  document.querySelectorAll('[data-i18n-placeholder]').forEach((el) => { el.placeholder = t(el.dataset.i18nPlaceholder); });
  document.querySelectorAll('[data-i18n-title]').forEach((el) => { el.title = t(el.dataset.i18nTitle); });
  document.querySelectorAll('[data-i18n-label]').forEach((el) => { el.setAttribute('aria-label', t(el.dataset.i18nLabel)); });
  document.querySelectorAll('.lang-pill [data-lang]').forEach((b) => {
    b.setAttribute('aria-pressed', String(b.dataset.lang === lang));
  });
}

// Returns whether `next` is a language of the page (and so was taken).
export function setLanguage(next) {
  if (next !== 'it' && next !== 'en') return false;
  lang = next;
  try { localStorage.setItem('nuvro.lang', lang); } catch (e) { /* kept for this page only */ }
  translatePage();
  return true;
}
