// The banner under the title bar. It remembers how its text was made, so a language switch can
// redraw it; an info banner clears itself after ten seconds. Clearing falls back to the
// standing fault (a dictionary key, set from the configuration), when there is one.
import { $ } from './dom.js';
import { tf } from './i18n.js';

let shown = null; // { kind, text: () => string, owner }
let expiry = 0;
let standing = null;

export function putBanner(kind, text, owner) {
  clearTimeout(expiry);
  shown = { kind, text, owner };
  redrawBanner();
  if (kind === 'info') expiry = setTimeout(() => clearBanner(), 10000);
}

export function redrawBanner() {
  const el = $('banner');
  if (!shown) {
    el.hidden = true;
    el.textContent = '';
    el.removeAttribute('data-kind');
    return;
  }
  el.dataset.kind = shown.kind;
  el.textContent = shown.text();
  el.hidden = false;
}

export const bannerKey = (kind, key, ...args) => putBanner(kind, () => tf(key, ...args), key);
export const banner = (kind, text) => putBanner(kind, () => String(text), String(text));

// Clears the banner (only when it still shows `ifText`, when given).
export function clearBanner(ifText) {
  if (ifText !== undefined && (!shown || shown.owner !== ifText)) return;
  clearTimeout(expiry);
  if (standing) bannerKey('error', standing);
  else {
    shown = null;
    redrawBanner();
  }
}

export const standingFault = () => standing;
export function setStandingFault(key) { standing = key; }
