// Small helpers over the page's elements that every groupware section uses.
export const $ = (id) => document.getElementById(id);
export function show(node, on) { node.hidden = !on; }
// Shows `text` in `node`, or hides the node when there is none.
export function setMessage(node, text) {
  const message = text == null ? '' : String(text);
  node.textContent = message;
  node.hidden = message === '';
}
export function clear(node) { node.replaceChildren(); }
