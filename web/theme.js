// NuvroTheme: the colour theme. Runs in the head before first paint: reads `nuvro.theme`
// (auto, light or dark; anything else means auto), stamps the resolved theme on the root
// element's data-theme, and follows the system preference while the mode is auto.
'use strict';
window.NuvroTheme = (() => {
  const KEY = 'nuvro.theme';
  const MODES = ['auto', 'light', 'dark'];
  const prefersLight = window.matchMedia('(prefers-color-scheme: light)');
  const listeners = new Set();
  let mode = 'auto';
  let resolved = 'dark';

  try {
    const stored = localStorage.getItem(KEY);
    if (MODES.includes(stored)) mode = stored;
  } catch (e) { /* storage unreadable: auto */ }

  function apply() {
    resolved = mode === 'auto' ? (prefersLight.matches ? 'light' : 'dark') : mode;
    document.documentElement.setAttribute('data-theme', resolved);
    listeners.forEach((listener) => listener(mode, resolved));
  }

  function set(next) {
    if (!MODES.includes(next)) return;
    mode = next;
    try { localStorage.setItem(KEY, mode); } catch (e) { /* kept for this page only */ }
    apply();
  }

  prefersLight.addEventListener('change', () => { if (mode === 'auto') apply(); });
  apply();

  return {
    get mode() { return mode; },
    get resolved() { return resolved; },
    modes: MODES.slice(),
    set,
    cycle() { set(MODES[(MODES.indexOf(mode) + 1) % MODES.length]); },
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
})();
