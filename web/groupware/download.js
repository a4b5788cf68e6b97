// Downloads from the shared folders that never take the interface away. `download(query,
// wording)` starts the download of GET /api/files/download with the query (`share`, `path`) and
// answers true; when the server refuses it, it shows `wording(error)` (the core's error
// sentence unless the caller words it) as an error banner instead and answers false.
//
// A file must stream to disk, so the download itself is a navigation that the web view saves
// (the server answers it as an attachment; a navigation carries no header, so the token goes in
// the query). A navigation tells the page nothing when it fails, so the same request is made
// first with fetch and the bearer header, and abandoned as soon as its status is in (the abort
// also ends the relay's read from the appliance); a refusal's small JSON body is read for its
// code. The probe is a GET because the files relay takes downloads only as GET (a HEAD is
// refused before it reaches the appliance) and passes no Range header on. The navigation is a
// link with `download`, not a hidden frame: the page's content security policy allows no frames
// (and a frame would report no failure either), while such a link is a download in Chromium and
// in Qt WebEngine whatever comes back — a file that fails between the probe and the navigation
// ends as a failed download, and the interface stays.
import { banner, token } from './context.js';
import { errorText, requestError } from './errors.js';

const ROUTE = '/api/files/download?';

async function probe(address) {
  const stop = new AbortController();
  const res = await fetch(address, { headers: { Authorization: 'Bearer ' + token() }, signal: stop.signal, cache: 'no-store' });
  if (res.ok) {
    stop.abort();
    return;
  }
  let body = null;
  try {
    body = JSON.parse(await res.text());
  } catch (e) {
    body = null;
  }
  throw requestError(res.status, body);
}

export async function download(query, wording = errorText) {
  const params = new URLSearchParams(query);
  try {
    await probe(ROUTE + params);
  } catch (err) {
    banner('error', wording(err));
    return false;
  }
  params.set('token', token());
  const link = document.createElement('a');
  link.href = ROUTE + params;
  link.download = '';
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  return true;
}
