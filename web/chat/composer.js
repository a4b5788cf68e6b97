// Sending: the composer (Enter sends, Shift+Enter breaks the line, it grows with its text),
// text and replies, files with an upload that reports progress, and copies of messages. Each
// send shows a local echo at once; it goes away when the server took the message (the sync
// brings the server's copy) and stays, marked failed, when it did not.
import gw from '../groupware/index.js';
import { $ } from '../dom.js';
import { drawList } from './list.js';
import * as mx from './matrix.js';
import { S, maxBytes, sizeText, userId } from './state.js';
import { drawReply, drawThread, fault, paintProgress } from './thread.js';

let echoes = 0;

function echo(conv, fields) {
  echoes += 1;
  const m = {
    id: 'local-' + Date.now() + '-' + echoes, sender: userId(), body: '', ts: Date.now(), attachment: null,
    replyTo: '', redacted: false, pending: true, failed: false, progress: -1, ...fields,
  };
  conv.messages.push(m);
  conv.lastTs = m.ts;
  S.pinned = true;
  redraw(conv);
  return m;
}

function redraw(conv) {
  if (conv.id === S.roomId) drawThread();
  drawList();
}

function settle(conv, m, ok) {
  if (ok) conv.messages = conv.messages.filter((x) => x !== m);
  else {
    m.pending = false;
    m.failed = true;
  }
  redraw(conv);
  return ok;
}

// Sends `content` to `conv` behind an echo; answers whether the server took it.
export async function sendContent(conv, content, echoFields) {
  const m = echo(conv, echoFields);
  try {
    await mx.call('PUT', mx.room(conv.id) + '/send/m.room.message/' + mx.enc(mx.txnId()), content);
    return settle(conv, m, true);
  } catch (e) {
    return settle(conv, m, false);
  }
}

export function sendText(roomId, text, replyTo = null) {
  const conv = S.convs.get(roomId);
  const body = String(text || '').trim();
  if (!conv || !body) return Promise.resolve(false);
  const content = { msgtype: 'm.text', body };
  if (replyTo) content['m.relates_to'] = { 'm.in_reply_to': { event_id: replyTo.id } };
  return sendContent(conv, content, { body, replyTo: replyTo ? replyTo.id : '' });
}

const msgtypeOf = (type) => {
  if (type.startsWith('image/')) return 'm.image';
  if (type.startsWith('video/')) return 'm.video';
  if (type.startsWith('audio/')) return 'm.audio';
  return 'm.file';
};

async function pictureSize(file) {
  try {
    const bitmap = await createImageBitmap(file);
    const size = { w: bitmap.width, h: bitmap.height };
    bitmap.close();
    return size;
  } catch (e) {
    return null;
  }
}

export async function sendFile(roomId, file) {
  const conv = S.convs.get(roomId);
  if (!conv || !file) return false;
  const limit = maxBytes();
  if (file.size > limit) {
    fault(gw.tf('chat.tooLarge', sizeText(limit)));
    return false;
  }
  const type = file.type || 'application/octet-stream';
  const name = file.name || 'file';
  const m = echo(conv, {
    body: name, progress: 0,
    attachment: { mxc: '', name, mimetype: type, size: file.size, width: 0, height: 0, image: false, msgtype: msgtypeOf(type), info: {} },
  });
  paintProgress(m);
  try {
    const url = await mx.upload(file, (pct) => {
      m.progress = pct;
      paintProgress(m);
    });
    const info = { mimetype: type, size: file.size };
    if (type.startsWith('image/')) Object.assign(info, await pictureSize(file));
    await mx.call('PUT', mx.room(conv.id) + '/send/m.room.message/' + mx.enc(mx.txnId()), { msgtype: msgtypeOf(type), body: name, url, info });
    return settle(conv, m, true);
  } catch (e) {
    fault(gw.t('chat.err.send'));
    return settle(conv, m, false);
  }
}

// A copy of a message: the same text, or the same media with its own type and info.
export function copyContent(m) {
  if (!m.attachment) return { msgtype: 'm.text', body: m.body };
  const a = m.attachment;
  return { msgtype: a.msgtype, body: a.name, url: a.mxc, info: a.info };
}

function grow() {
  const box = $('chatText');
  box.style.height = 'auto';
  box.style.height = box.scrollHeight + 'px';
}

function submit() {
  const box = $('chatText');
  if (!box.value.trim() || !S.roomId) return;
  const replyTo = S.replyTo;
  S.replyTo = null;
  drawReply();
  const text = box.value;
  box.value = '';
  grow();
  S.pinned = true;
  sendText(S.roomId, text, replyTo);
}

export function wireComposer() {
  const box = $('chatText');
  $('chatComposer').addEventListener('submit', (e) => {
    e.preventDefault();
    submit();
  });
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      submit();
    }
  });
  box.addEventListener('input', grow);
  box.addEventListener('paste', (e) => {
    const file = Array.from(e.clipboardData ? e.clipboardData.files : [])[0];
    if (!file) return;
    e.preventDefault();
    sendFile(S.roomId, file);
  });
  $('chatAttach').addEventListener('click', () => $('chatFile').click());
  $('chatFile').addEventListener('change', () => {
    const file = $('chatFile').files[0];
    $('chatFile').value = '';
    if (file) sendFile(S.roomId, file);
  });
}
