// A conversation's thread: the panes, the log (which keeps the reader's place across redraws
// unless it follows its foot), quotations, pictures and files, read markers, the receipt line,
// older pages and the reply bar. Every body, name and file name is set as text.
import gw from '../groupware/index.js';
import { $ } from '../dom.js';
import { drawList, drawBadge } from './list.js';
import * as mx from './matrix.js';
import { applyRedactions, fromOthers, merge, toMessage } from './model.js';
import { S, current, nameOf, threadShown, timeText, sizeText, userId, beingRead } from './state.js';
import { announce } from './notify.js';
import { closeMenu, logScrolled, openMenu } from './menu.js';
import { closeEmoji } from './emoji.js';

const PIN_SLACK = 80;
const LIGHT_MS = 1200;
const OLDER_LIMIT = 30;
const RASTER = ['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/bmp', 'image/avif'];

export function showPane(name) {
  $('chatListPane').hidden = name !== 'list';
  $('chatThreadPane').hidden = name !== 'thread';
  $('chatPickerPane').hidden = name !== 'picker';
}

export function fault(text) { gw.setMessage($('chatThreadFault'), text); }

function dropDraft() {
  S.replyTo = null;
  $('chatText').value = '';
  drawReply();
}

export function openThread(id) {
  if (!S.convs.has(id)) return;
  if (id !== S.roomId) dropDraft();
  S.roomId = id;
  S.picking = false;
  S.pendingOpen = '';
  S.pinned = true;
  fault('');
  gw.setMessage($('chatListFault'), '');
  showPane('thread');
  drawThread();
  markRead(current());
  $('chatText').focus();
}

export function leaveThread() {
  closeMenu();
  closeEmoji();
  dropDraft();
  S.roomId = '';
  S.pendingOpen = '';
  fault('');
  showPane('list');
  drawList();
}

// ---- read markers ----

export async function markRead(conv) {
  if (!conv) return;
  if (conv.unread > 0) {
    conv.unread = 0;
    drawList();
  }
  const last = [...conv.messages].reverse().find((m) => !m.pending && !m.failed && !m.id.startsWith('local-'));
  if (!last || conv.readUpTo === last.id) return;
  try {
    await mx.call('POST', mx.room(conv.id) + '/read_markers', { 'm.fully_read': last.id, 'm.read': last.id });
    conv.readUpTo = last.id;
  } catch (e) { /* posted again at the next chance */ }
}

// ---- media ----

function mediaKey(att, kind) { return att.mxc + ' ' + kind; }

async function thumbnail(att) {
  const key = mediaKey(att, 'thumbnail');
  if (S.media.has(key)) return S.media.get(key);
  const path = mx.mediaPath(att.mxc, 'thumbnail');
  if (!path) return '';
  const blob = await mx.fetchBlob(path);
  if (!RASTER.includes(blob.type)) return '';
  const address = URL.createObjectURL(blob);
  S.media.set(key, address);
  return address;
}

const showsPicture = (att) => att.image && (RASTER.includes(att.mimetype) || att.mimetype === '');

function putImage(holder, address) {
  const img = document.createElement('img');
  img.src = address;
  img.alt = '';
  holder.append(img);
}

// A picture already fetched is drawn at once, so a redraw does not blink.
function paintPicture(holder, att) {
  const held = S.media.get(mediaKey(att, 'thumbnail'));
  if (held) {
    putImage(holder, held);
    return;
  }
  thumbnail(att).then((address) => {
    if (address && !holder.querySelector('img')) putImage(holder, address);
  }, () => { /* the placeholder stays */ });
}

export async function saveFile(att) {
  try {
    const key = mediaKey(att, 'full');
    let address = S.media.get(key);
    if (!address) {
      const path = mx.mediaPath(att.mxc, 'full');
      if (!path) throw new Error('not a media address');
      const blob = await mx.fetchBlob(path);
      // Saved as bytes, never shown: the page must not render what a room member uploaded.
      address = URL.createObjectURL(new Blob([blob], { type: 'application/octet-stream' }));
      S.media.set(key, address);
    }
    const link = document.createElement('a');
    link.href = address;
    link.download = att.name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  } catch (e) {
    fault(gw.t('chat.err.download'));
  }
}

export function revokeMedia() {
  S.media.forEach((address) => URL.revokeObjectURL(address));
  S.media.clear();
}

// ---- quotations ----

function quoted(conv, id) {
  const held = conv.messages.find((m) => m.id === id);
  if (held) return held;
  return S.quotes.has(id) ? S.quotes.get(id) : undefined;
}

