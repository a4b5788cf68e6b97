// A chat server for one page, in the browser test itself: it answers the page's requests under
// /api/chat (the configuration and the relayed Matrix calls) and /api/notify through route
// stubs, records every request, and holds each sync long poll until the test pushes the next
// answer (`push`), so a test decides exactly what each sync brings.
'use strict';

const ME = '@anna:example.org';
const PEOPLE = [
  { userId: '@bob:example.org', displayName: 'Bob Verdi' },
  { userId: '@carla:example.org', displayName: 'Carla Neri' },
  { userId: '@dario:example.org', displayName: 'Dario Russo' },
];

let serial = 0;
function message(sender, body, extra = {}) {
  serial += 1;
  return {
    type: 'm.room.message', event_id: '$ev' + serial, sender, origin_server_ts: Date.UTC(2026, 11, 16, 9, 0) + serial * 60000,
    content: { msgtype: 'm.text', body }, ...extra,
  };
}

const room = (events, extra = {}) => ({ timeline: { events, limited: true, prev_batch: 'p0' }, ...extra });

// `refuse(entry)` true answers that request with a 500; `pages(entry)` answers older pages.
async function stubChat(page, { config = {}, opening = { rooms: {} }, notify = () => ({ shown: true }), media = {}, refuse = () => false, pages = () => ({ chunk: [], start: 'x', end: 'y' }) } = {}) {
  const log = [];
  const notes = [];
  const waiting = [];
  const queued = [];
  let batch = 0;
  const conf = { configured: true, basePath: '/api/chat', userId: ME, displayName: 'Anna Bianchi', maxAttachmentBytes: 0, directory: PEOPLE, ...config };

  const answerSync = (body) => {
    batch += 1;
    return { next_batch: 's' + batch, ...body };
  };
  const json = (route, value, status = 200) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(value) });

  await page.route((url) => url.pathname === '/api/notify', async (route) => {
    const body = route.request().postDataJSON();
    notes.push(body);
    const a = notify(body, notes.length);
    await json(route, a.json || a, a.status || 202);
  });
  await page.route((url) => url.pathname.startsWith('/api/chat/'), async (route) => {
    const req = route.request();
    const url = new URL(req.url());
    const path = url.pathname.slice('/api/chat'.length);
    const entry = { method: req.method(), path, query: url.searchParams, raw: url.pathname + url.search, body: req.postData(), headers: await req.allHeaders() };
    log.push(entry);
    if (refuse(entry)) return json(route, { errcode: 'M_UNKNOWN', error: 'refused' }, 500);
    if (path === '/config') return json(route, req.method() === 'POST' ? { userIds: JSON.parse(entry.body).userIds } : conf);
    if (path === '/_matrix/client/v3/sync') {
      if (!url.searchParams.get('since')) return json(route, answerSync(opening));
      const next = queued.length ? queued.shift() : await new Promise((resolve) => waiting.push(resolve));
      return json(route, answerSync(next));
    }
    if (/\/send\/m\.room\.message\//.test(path)) return json(route, { event_id: '$sent' + log.length });
    if (/\/redact\//.test(path)) return json(route, { event_id: '$redaction' + log.length });
    if (path === '/_matrix/client/v3/createRoom') return json(route, { room_id: '!new' + log.length + ':example.org' });
    if (path === '/_matrix/media/v3/upload') return json(route, { content_uri: 'mxc://example.org/up' + log.length });
    if (path.startsWith('/_matrix/client/v1/media/')) {
      const item = media[path.split('/').pop()];
      if (!item) return route.fulfill({ status: 404, body: '' });
      return route.fulfill({ status: 200, contentType: item.type, body: item.body });
    }
    if (path === '/_matrix/client/v3/search') return json(route, { search_categories: { room_events: { results: [], count: 0 } } });
    if (/\/messages$/.test(path)) return json(route, pages(entry));
    if (/\/event\//.test(path)) return json(route, { errcode: 'M_NOT_FOUND', error: 'not found' }, 404);
    return json(route, {});
  });
  return {
    log,
    notes,
    // The next sync answer: handed to a poll already waiting, else kept for the next one.
    push(body) {
      if (waiting.length) waiting.shift()(body);
      else queued.push(body);
    },
    calls: (pattern) => log.filter((e) => pattern.test(e.path)),
  };
}

module.exports = { stubChat, message, room, ME, PEOPLE };
