// The six one-digit cells of the one-time-code prompt. A typed digit replaces the cell and
// moves on; Backspace in an empty cell clears the one before; arrows move; a paste anywhere in
// the form spreads its digits from the first cell.
let cells = [];

function focusCell(i) {
  const cell = cells[Math.max(0, Math.min(cells.length - 1, i))];
  cell.focus();
  cell.select();
}

function onInput(e, i) {
  const cell = cells[i];
  const typed = (e.data || '').replace(/\D/g, '');
  const digits = typed || cell.value.replace(/\D/g, '');
  cell.value = digits.slice(-1);
  if (typed && i < cells.length - 1) focusCell(i + 1);
}

function onKeydown(e, i) {
  if (e.key === 'Backspace' && cells[i].value === '' && i > 0) {
    e.preventDefault();
    cells[i - 1].value = '';
    focusCell(i - 1);
  } else if (e.key === 'ArrowLeft' && i > 0) {
    e.preventDefault();
    focusCell(i - 1);
  } else if (e.key === 'ArrowRight' && i < cells.length - 1) {
    e.preventDefault();
    focusCell(i + 1);
  }
}

function onPaste(e) {
  e.preventDefault();
  const digits = (e.clipboardData ? e.clipboardData.getData('text') : '').replace(/\D/g, '').slice(0, cells.length);
  if (!digits) return;
  cells.forEach((cell, i) => { cell.value = digits[i] || ''; });
  focusCell(digits.length);
}


export default {
  init(form) {
    cells = Array.from(form.querySelectorAll('.otp-cell'));
    cells.forEach((cell, i) => {
      cell.addEventListener('input', (e) => onInput(e, i));
      cell.addEventListener('keydown', (e) => onKeydown(e, i));
      cell.addEventListener('focus', () => cell.select());
    });
    form.addEventListener('paste', onPaste);
  },
  cells: () => cells,
  reset() {
    cells.forEach((cell) => { cell.value = ''; });
    focusCell(0);
  },
  code: () => cells.map((cell) => cell.value).join('').replace(/\D/g, ''),
};
