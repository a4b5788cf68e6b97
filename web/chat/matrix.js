// The chat's requests through the local relay, under the prefix the chat configuration names:
// JSON calls, media fetched as bytes, and uploads that report their progress. Every request
// carries the page's bearer token; the relay adds the chat credential on the way out.
import gw from '../groupware/index.js';

export const CONFIG_PATH = '/api/chat/config';
const DEFAULT_BASE = '/api/chat';
let base = DEFAULT_BASE;

// Only a plain path on this origin may redirect the chat's requests.
export function setBasePath(value) {
  const path = typeof value === 'string' ? value.replace(/\/+$/, '') : '';
  base = /^\/[A-Za-z0-9/_-]*$/.test(path) && path !== '' ? path : DEFAULT_BASE;
  return base;
}

export const enc = encodeURIComponent;
export const txnId = () => 'nuvro-' + Date.now() + '-' + Math.random().toString(36).slice(2, 10);

export function call(method, path, body, signal) {
  const opts = { method, signal };
  if (body !== undefined) opts.body = JSON.stringify(body);
  return gw.api(base + path, opts);
}

export const room = (id) => '/_matrix/client/v3/rooms/' + enc(id);

// An mxc address names a server and a media id; anything else never becomes a relay path.
const MXC = /^mxc:\/\/([A-Za-z0-9.:\-[\]]+)\/([A-Za-z0-9_-]+)$/;

export function mediaPath(mxc, kind) {
  const m = MXC.exec(String(mxc || ''));
  if (!m) return '';
  const tail = enc(m[1]) + '/' + enc(m[2]);
  return kind === 'thumbnail'
    ? '/_matrix/client/v1/media/thumbnail/' + tail + '?width=540&height=540&method=scale'
    : '/_matrix/client/v1/media/download/' + tail;
}

export async function fetchBlob(path) {
  const res = await fetch(base + path, { headers: { Authorization: 'Bearer ' + gw.token }, cache: 'no-store' });
  if (!res.ok) throw new Error('error ' + res.status);
  return res.blob();
}

// Uploads `file`; `progress(percent)` follows the bytes sent. Answers the content address.
export function upload(file, progress) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', base + '/_matrix/media/v3/upload?filename=' + enc(file.name || 'file'));
    xhr.setRequestHeader('Authorization', 'Bearer ' + gw.token);
    xhr.setRequestHeader('Content-Type', file.type || 'application/octet-stream');
    xhr.upload.onprogress = (e) => { if (e.lengthComputable && e.total > 0) progress(Math.round((e.loaded / e.total) * 100)); };
    xhr.onload = () => {
      let answer = null;
      try { answer = JSON.parse(xhr.responseText); } catch (e) { answer = null; }
      if (xhr.status >= 200 && xhr.status < 300 && answer && typeof answer.content_uri === 'string') resolve(answer.content_uri);
      else reject(new Error('error ' + xhr.status));
    };
    xhr.onerror = () => reject(new Error('upload failed'));
    xhr.send(file);
  });
}