function quoteText(m) {
  if (!m) return gw.t('chat.aMessage');
  if (m.redacted) return gw.t('chat.deleted');
  if (m.attachment) return m.attachment.name;
  return m.body.split('\n')[0] || gw.t('chat.aMessage');
}

function fillQuote(node, m) {
  node.querySelector('.chat-quote-who').textContent = m ? nameOf(m.sender) : '';
  node.querySelector('.chat-quote-text').textContent = quoteText(m);
}

function resolveQuote(conv, id) {
  if (S.quotes.has(id)) return;
  S.quotes.set(id, null);
  mx.call('GET', mx.room(conv.id) + '/event/' + mx.enc(id)).then((ev) => {
    const m = toMessage(ev);
    S.quotes.set(id, m);
    document.querySelectorAll('.chat-quote').forEach((node) => { if (node.dataset.quote === id) fillQuote(node, m); });
  }, () => { /* stays "a message" */ });
}

export function light(id) {
  const node = Array.from(document.querySelectorAll('#chatMessages .chat-msg')).find((n) => n.dataset.id === id);
  if (!node) return false;
  S.pinned = false;
  node.scrollIntoView({ block: 'center' });
  node.classList.add('chat-lit');
  setTimeout(() => node.classList.remove('chat-lit'), LIGHT_MS);
  return true;
}

// ---- the log ----

const el = (tag, cls, text) => {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text !== undefined) node.textContent = text;
  return node;
};

function attachmentNode(m) {
  const att = m.attachment;
  if (showsPicture(att)) {
    const b = el('button', 'chat-picture');
    b.type = 'button';
    b.setAttribute('aria-label', gw.tf('chat.picture', att.name));
    b.style.aspectRatio = att.width > 0 && att.height > 0 ? att.width + ' / ' + att.height : '4 / 3';
    if (!m.pending && !m.failed) paintPicture(b, att);
    return b;
  }
  const b = el('button', 'chat-file');
  b.type = 'button';
  b.setAttribute('aria-label', gw.tf('chat.download', att.name));
  const text = el('span', 'chat-file-text');
  text.append(el('span', 'chat-file-name', att.name), el('span', 'chat-file-size', att.size ? sizeText(att.size) : ''));
  b.innerHTML = '<svg class="icon" aria-hidden="true"><use href="#page"/></svg>';
  b.append(text);
  b.insertAdjacentHTML('beforeend', '<svg class="icon chat-file-arrow" aria-hidden="true"><use href="#download"/></svg>');
  return b;
}

function stamp(m) {
  if (m.failed) return gw.t('chat.notSent');
  if (m.pending && m.progress >= 0) return gw.tf('chat.sending', m.progress);
  return timeText(m.ts);
}

function messageNode(conv, m, readLine) {
  const own = m.sender === userId();
  const li = el('li', 'chat-msg' + (own ? ' chat-own' : '') + (m.redacted ? ' chat-struck' : '') + (m.failed ? ' chat-failed' : ''));
  li.dataset.id = m.id;
  if (conv.group && !own) li.append(el('span', 'chat-sender', nameOf(m.sender)));
  const bubble = el('div', 'chat-bubble');
  bubble.tabIndex = 0;
  if (!m.redacted) bubble.setAttribute('aria-haspopup', 'menu');
  if (m.replyTo) {
    const q = el('button', 'chat-quote');
    q.type = 'button';
    q.dataset.quote = m.replyTo;
    q.append(el('span', 'chat-quote-who'), el('span', 'chat-quote-text'));
    fillQuote(q, quoted(conv, m.replyTo));
    if (quoted(conv, m.replyTo) === undefined) resolveQuote(conv, m.replyTo);
    bubble.append(q);
  }
  if (m.redacted) bubble.append(el('span', 'chat-body chat-deleted', gw.t('chat.deleted')));
  else if (m.attachment) bubble.append(attachmentNode(m));
  if (!m.redacted && !m.attachment) bubble.append(el('span', 'chat-body', m.body));
  li.append(bubble, el('span', 'chat-time', stamp(m)));
  if (readLine) li.append(el('span', 'chat-read', readLine));
  return li;
}

function receiptLine(conv) {
  const r = conv.readReceipt;
  if (!r || !r.ts) return { id: '', text: '' };
  const own = conv.messages.filter((m) => m.sender === userId() && !m.pending && !m.failed && m.ts <= r.ts);
  const last = own[own.length - 1];
  if (!last) return { id: '', text: '' };
  const text = r.count > 1 ? gw.tf('chat.readBy', r.count, timeText(r.ts)) : gw.tf('chat.readAt', timeText(r.ts));
  return { id: last.id, text };
}

