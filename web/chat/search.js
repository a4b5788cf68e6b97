// The list's search: typing filters the conversations by name at once and, from two
// characters and once typing pauses for 350 ms, searches the messages on the server; an answer
// that newer typing overtook is dropped. A result opens its conversation at that message,
// fetching up to ten older pages to reach it.
import gw from '../groupware/index.js';
import { $ } from '../dom.js';
import { drawList } from './list.js';
import * as mx from './matrix.js';
import { toMessage } from './model.js';
import { S, current, dayTimeText, nameOf } from './state.js';
import { light, loadOlder, openThread } from './thread.js';

const PAUSE_MS = 350;
const MIN_CHARS = 2;
const MAX_PAGES = 10;

let timer = 0;
let sequence = 0;

export const searchQuery = () => ($('chatSearch') && !$('chatSearch').hidden ? $('chatSearch').value.trim() : '');

function say(key) {
  $('chatResults').hidden = false;
  gw.setMessage($('chatResultsNote'), key ? gw.t(key) : '');
  $('chatResultsNote').classList.toggle('chat-note-fault', key === 'chat.err.search');
}

function resultRow(conv, m) {
  const li = document.createElement('li');
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'chat-row chat-result';
  const main = document.createElement('span');
  main.className = 'chat-row-main';
  const top = document.createElement('span');
  top.className = 'chat-row-top';
  const name = document.createElement('span');
  name.className = 'chat-row-name';
  name.textContent = conv.name;
  const when = document.createElement('span');
  when.className = 'chat-row-time';
  when.textContent = dayTimeText(m.ts);
  top.append(name, when);
  const line = document.createElement('span');
  line.className = 'chat-row-last';
  line.textContent = nameOf(m.sender) + ': ' + (m.attachment ? m.attachment.name : m.body);
  main.append(top, line);
  b.append(main);
  b.addEventListener('click', () => goTo(conv.id, m.id));
  li.append(b);
  return li;
}

async function run(term, mine) {
  say('chat.searching');
  $('chatResultList').replaceChildren();
  let answer;
  try {
    answer = await mx.call('POST', '/_matrix/client/v3/search', {
      search_categories: { room_events: { search_term: term, order_by: 'recent', filter: { limit: 20 } } },
    });
  } catch (e) {
    if (mine === sequence) say('chat.err.search');
    return;
  }
  if (mine !== sequence) return;
  const events = answer && answer.search_categories && answer.search_categories.room_events;
  const results = events && Array.isArray(events.results) ? events.results : [];
  const rows = [];
  results.forEach((r) => {
    const ev = r && r.result;
    const conv = ev && S.convs.get(ev.room_id);
    const m = conv && toMessage(ev);
    if (m && !m.redacted) rows.push(resultRow(conv, m));
  });
  say(rows.length ? '' : 'chat.noResult');
  $('chatResultList').replaceChildren(...rows);
}

function typed() {
  drawList();
  clearTimeout(timer);
  sequence += 1;
  const term = searchQuery();
  if (term.length < MIN_CHARS) {
    $('chatResults').hidden = true;
    $('chatResultList').replaceChildren();
    return;
  }
  const mine = sequence;
  timer = setTimeout(() => run(term, mine), PAUSE_MS);
}

export function closeSearch() {
  const field = $('chatSearch');
  if (field.hidden) return false;
  clearTimeout(timer);
  sequence += 1;
  field.value = '';
  field.hidden = true;
  $('chatTitle').hidden = false;
  $('chatSearchOpen').hidden = false;
  $('chatResults').hidden = true;
  $('chatResultList').replaceChildren();
  drawList();
  return true;
}

function openSearch() {
  $('chatSearch').hidden = false;
  $('chatTitle').hidden = true;
  $('chatSearchOpen').hidden = true;
  $('chatSearch').focus();
}

async function goTo(roomId, eventId) {
  openThread(roomId);
  const conv = current();
  for (let i = 0; conv && i < MAX_PAGES && !conv.messages.some((m) => m.id === eventId) && conv.prevBatch; i += 1) {
    await loadOlder(conv);
    if (S.roomId !== roomId) return;
  }
  light(eventId);
}

export function wireSearch() {
  $('chatSearchOpen').addEventListener('click', openSearch);
  $('chatSearch').addEventListener('input', typed);
  $('chatSearch').addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      closeSearch();
      $('chatSearchOpen').focus();
    }
  });
  document.addEventListener('pointerdown', (e) => {
    const field = $('chatSearch');
    if (!field.hidden && field.value === '' && e.target !== field) closeSearch();
  }, true);
}
