// Links that open only in the system browser. `linkNode(text, href, open)` is an anchor without
// any target address, so the web view offers no "open link" of its own, no modified click and
// no drag that carries the address; it has the address as its tooltip, the link role and a
// place in the tab order, and a click, a middle click or Enter calls `open(href)`.
// `openInBrowser(url)` is the usual `open`: it asks the local server to hand the address to the
// system browser (POST /api/open-url), and rejects when that fails.
import { api } from './context.js';

const MIDDLE = 1;

export function linkNode(text, href, open) {
  const a = document.createElement('a');
  a.className = 'gw-link';
  a.textContent = text;
  a.title = href;
  a.tabIndex = 0;
  a.setAttribute('role', 'link');
  const go = (e) => {
    e.preventDefault();
    open(href);
  };
  a.addEventListener('click', go);
  a.addEventListener('auxclick', (e) => { if (e.button === MIDDLE) go(e); });
  // Kept from starting the middle button's autoscroll.
  a.addEventListener('mousedown', (e) => { if (e.button === MIDDLE) e.preventDefault(); });
  a.addEventListener('keydown', (e) => { if (e.key === 'Enter') go(e); });
  return a;
}

export const openInBrowser = (url) => api('/api/open-url', { method: 'POST', body: JSON.stringify({ url }) });
