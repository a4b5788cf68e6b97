// The request function of the page: JSON to and from the local server with the run's token
// (read once, from the page's own address). A refused request throws the groupware core's
// request error: its message is the server's `error` (or `unavailable`) text, else
// "error <status>", and its `status` is the HTTP status.
import { requestError } from './groupware/errors.js';

const token = new URLSearchParams(location.search).get('token') || '';

export const hasToken = () => token !== '';
export const pageToken = () => token;

export async function api(path, opts = {}) {
  const headers = { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json', ...opts.headers };
  const res = await fetch(path, { ...opts, headers });
  const text = await res.text();
  let data = null;
  if (text) {
    try { data = JSON.parse(text); } catch (e) { data = null; }
  }
  if (!res.ok) throw requestError(res.status, data);
  return data;
}
