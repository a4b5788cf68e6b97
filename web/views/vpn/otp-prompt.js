// The one-time-code prompt that stands between the ring and a connection. `openOtp(submit)`
// shows it over a held page; a full code is handed to `submit`, an empty one asks again.
import { bannerKey } from '../../banner.js';
import { $ } from '../../dom.js';
import { tf } from '../../i18n.js';
import modal from '../../modal.js';
import { currentView } from '../../router.js';
import cells from './otp-cells.js';

let release = null;
let onCode = () => {};

export function openOtp(submit) {
  const overlay = $('otpOverlay');
  if (!overlay.hidden) return;
  onCode = submit;
  overlay.hidden = false;
  release = modal.hold(overlay);
  cells.reset();
}

// Returns whether the prompt was up.
export function closeOtp() {
  const overlay = $('otpOverlay');
  if (overlay.hidden) return false;
  overlay.hidden = true;
  release();
  release = null;
  if (currentView() === 'vpn') $('ring').focus();
  return true;
}

function onSubmit(e) {
  e.preventDefault();
  const code = cells.code();
  if (!code) {
    bannerKey('warn', 'err.otp');
    cells.cells()[0].focus();
    return;
  }
  onCode(code);
}

export function labelCells() {
  cells.cells().forEach((cell, i) => cell.setAttribute('aria-label', tf('otp.digit', i + 1)));
}

export function wireOtp() {
  const form = $('otpForm');
  cells.init(form);
  form.addEventListener('submit', onSubmit);
  $('otpCancel').addEventListener('click', closeOtp);
  modal.onBackdrop($('otpOverlay'), closeOtp);
  labelCells();
}
