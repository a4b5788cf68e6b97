// The composer's emoji grid: 64 characters in eight rows of eight, in the order the appliance's
// own chat panel uses (some end in U+FE0F, which belongs to the character). A press inserts the
// character at the caret (replacing a selection), closes the grid and leaves the caret after it.
// Arrow keys move through the grid.
import { $ } from '../dom.js';

export const EMOJI = [
  '🙂', '😀', '😅', '😂', '🤣', '😊', '😍', '😘',
  '😉', '😎', '🤩', '🥳', '🤗', '🤔', '😐', '😴',
  '😢', '😭', '😤', '😡', '🥺', '😱', '🤯', '🤒',
  '👍', '👎', '👌', '🙏', '👏', '💪', '🤝', '✌️',
  '❤️', '💔', '🔥', '⭐', '✨', '🎉', '🎁', '🍀',
  '✅', '❌', '❗', '❓', '⚠️', '⏰', '📅', '📌',
  '📞', '📱', '💻', '📧', '📎', '🔒', '🔑', '🗂️',
  '☕', '🍕', '🚗', '✈️', '🏠', '🌧️', '☀️', '🌙',
];
const ROW = 8;

export function closeEmoji(refocus = false) {
  const grid = $('chatEmoji');
  if (grid.hidden) return false;
  grid.hidden = true;
  $('chatEmojiOpen').setAttribute('aria-expanded', 'false');
  if (refocus) $('chatText').focus();
  return true;
}

function insert(ch) {
  const box = $('chatText');
  const start = box.selectionStart ?? box.value.length;
  const end = box.selectionEnd ?? start;
  box.setRangeText(ch, start, end, 'end');
  closeEmoji(true);
  box.dispatchEvent(new Event('input'));
}

function build() {
  const grid = $('chatEmoji');
  for (let r = 0; r < EMOJI.length / ROW; r += 1) {
    const row = document.createElement('div');
    row.setAttribute('role', 'row');
    row.className = 'chat-emoji-row';
    EMOJI.slice(r * ROW, r * ROW + ROW).forEach((ch, i) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'chat-emoji-cell';
      b.setAttribute('role', 'gridcell');
      b.tabIndex = r === 0 && i === 0 ? 0 : -1;
      b.textContent = ch;
      row.append(b);
    });
    grid.append(row);
  }
}

function move(e) {
  const cells = Array.from($('chatEmoji').querySelectorAll('button'));
  const at = cells.indexOf(document.activeElement);
  if (at < 0) return;
  const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: ROW, ArrowUp: -ROW }[e.key];
  if (step !== undefined) {
    e.preventDefault();
    const next = cells[Math.max(0, Math.min(cells.length - 1, at + step))];
    cells.forEach((c) => { c.tabIndex = c === next ? 0 : -1; });
    next.focus();
  } else if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    closeEmoji(true);
  }
}

export function wireEmoji() {
  build();
  const grid = $('chatEmoji');
  grid.addEventListener('click', (e) => {
    const b = e.target.closest('.chat-emoji-cell');
    if (b) insert(b.textContent);
  });
  grid.addEventListener('keydown', move);
  $('chatEmojiOpen').addEventListener('click', () => {
    if (closeEmoji()) return;
    grid.hidden = false;
    $('chatEmojiOpen').setAttribute('aria-expanded', 'true');
    grid.querySelector('button[tabindex="0"]').focus();
  });
  document.addEventListener('pointerdown', (e) => {
    if (!grid.hidden && !grid.contains(e.target) && !$('chatEmojiOpen').contains(e.target)) closeEmoji();
  }, true);
}
