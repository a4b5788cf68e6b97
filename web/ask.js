// The one question dialog of the interface (confirm, prompt, choose). Every answer is a
// promise; a question asked while another is on screen is answered at once as a cancel.
import { $ } from './dom.js';
import modal from './modal.js';

let t = (key) => key;
let wired = false;
let open = null; // { kind, resolve, opts, returnFocus, release }

function dismissalOf(kind, opts) {
  if (kind === 'confirm') return false;
  if (kind === 'prompt') return null;
  return { choice: opts.cancelValue, all: false };
}

function finish(answer) {
  const question = open;
  open = null;
  $('askOverlay').hidden = true;
  $('askOk').classList.remove('btn-danger');
  $('askInput').value = '';
  question.release();
  const back = question.returnFocus;
  if (back && back.isConnected && typeof back.focus === 'function') back.focus();
  question.resolve(answer);
}

function show(el, text) {
  el.textContent = text || '';
  el.hidden = !text;
}

function ask(kind, message, opts = {}) {
  if (open) return Promise.resolve(dismissalOf(kind, opts));
  return new Promise((resolve) => {
    const titleKey = kind === 'prompt' ? 'ask.title' : 'ask.sure';
    $('askTitle').textContent = opts.title || t(titleKey);
    show($('askMessage'), message);
    const input = $('askInput');
    input.hidden = kind !== 'prompt';
    input.value = kind === 'prompt' && opts.value != null ? String(opts.value) : '';
    input.placeholder = kind === 'prompt' && opts.placeholder ? opts.placeholder : '';
    show($('askWarn'), kind === 'choose' ? opts.warning : '');
    show($('askHint'), kind === 'choose' ? opts.hint : '');
    const offerAll = kind === 'choose' && Boolean(opts.allLabel);
    $('askAllRow').hidden = !offerAll;
    $('askAll').checked = false;
    $('askAllLabel').textContent = offerAll ? opts.allLabel : '';
    $('askAlt').hidden = !(kind === 'choose' && opts.altLabel);
    $('askAlt').textContent = kind === 'choose' && opts.altLabel ? opts.altLabel : '';
    $('askCancel').textContent = (kind === 'choose' && opts.cancelLabel) || t('ask.cancel');
    $('askOk').textContent = opts.confirmLabel || t('ask.ok');
    $('askOk').classList.toggle('btn-danger', Boolean(opts.danger));

    const overlay = $('askOverlay');
    overlay.hidden = false;
    open = { kind, resolve, opts, returnFocus: document.activeElement, release: modal.hold(overlay) };
    const first = kind === 'prompt' ? input : kind === 'choose' ? $('askCancel') : $('askOk');
    setTimeout(() => {
      if (!open) return;
      first.focus();
      if (first === input) input.select();
    }, 0);
  });
}

function dismiss() {
  if (open) finish(dismissalOf(open.kind, open.opts));
}

function wire() {
  if (wired) return;
  wired = true;
  $('askForm').addEventListener('submit', (e) => {
    e.preventDefault();
    if (!open) return;
    if (open.kind === 'confirm') finish(true);
    else if (open.kind === 'prompt') finish($('askInput').value);
    else if (e.submitter === $('askOk')) finish({ choice: open.opts.confirmValue, all: $('askAll').checked });
  });
  $('askAlt').addEventListener('click', () => {
    if (open) finish({ choice: open.opts.altValue, all: $('askAll').checked });
  });
  $('askCancel').addEventListener('click', dismiss);
  $('askAll').addEventListener('keydown', (e) => { if (e.key === 'Enter') e.preventDefault(); });
  modal.onBackdrop($('askOverlay'), dismiss);
}


export default {
  init(translate) {
    t = translate;
    wire();
  },
  confirm: (message, opts) => ask('confirm', message, opts),
  prompt: (message, opts) => ask('prompt', message, opts),
  choose: (message, opts) => ask('choose', message, opts),
  isOpen: () => open !== null,
  dismiss,
};
