// The failure line of a form (tasks, notes, the sticky page): `faultLine(box, text, reload,
// info)` takes the line's box, its text, its Reload button and the information line beside it,
// and answers { say(message, conflict), fail(error), reloaded(), hide() }. A conflict offers
// Reload, which the caller wires: it takes the saved version and keeps the edits on top.
import { errorText } from './errors.js';
import { t } from './context.js';

export function faultLine(box, text, reload, info) {
  box.classList.add('gw-fault');
  reload.classList.add('gw-fault-reload');
  info.classList.add('gw-info');
  if (!text.hasAttribute('role')) text.setAttribute('role', 'alert');
  if (!info.hasAttribute('role')) info.setAttribute('role', 'status');

  const hide = () => {
    box.hidden = true;
    reload.hidden = true;
    info.hidden = true;
  };
  const say = (message, conflict = false) => {
    text.textContent = String(message);
    reload.hidden = !conflict;
    box.hidden = false;
    info.hidden = true;
  };
  const fail = (err) => {
    if (err && err.message === 'conflict') say(t('gw.fault.conflict'), true);
    else say(errorText(err), false);
  };
  const reloaded = () => {
    box.hidden = true;
    reload.hidden = true;
    info.textContent = t('gw.fault.reloaded');
    info.hidden = false;
  };
  return { say, fail, reloaded, hide };
}