export function drawThread() {
  const conv = current();
  if (!conv || !threadShown()) return;
  $('chatThreadName').textContent = conv.name;
  const removeLabel = gw.t(conv.group ? 'chat.removeGroup' : 'chat.removeDirect');
  $('chatRemove').setAttribute('aria-label', removeLabel);
  $('chatRemove').title = removeLabel;
  const older = $('chatOlder');
  older.hidden = !conv.prevBatch;
  older.textContent = gw.t(conv.loadingOlder ? 'chat.loading' : 'chat.older');
  older.disabled = conv.loadingOlder;
  const log = $('chatLog');
  const keep = log.scrollTop;
  const read = receiptLine(conv);
  $('chatMessages').replaceChildren(...conv.messages.map((m) => messageNode(conv, m, m.id === read.id ? read.text : '')));
  if (S.pinned) log.scrollTop = log.scrollHeight;
  else log.scrollTop = keep;
}

// An upload's progress, painted into its echo without a redraw.
export function paintProgress(m) {
  const node = Array.from(document.querySelectorAll('#chatMessages .chat-msg')).find((n) => n.dataset.id === m.id);
  if (node) node.querySelector('.chat-time').textContent = gw.tf('chat.sending', m.progress);
}

// ---- older pages ----

// Fetches one page back; for a room just joined its messages from others count as arrivals.
export async function loadOlder(conv, arrivals = false) {
  if (!conv || !conv.prevBatch || conv.loadingOlder) return;
  conv.loadingOlder = true;
  drawThread();
  try {
    const page = await mx.call('GET', mx.room(conv.id) + '/messages?dir=b&limit=' + OLDER_LIMIT + '&from=' + mx.enc(conv.prevBatch));
    const chunk = page && Array.isArray(page.chunk) ? page.chunk.filter((e) => e && typeof e === 'object') : [];
    const added = merge(conv, chunk.map(toMessage).filter(Boolean));
    applyRedactions(conv, chunk, S.quotes);
    conv.prevBatch = chunk.some((e) => toMessage(e)) && typeof page.end === 'string' ? page.end : '';
    if (arrivals) {
      const fresh = fromOthers(added, userId());
      if (beingRead(conv.id)) markRead(conv);
      else if (fresh.length) {
        conv.unread += fresh.length;
        announce(conv, fresh, nameOf);
      }
    }
  } catch (e) {
    /* the button stays for another try */
  } finally {
    conv.loadingOlder = false;
  }
  if (conv.id === S.roomId) drawThread();
  drawList();
  drawBadge();
}

// ---- reply bar ----

export function drawReply() {
  const m = S.replyTo;
  $('chatReply').hidden = !m;
  if (!m) return;
  $('chatReplyWho').textContent = gw.tf('chat.replyingTo', nameOf(m.sender));
  $('chatReplyExcerpt').textContent = quoteText(m);
}

function pressMessage(e) {
  const item = e.target.closest('.chat-msg');
  if (!item) return;
  const conv = current();
  const m = conv && conv.messages.find((x) => x.id === item.dataset.id);
  if (!m) return;
  const quote = e.target.closest('.chat-quote');
  if (quote) {
    light(quote.dataset.quote);
    return;
  }
  const media = e.target.closest('.chat-picture, .chat-file');
  if (media && e.type === 'click') {
    if (m.attachment) saveFile(m.attachment);
    return;
  }
  if (m.redacted) return;
  const selection = window.getSelection();
  if (e.type === 'click' && selection && !selection.isCollapsed && item.contains(selection.anchorNode)) return;
  if (e.type === 'contextmenu') e.preventDefault();
  openMenu(conv, m, item.querySelector('.chat-bubble'));
}

export function wireThread() {
  const log = $('chatLog');
  log.addEventListener('scroll', () => {
    S.pinned = log.scrollHeight - log.scrollTop - log.clientHeight <= PIN_SLACK;
    logScrolled();
  });
  const list = $('chatMessages');
  // The reply bar, the emoji grid or a picture can change the sizes without a scroll: a log
  // that follows its foot keeps following it.
  const follow = new ResizeObserver(() => { if (S.pinned) log.scrollTop = log.scrollHeight; });
  follow.observe(log);
  follow.observe(list);
  list.addEventListener('click', pressMessage);
  list.addEventListener('contextmenu', (e) => { if (e.target.closest('.chat-picture, .chat-file')) pressMessage(e); });
  list.addEventListener('keydown', (e) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target.classList.contains('chat-bubble')) {
      e.preventDefault();
      pressMessage(e);
    }
  });
  $('chatOlder').addEventListener('click', () => loadOlder(current()));
  $('chatReplyCancel').addEventListener('click', () => {
    S.replyTo = null;
    drawReply();
    $('chatText').focus();
  });
  $('chatThreadBack').addEventListener('click', leaveThread);
}
