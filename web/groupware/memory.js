// Choices the groupware sections remember across runs, in local storage under `nuvro.gw.` and
// the section's key. Storage that cannot be used is ignored: a value that cannot be stored is
// lost, and one that cannot be read reads as empty.
const PREFIX = 'nuvro.gw.';

export function remember(key, value) {
  try {
    localStorage.setItem(PREFIX + key, String(value));
  } catch (e) { /* kept for this page only: not at all */ }
}

export function recalled(key) {
  try {
    return localStorage.getItem(PREFIX + key) || '';
  } catch (e) {
    return '';
  }
}
