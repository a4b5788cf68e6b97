// The request function of the page: JSON to and from the local server with the run's token.
// A refused request throws an Error whose message is the server's `error` (or `unavailable`)
// text, else "error <status>", and whose `status` is the HTTP status.
const token = new URLSearchParams(location.search).get('token') || '';

export const hasToken = () => token !== '';

function requestError(status, data) {
  let message = 'error ' + status;
  if (data && typeof data.error === 'string') message = data.error;
  else if (data && typeof data.unavailable === 'string') message = data.unavailable;
  const err = new Error(message);
  err.status = status;
  return err;
}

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
