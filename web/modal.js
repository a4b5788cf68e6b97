// Keeps keyboard and pointer inside one overlay while it is up. `hold(overlay)` makes every
// other part of the page inert (the banner stays live) and returns the function that gives the
// page back.
function hold(overlay) {
  const others = Array.from(document.body.children).filter((el) =>
    el !== overlay && el.id !== 'banner' && el.tagName !== 'SCRIPT' && !el.inert);
  others.forEach((el) => { el.inert = true; });
  return () => others.forEach((el) => { el.inert = false; });
}

// A click counts as on the backdrop only when it also started there, so that a text
// selection dragged out of the dialog does not close it.
function onBackdrop(overlay, dismiss) {
  let pressedOnBackdrop = false;
  overlay.addEventListener('pointerdown', (e) => { pressedOnBackdrop = e.target === overlay; });
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay && pressedOnBackdrop) dismiss();
    pressedOnBackdrop = false;
  });
}


export default { hold, onBackdrop };
