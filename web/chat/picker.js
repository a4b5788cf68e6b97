// The picker: colleagues for a new direct conversation or a group (the appliance provisions
// their chat accounts first), and conversations then colleagues as the destination of a
// forwarded message. A forward never uploads again: the copy names the same media.
import gw from '../groupware/index.js';
import { $ } from '../dom.js';
import { api } from '../api.js';
import { copyContent, sendContent } from './composer.js';
import { drawList } from './list.js';
import * as mx from './matrix.js';
import { newConversation } from './model.js';
import { S, directory, nameOf, ordered, userId } from './state.js';
import { fault, openThread, showPane } from './thread.js';

const NAME_MAX = 64;

const colleagues = () => directory().filter((p) => p.userId !== userId());

function matches(text, q) { return text.toLocaleLowerCase().includes(q); }

function shownColleagues() {
  const q = S.filter.trim().toLocaleLowerCase();
  return colleagues().filter((p) => !q || matches(String(p.displayName || ''), q) || matches(p.userId, q));
}

function shownConversations() {
  const q = S.filter.trim().toLocaleLowerCase();
  return ordered().filter((c) => !c.invited && (!q || matches(c.name, q)));
}

function heading(key) {
  const h = document.createElement('h3');
  h.className = 'chat-subhead';
  h.textContent = gw.t(key);
  return h;
}

function choice(label, detail, act) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'chat-pick';
  const name = document.createElement('span');
  name.className = 'chat-pick-name';
  name.textContent = label;
  const sub = document.createElement('span');
  sub.className = 'chat-pick-id';
  sub.textContent = detail;
  b.append(name, sub);
  b.addEventListener('click', act);
  return b;
}

function checkbox(person) {
  const row = document.createElement('label');
  row.className = 'chat-pick';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = S.picked.has(person.userId);
  box.addEventListener('change', () => {
    if (box.checked) S.picked.add(person.userId);
    else S.picked.delete(person.userId);
    S.notice = '';
    drawPicker();
  });
  const name = document.createElement('span');
  name.className = 'chat-pick-name';
  name.textContent = nameOf(person.userId);
  const sub = document.createElement('span');
  sub.className = 'chat-pick-id';
  sub.textContent = person.userId;
  row.append(box, name, sub);
  return row;
}

export function drawPicker() {
  if (!S.picking) return;
  const forwarding = S.picking === 'forward';
  $('chatPickerTitle').textContent = gw.t(forwarding ? 'chat.forwardTo' : 'chat.new');
  $('chatGroupRow').hidden = forwarding;
  $('chatGroupToggle').checked = S.grouping;
  $('chatGroupName').hidden = forwarding || !S.grouping;
  const people = shownColleagues();
  const nodes = [];
  if (forwarding) {
    const convs = shownConversations();
    if (convs.length) nodes.push(heading('chat.conversations'), ...convs.map((c) => choice(c.name, '', () => forwardTo(c))));
    if (people.length) nodes.push(heading('chat.colleagues'));
  }
  people.forEach((p) => {
    if (!forwarding && S.grouping) nodes.push(checkbox(p));
    else nodes.push(choice(nameOf(p.userId), p.userId, () => (forwarding ? forwardToPerson(p.userId) : startDirect(p.userId))));
  });
  $('chatPickerList').replaceChildren(...nodes);
  const nobody = colleagues().length === 0 && !forwarding;
  gw.setMessage($('chatPickerNote'), nobody ? gw.t('chat.nobody') : (S.notice ? gw.t(S.notice) : ''));
  $('chatPickerNote').classList.toggle('chat-note-fault', !nobody && Boolean(S.notice));
  const foot = !forwarding && S.grouping;
  $('chatPickerFoot').hidden = !foot;
  if (foot) {
    const n = S.picked.size;
    $('chatPickedCount').textContent = n >= 2 ? gw.tf('chat.picked', n) : gw.t('chat.pickTwo');
    $('chatCreate').disabled = n < 2 || S.busy;
  }
}

function openPicker(mode) {
  S.picking = mode;
  S.filter = '';
  S.notice = '';
  S.grouping = false;
  S.picked = new Set();
  $('chatFilter').value = '';
  $('chatGroupName').value = '';
  showPane('picker');
  drawPicker();
  $('chatFilter').focus();
}

export const openNew = () => openPicker('new');

