// NuvroChatUI: the chat section — a small client of the appliance's chat server through the
// local relay. It registers with the router (tile, entitlement from `data-chat`, notification
// targets) and offers the Send-to panel `conversations`, `sendText`, `sendFile` and
// `maxAttachmentBytes`. The sync loop runs from the first features answer until `stop`,
// whether or not the section is on screen.
import { getCfg } from '../config.js';
import { $, flagOn } from '../dom.js';
import { register } from '../router.js';
import { sendFile, sendText, wireComposer } from './composer.js';
import { closeEmoji, wireEmoji } from './emoji.js';
import { drawList, wireList } from './list.js';
import { build } from './markup.js';
import { closeMenu } from './menu.js';
import { setNotifications } from './notify.js';
import { closePicker, drawPicker, wirePicker } from './picker.js';
import { wireRemove } from './remove.js';
import { closeSearch, wireSearch } from './search.js';
import { S, beingRead, current, maxBytes, ordered } from './state.js';
import strings from './strings.js';
import { start, stop } from './sync.js';
import { drawReply, drawThread, leaveThread, markRead, openThread, showPane, wireThread } from './thread.js';

function init() {
  build($('chatView'));
  wireList();
  wireThread();
  wireComposer();
  wireEmoji();
  wirePicker();
  wireSearch();
  wireRemove();
  // Switching chat notifications on in the settings lets them be tried again.
  $('notifyChat')?.addEventListener('change', (e) => { if (e.target.checked) setNotifications(true); });
  document.addEventListener('visibilitychange', readIfShown);
  showPane('list');
}

function readIfShown() {
  if (beingRead(S.roomId)) markRead(current());
}

function open() {
  S.shown = true;
  closeSearch();
  S.roomId = '';
  S.picking = false;
  $('chatListFault').hidden = true;
  showPane('list');
  drawList();
}

function close() {
  closeMenu();
  closeEmoji();
  if (S.roomId || S.picking) leaveThread();
  S.picking = false;
  S.pendingOpen = '';
  S.shown = false;
}

// Chat notifications follow the settings' chat half (an older snapshot has one switch for all).
function configChanged() {
  const n = getCfg() ? getCfg().notifications : undefined;
  setNotifications(typeof n === 'boolean' ? n : !(n && n.chat === false));
}

const inDetail = () => S.roomId !== '' || Boolean(S.picking);

function popOne() {
  if (closeMenu(true) || closeEmoji(true)) return;
  if (S.picking) closePicker();
  else if (S.roomId) leaveThread();
}

function retranslate() {
  drawList();
  drawThread();
  drawPicker();
  drawReply();
}

function windowVisible(visible) {
  const was = S.visible;
  S.visible = visible;
  if (visible && !was) readIfShown();
}

// Opens the room, or holds it until a sync brings it (while the section stays on screen).
function openConversation(id) {
  if (typeof id !== 'string' || !id) return;
  if (S.convs.has(id)) openThread(id);
  else S.pendingOpen = id;
}

const conversations = () => ordered().filter((c) => !c.invited).map((c) => ({ id: c.id, name: c.name, group: c.group }));

const NuvroChatUI = {
  strings,
  init,
  start,
  stop,
  open,
  close,
  inDetail,
  popOne,
  retranslate,
  notifications: (on) => setNotifications(on !== false),
  windowVisible,
  openConversation,
  conversations,
  sendText: (roomId, text) => sendText(roomId, text),
  sendFile: (roomId, file) => sendFile(roomId, file),
  maxAttachmentBytes: () => maxBytes(),
};

window.NuvroChatUI = NuvroChatUI;

register({
  id: 'chat',
  tile: 'tileChat',
  entitled: () => flagOn('data-chat'),
  strings,
  init,
  open,
  close,
  inDetail,
  popOne,
  retranslate,
  start,
  stop,
  windowVisible,
  configChanged,
  openTarget: (target) => openConversation(target.id),
  dismiss: () => closeMenu() || closeEmoji(),
});
