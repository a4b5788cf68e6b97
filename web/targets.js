// Notification targets ({ view, ... } from a status answer): a target for an entitled section
// that takes targets closes the dialogs, leaves the current view when it allows it and hands the
// target to the section. One that arrives before the features are known waits for them, the
// newest replacing the one before.
import ask from './ask.js';
import { dismissOverlays, section, showView, whenLeft } from './router.js';

let entitlementsKnown = false;
let held = null;

export function honourTarget(target) {
  if (!target || typeof target !== 'object' || typeof target.view !== 'string') return;
  const taker = section(target.view);
  if (!taker || typeof taker.openTarget !== 'function') return;
  if (!entitlementsKnown) {
    held = target;
    return;
  }
  if (taker.entitled && !taker.entitled()) return;
  ask.dismiss();
  dismissOverlays();
  whenLeft(() => {
    showView(target.view);
    try {
      Promise.resolve(taker.openTarget(target)).catch(() => {});
    } catch (e) { /* the section reports its own failures */ }
  });
}

// With each features answer, once the entitlements are drawn.
export function entitlementsArrived() {
  entitlementsKnown = true;
  if (!held) return;
  const target = held;
  held = null;
  honourTarget(target);
}