export function openForward(conv, m) {
  S.forward = m;
  S.forwardFrom = conv.id;
  openPicker('forward');
}

// Back from the picker: a forward's picker to its thread, the other to the list.
export function closePicker() {
  const from = S.picking === 'forward' ? S.forwardFrom : '';
  S.picking = false;
  S.forward = null;
  S.forwardFrom = '';
  if (from && S.convs.has(from)) openThread(from);
  else {
    S.roomId = '';
    showPane('list');
    drawList();
  }
}

async function provision(ids) {
  const answer = await api(mx.CONFIG_PATH, { method: 'POST', body: JSON.stringify({ userIds: ids }) });
  const got = answer && Array.isArray(answer.userIds) ? answer.userIds.filter((id) => typeof id === 'string') : [];
  if (got.length !== ids.length) throw new Error('not provisioned');
  return got;
}

// Enters a room just created without overwriting a proper name the sync already gave it.
function enter(roomId, fields) {
  const conv = S.convs.get(roomId) || newConversation(roomId);
  if (!conv.name || conv.name === roomId) conv.name = fields.name;
  if (!conv.peerId) conv.peerId = fields.peerId;
  conv.group = fields.group;
  conv.members = Math.max(conv.members, fields.members);
  if (!conv.lastTs) conv.lastTs = Date.now();
  S.convs.set(roomId, conv);
  S.removed.delete(roomId);
  return conv;
}

const findDirect = (peer) => ordered().find((c) => !c.group && c.peerId === peer && c.members !== 1 && !c.invited);

async function directWith(peer) {
  const held = findDirect(peer);
  if (held) return held;
  const [id] = await provision([peer]);
  const made = await mx.call('POST', '/_matrix/client/v3/createRoom', { is_direct: true, preset: 'trusted_private_chat', invite: [id] });
  if (!made || typeof made.room_id !== 'string') throw new Error('no room');
  return enter(made.room_id, { name: nameOf(peer), peerId: peer, group: false, members: 2 });
}

async function startDirect(peer) {
  if (S.busy) return;
  S.busy = true;
  try {
    const conv = await directWith(peer);
    S.picking = false;
    openThread(conv.id);
  } catch (e) {
    S.notice = 'chat.err.start';
    drawPicker();
  } finally {
    S.busy = false;
  }
}

async function createGroup() {
  if (S.busy || S.picked.size < 2) return;
  S.busy = true;
  drawPicker();
  const people = Array.from(S.picked);
  const name = $('chatGroupName').value.trim().slice(0, NAME_MAX);
  try {
    const ids = await provision(people);
    const body = { preset: 'trusted_private_chat', invite: ids };
    if (name) body.name = name;
    const made = await mx.call('POST', '/_matrix/client/v3/createRoom', body);
    if (!made || typeof made.room_id !== 'string') throw new Error('no room');
    const conv = enter(made.room_id, { name: name || people.map(nameOf).join(', '), peerId: '', group: true, members: people.length + 1 });
    S.busy = false;
    S.picking = false;
    openThread(conv.id);
  } catch (e) {
    S.busy = false;
    S.notice = 'chat.err.group';
    drawPicker();
  }
}

function forwardTo(conv) {
  const m = S.forward;
  if (!m || m.redacted) {
    const from = S.forwardFrom;
    closePicker();
    if (S.roomId === from) fault(gw.t('chat.err.forward'));
    return;
  }
  S.picking = false;
  S.forward = null;
  S.forwardFrom = '';
  openThread(conv.id);
  const content = copyContent(m);
  sendContent(conv, content, { body: m.body, attachment: m.attachment ? { ...m.attachment } : null });
}

async function forwardToPerson(peer) {
  if (S.busy) return;
  S.busy = true;
  try {
    const conv = await directWith(peer);
    S.busy = false;
    forwardTo(conv);
  } catch (e) {
    S.busy = false;
    S.notice = 'chat.err.start';
    drawPicker();
  }
}

export function wirePicker() {
  $('chatFilter').addEventListener('input', () => {
    S.filter = $('chatFilter').value;
    drawPicker();
  });
  $('chatGroupToggle').addEventListener('change', () => {
    S.grouping = $('chatGroupToggle').checked;
    S.notice = '';
    drawPicker();
  });
  $('chatCreate').addEventListener('click', createGroup);
  $('chatPickerBack').addEventListener('click', closePicker);
  $('chatNew').addEventListener('click', openNew);
}
