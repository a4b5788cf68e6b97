// A form shown but not to be changed (`setReadOnly(form, on)`): text fields and text areas
// become read-only, and the controls that read-only does not hold (selects, buttons, boxes,
// other inputs) disabled; the form carries `data-readonly` so the stylesheet keeps it legible.
// Lifting it gives back only what it took, so a control disabled for its own reasons stays so.
const TAKEN = 'gwReadonly'; // data-gw-readonly on each control this changed
const TEXT_TYPES = new Set(['text', 'search', 'email', 'tel', 'url', 'password', 'number',
  'date', 'time', 'datetime-local', 'month', 'week']);

const holdsByReadOnly = (el) => el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && TEXT_TYPES.has(el.type));

export function setReadOnly(form, on) {
  form.querySelectorAll('input, textarea, select, button').forEach((el) => {
    const prop = holdsByReadOnly(el) ? 'readOnly' : 'disabled';
    if (on && !el[prop]) {
      el[prop] = true;
      el.dataset[TAKEN] = '1';
    } else if (!on && el.dataset[TAKEN]) {
      el[prop] = false;
      delete el.dataset[TAKEN];
    }
  });
  if (on) form.dataset.readonly = '1';
  else delete form.dataset.readonly;
}
