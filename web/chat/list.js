// The conversation list (newest activity first), its standing sentence, and the hub tile's
// unread badge. Every name and excerpt is set as text.
import gw from '../groupware/index.js';
import { $ } from '../dom.js';
import { S, configured, dayTimeText, ordered } from './state.js';
import { searchQuery } from './search.js';
import { openThread } from './thread.js';

const badgeText = (n) => (n > 99 ? '99+' : String(n));

export function initials(name) {
  const words = String(name || '').trim().split(/\s+/).filter(Boolean).slice(0, 2);
  const letters = words.map((w) => Array.from(w)[0].toLocaleUpperCase()).join('');
  return letters || '·';
}

export function lastLine(conv) {
  const m = conv.messages[conv.messages.length - 1];
  if (!m) return gw.t('chat.noMessages');
  if (m.redacted) return gw.t('chat.deleted');
  return m.attachment ? m.attachment.name : m.body;
}

const span = (cls, text) => {
  const el = document.createElement('span');
  el.className = cls;
  el.textContent = text;
  return el;
};

function row(conv) {
  const li = document.createElement('li');
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'chat-row';
  b.dataset.room = conv.id;
  const avatar = span('chat-avatar', initials(conv.name));
  avatar.setAttribute('aria-hidden', 'true');
  if (conv.group) {
    const mark = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    mark.setAttribute('class', 'icon chat-group-mark');
    mark.innerHTML = '<use href="#people"/>';
    avatar.append(mark);
  }
  const main = span('chat-row-main', '');
  const top = span('chat-row-top', '');
  top.append(span('chat-row-name', conv.name), span('chat-row-time', conv.messages.length ? dayTimeText(conv.lastTs) : ''));
  const bottom = span('chat-row-bottom', '');
  bottom.append(span('chat-row-last', lastLine(conv)));
  if (conv.unread > 0) {
    const count = span('chat-unread', badgeText(conv.unread));
    count.setAttribute('aria-label', gw.tf('chat.unread', conv.unread));
    bottom.append(count);
  }
  main.append(top, bottom);
  b.append(avatar, main);
  if (conv.group) b.append(span('chat-sr', gw.t('chat.group')));
  li.append(b);
  return li;
}

function listNote(shown) {
  if (!configured()) return gw.t('chat.off');
  if (S.connection === 'failed') return gw.t('chat.failed');
  if (!S.convs.size) return gw.t('chat.none');
  if (!shown.length) return gw.t('chat.noMatch');
  return '';
}

export function drawList() {
  const q = searchQuery().toLocaleLowerCase();
  const shown = ordered().filter((c) => !q || c.name.toLocaleLowerCase().includes(q));
  gw.setMessage($('chatListNote'), listNote(shown));
  $('chatList').replaceChildren(...(configured() ? shown.map(row) : []));
  $('chatNew').disabled = !configured();
  $('chatSearchOpen').disabled = !configured();
  drawBadge();
}

export function drawBadge() {
  const total = Array.from(S.convs.values()).reduce((n, c) => n + (c.unread || 0), 0);
  const badge = $('chatBadge');
  badge.textContent = total > 0 ? badgeText(total) : '';
  badge.hidden = total === 0;
  const tile = $('tileChat');
  if (total > 0) tile.setAttribute('aria-label', gw.t('tile.chat') + ' — ' + gw.tf('chat.unread', total));
  else tile.removeAttribute('aria-label');
}

export function wireList() {
  $('chatList').addEventListener('click', (e) => {
    const b = e.target.closest('.chat-row');
    if (b) openThread(b.dataset.room);
  });
}
