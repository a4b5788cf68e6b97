// The sections of the page and the way between them. A section registers itself once, as its
// module loads, with `register(section)`:
//   id            the view's name in body[data-view] (its element is #<id>View, or #home)
//   tile          the id of its hub tile; opener: the control that opens it otherwise
//   entitled()    whether the features answer allows it (absent: always)
//   ready()       what else its tile needs before it opens (absent: nothing)
//   strings       its dictionary, { en, it }
//   init(shared)  once at start, with { api, t, tf, banner, showView, getLang }
//   open(), close()          as the view is shown and left
//   mayLeave()    false, or a promise of false, keeps the view on screen
//   back()        what Escape does in it; else inDetail() and popOne() step back inside it
//   retranslate() after a language switch
//   start(), stop()          stopped and started again with each features answer
//   showStatus(snapshot), windowVisible(visible)   with each status poll
//   openTarget(target)       goes to a notification's target; without it, targets are ignored
//   configChanged()          after each configuration snapshot
//   dismiss()     closes its own overlay; true when one was up
//   noView        true for a module that serves the sections without a view of its own
// A later registration of an id replaces the earlier one.
import { $ } from './dom.js';

const registered = new Map();
const returnTo = {}; // view -> the view that opened it, where Escape leads back

export function register(section) { registered.set(section.id, section); }
export const sections = () => Array.from(registered.values());
export const section = (id) => registered.get(id) || null;
export const currentView = () => document.body.dataset.view;
export const overlayUp = () => document.querySelector('.overlay:not([hidden])') !== null;

export function showView(next, from) {
  const left = currentView();
  if (next === left || !registered.has(next) || registered.get(next).noView) return;
  if (from) returnTo[next] = from;
  else delete returnTo[next];
  section(left)?.close?.();
  document.body.dataset.view = next;
  section(next)?.open?.();
  const leftBy = section(left);
  const focusTo = next !== 'home' ? $('navHome') : $(leftBy?.opener || leftBy?.tile);
  focusTo?.focus();
}

// Runs `go` once the current section allows leaving it.
export function whenLeft(go) {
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

export function stepBack() {
  const view = currentView();
  if (view === 'home') return;
  const open = section(view);
  if (open?.back) open.back();
  else if (open?.inDetail?.()) {
    if (typeof open.popOne === 'function') open.popOne();
    else open.close?.();
  } else showView(returnTo[view] || 'home');
}

// Closes the sections' own overlays; true when one was up.
export function dismissOverlays() {
  let closed = false;
  sections().forEach((s) => { if (s.dismiss?.()) closed = true; });
  return closed;
}
