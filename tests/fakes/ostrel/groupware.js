'use strict';
// The Ostrel server's groupware gateway and vault, the eleven paths the client's proxy
// reaches: collections, contacts (JSON, or vCard with format=vcard), events (JSON, or
// iCalendar with format=ics), contact photos, calendar shares and settings, notes and their
// board, tasks, and the vault's snapshot and operations. All need a session. Writes are POSTs
// of JSON with an `action`, kept in memory until the fake is reset.
//
// Modes (state.js) bend every answer of these paths: `groupwareEcho` answers what arrived
// instead, `groupwareDelay` holds an answer back, `groupwareSize` pads one to a given length
// with trailing blanks, `groupwarePhoto` makes every contact photo one image format.
const crypto = require('node:crypto');
const { parseJSON } = require('./http_util');
const { seed, photo, vcards, icalendar } = require('./groupware_data');

const JSON_TYPE = 'application/json; charset=utf-8';

const PATHS = [
  '/api/groupware/collections', '/api/groupware/contacts', '/api/groupware/events',
  '/api/groupware/contact-photo', '/api/groupware/shares', '/api/groupware/calendar-settings',
  '/api/groupware/notes', '/api/groupware/notes-board', '/api/groupware/tasks',
  '/api/strova/snapshot', '/api/strova/op',
];

function json(status, value) {
  return { status, type: JSON_TYPE, body: Buffer.from(JSON.stringify(value)) };
}

function text(type, s) {
  return { status: 200, type, body: Buffer.from(s) };
}

const refused = (status, error) => json(status, { error });

// A contact as the gateway sends it: without the fake's note of its photo format.
function publicContact(c) {
  const { photo: _format, ...rest } = c;
  return rest;
}

function nextEtag(etag) {
  return `"${Number(String(etag).replace(/"/g, '')) + 1}"`;
}

function overlaps(e, from, to) {
  const start = Date.parse(e.start);
  const end = e.end ? Date.parse(e.end) : start;
  return (!from || end >= Date.parse(from)) && (!to || start <= Date.parse(to));
}

// The records of a kind (contacts, events, tasks, notes), written through `action`s:
// create, update, delete, and for contacts and events parse and import of a document.
class Records {
  constructor(data, kind, singular, extension, collectionsOf) {
    Object.assign(this, { data, kind, singular, extension, collectionsOf });
  }

  get list() { return this.data[this.kind]; }

  collection(href) {
    return this.collectionsOf(this.data.collections).find((c) => c.href === href);
  }

  write(ask) {
    switch (ask.action) {
      case 'create': return this.create(ask);
      case 'update': return this.update(ask);
      case 'delete': return this.remove(ask);
      default: return refused(400, 'badRequest');
    }
  }

  create(ask) {
    const c = this.collection(ask.collection);
    if (!c) return refused(404, 'notFound');
    if (!c.writable) return refused(403, 'forbidden');
    const uid = crypto.randomUUID();
    const record = { ...(ask[this.singular] || {}), uid, href: `${c.href}${uid}${this.extension}`, etag: '"1"' };
    if (this.kind === 'tasks' || this.kind === 'notes') record.collection = c.href;
    this.list.push(record);
    return json(200, { ok: true, [this.singular]: this.shown(record) });
  }

  // The stored record for href, or the refusal: unknown, read-only, or changed meanwhile.
  stored(ask) {
    const record = this.list.find((r) => r.href === ask.href);
    if (!record) return { refusal: refused(404, 'notFound') };
    const c = this.collectionsOf(this.data.collections).find((x) => record.href.startsWith(x.href));
    if (c && !c.writable) return { refusal: refused(403, 'forbidden') };
    if (ask.etag !== record.etag) return { refusal: refused(412, 'conflict') };
    return { record };
  }

  update(ask) {
    const { record, refusal } = this.stored(ask);
    if (refusal) return refusal;
    Object.assign(record, ask[this.singular] || {}, { href: record.href, uid: record.uid });
    record.etag = nextEtag(record.etag);
    return json(200, { ok: true, [this.singular]: this.shown(record) });
  }

  remove(ask) {
    const { record, refusal } = this.stored(ask);
    if (refusal) return refusal;
    this.list.splice(this.list.indexOf(record), 1);
    return json(200, { ok: true });
  }

  shown(record) { return this.kind === 'contacts' ? publicContact(record) : record; }
}

// The items of a vCard or iCalendar document: one per BEGIN line of the component, with
// its name (FN or SUMMARY) when it has one.
function documentItems(doc, component, nameProp) {
  const items = [];
  for (const line of String(doc || '').replace(/\r\n[ \t]/g, '').split(/\r?\n/)) {
    if (line.toUpperCase() === `BEGIN:${component}`) items.push({});
    else if (items.length && line.toUpperCase().startsWith(`${nameProp}:`)) {
      items[items.length - 1][nameProp === 'FN' ? 'fn' : 'summary'] = line.slice(nameProp.length + 1);
    }
  }
  return items;
}

class Groupware {
  constructor(state) {
    this.state = state;
  }

  get data() {
    this.state.groupware ??= seed();
    return this.state.groupware;
  }

  records(kind) {
    const d = this.data;
    switch (kind) {
      case 'contacts': return new Records(d, 'contacts', 'contact', '.vcf', (c) => c.contacts);
      case 'events': return new Records(d, 'events', 'event', '.ics', (c) => c.calendars);
      case 'tasks': return new Records(d, 'tasks', 'task', '.ics', (c) => c.calendars);
      default: return new Records(d, 'notes', 'note', '.ics', (c) => c.notes);
    }
  }

  // The answer { status, type, body } of sub (the path under the base path).
  answer(req, sub, query, body, user) {
    const ask = req.method === 'POST' ? parseJSON(body) : {};
    const reading = req.method === 'GET';
    if (!reading && req.method !== 'POST') return refused(405, 'methodNotAllowed');
    switch (sub) {
      case '/api/groupware/collections': return reading ? this.collections(query) : this.writeCollection(ask);
      case '/api/groupware/contacts': return reading ? this.contacts(query) : this.writeDocumentKind('contacts', ask);
      case '/api/groupware/events': return reading ? this.events(query) : this.writeDocumentKind('events', ask);
      case '/api/groupware/contact-photo': return reading ? this.photo(query) : refused(405, 'methodNotAllowed');
      case '/api/groupware/shares': return reading ? this.shares(query) : this.share(ask);
      case '/api/groupware/calendar-settings': return this.settings(reading, ask);
      case '/api/groupware/notes': return reading ? this.list('notes', query) : this.records('notes').write(ask);
      case '/api/groupware/notes-board': return this.board(reading, ask);
      case '/api/groupware/tasks': return reading ? this.list('tasks', query) : this.records('tasks').write(ask);
      case '/api/strova/snapshot': return reading ? json(200, { ...this.data.vault, username: user }) : refused(405, 'methodNotAllowed');
      default: return reading ? refused(405, 'methodNotAllowed') : this.vaultOp(ask, user);
    }
  }

  collections(query) {
    const { contacts, calendars, addresses, notes } = this.data.collections;
    if (query.get('notes') === '1') return json(200, { notes });
    return json(200, { contacts, calendars, addresses });
  }

  writeCollection(ask) {
    const calendars = this.data.collections.calendars;
    if (ask.action === 'create') {
      const href = `/dav/calendars/alice/${crypto.randomUUID()}/`;
      calendars.push({
        href, displayName: ask.displayName || 'Calendar', writable: true, shared: false,
        kind: ask.kind || 'calendar', components: ['VEVENT'], color: ask.color || '#3366CC', owner: 'alice',
      });
      return json(200, { ok: true, href });
    }
    const c = calendars.find((x) => x.href === ask.href);
    if (!c) return refused(404, 'notFound');
    if (c.shared) return refused(403, 'forbidden');
    if (ask.action === 'update') {
      if (ask.displayName !== undefined) c.displayName = ask.displayName;
      if (ask.color !== undefined) c.color = ask.color;
      return json(200, { ok: true });
    }
    if (ask.action === 'delete') {
      calendars.splice(calendars.indexOf(c), 1);
      return json(200, { ok: true });
    }
    return refused(400, 'badRequest');
  }

  contacts(query) {
    let list = this.data.contacts;
    if (query.has('collection')) list = list.filter((c) => c.href.startsWith(query.get('collection')));
    if (query.get('q')) {
      const q = query.get('q').toLowerCase();
      list = list.filter((c) => JSON.stringify(publicContact(c)).toLowerCase().includes(q));
    }
    if (query.get('format') === 'vcard') return text('text/vcard; charset=utf-8', vcards(list));
    return json(200, { contacts: list.map(publicContact) });
  }

  events(query) {
    let list = this.data.events;
    if (query.get('q')) {
      const q = query.get('q').toLowerCase();
      list = list.filter((e) => [e.summary, e.description, e.location].some((f) => (f || '').toLowerCase().includes(q)));
    } else {
      if (query.has('collection')) list = list.filter((e) => e.href.startsWith(query.get('collection')));
      list = list.filter((e) => overlaps(e, query.get('from'), query.get('to')));
    }
    if (query.get('format') === 'ics') return text('text/calendar; charset=utf-8', icalendar(list));
    return json(200, { events: list });
  }

  // Contacts and events also take whole documents: parse reads one, import stores it.
  writeDocumentKind(kind, ask) {
    const isContacts = kind === 'contacts';
    const doc = isContacts ? ask.vcard : ask.ics;
    const items = documentItems(doc, isContacts ? 'VCARD' : 'VEVENT', isContacts ? 'FN' : 'SUMMARY');
    if (ask.action === 'parse') return json(200, { [kind]: items });
    if (ask.action !== 'import') return this.records(kind).write(ask);
    this.state.counters.groupwareImports += 1;
    const records = this.records(kind);
    const c = records.collection(ask.collection);
    if (!c) return refused(404, 'notFound');
    if (!c.writable) return refused(403, 'forbidden');
    const imported = [];
    const failed = [];
    items.forEach((item, index) => {
      const name = isContacts ? item.fn : item.summary;
      if (!name) {
        failed.push({ index, error: 'unreadable' });
        return;
      }
      const uid = crypto.randomUUID();
      const record = { ...item, uid, href: `${c.href}${uid}${records.extension}`, etag: '"1"' };
      if (isContacts) Object.assign(record, { emails: [], tels: [], hasPhoto: false });
      else record.start = '2026-01-01T00:00:00Z';
      records.list.push(record);
      imported.push({ index });
    });
    return json(200, { imported, failed });
  }

  photo(query) {
    const c = this.data.contacts.find((x) => x.href === query.get('href'));
    const format = this.state.modes.groupwarePhoto || (c && c.hasPhoto ? c.photo : '');
    const bytes = c && photo(format);
    if (!bytes) return refused(404, 'notFound');
    return { status: 200, type: `image/${format}`, body: bytes };
  }

  shares(query) {
    const shares = this.data.shares[query.get('collection')] || [];
    return json(200, { shares, principals: this.data.principals });
  }

  share(ask) {
    const c = this.data.collections.calendars.find((x) => x.href === ask.collection);
    if (!c) return refused(404, 'notFound');
    if (c.shared) return refused(403, 'forbidden');
    const g = ask.grantee || {};
    const list = (this.data.shares[c.href] || []).filter(
      (s) => !(s.grantee.kind === g.kind && s.grantee.name === g.name));
    if (ask.access) list.push({ grantee: { kind: g.kind, name: g.name }, access: ask.access });
    this.data.shares[c.href] = list;
    return json(200, { shares: list });
  }

  settings(reading, ask) {
    const settings = this.data.calendarSettings;
    if (!reading && ask.settings && typeof ask.settings.replyMail === 'boolean') {
      settings.replyMail = ask.settings.replyMail;
    }
    return json(200, { settings });
  }

  list(kind, query) {
    let items = this.data[kind];
    if (query.has('collection')) items = items.filter((x) => x.collection === query.get('collection'));
    return json(200, { [kind]: items });
  }

  board(reading, ask) {
    const board = this.data.board;
    if (!reading) {
      if (!ask.uid) return refused(400, 'badRequest');
      const place = board[ask.uid] || {};
      for (const k of ['x', 'y', 'w', 'h', 'z', 'pinned']) if (ask[k] !== undefined) place[k] = ask[k];
      board[ask.uid] = place;
    }
    return json(200, { board });
  }

  // The vault operations that need no sealed secret; reveal and otp, which seal for the
  // page's transport key, are not kept by this fake and are refused.
  vaultOp(ask, user) {
    const v = this.data.vault;
    const full = { read: true, update: true, create: true, delete: true };
    switch (ask.op) {
      case 'generate':
        return json(200, { phase: 'generated', password: crypto.randomBytes(12).toString('base64url') });
      case 'createFolder':
        v.folders.push({ id: crypto.randomUUID(), name: ask.folderName || '', parentId: ask.parentId || null, owner: user, permissions: full });
        return json(200, { phase: 'ok' });
      case 'create':
      case 'update': {
        const fields = { name: ask.name, url: ask.url, login: ask.login, notes: ask.notes, folderId: ask.folderId || null };
        let r = v.records.find((x) => x.id === ask.id);
        if (ask.op === 'update' && !r) return json(404, { phase: 'error', error: 'notFound' });
        if (!r) {
          r = { id: crypto.randomUUID(), owner: user, hasSecret: false, hasOtp: false, permissions: full };
          v.records.push(r);
        }
        Object.assign(r, fields);
        if (ask.secret) r.hasSecret = true;
        if (ask.otpSecret) r.hasOtp = true;
        return json(200, { phase: 'ok' });
      }
      case 'remove': {
        const i = v.records.findIndex((x) => x.id === ask.id);
        if (i < 0) return json(404, { phase: 'error', error: 'notFound' });
        v.records.splice(i, 1);
        return json(200, { phase: 'ok' });
      }
      default:
        return json(400, { phase: 'error', error: 'unsupported' });
    }
  }
}

function pad(answer, size) {
  if (!size || size <= answer.body.length) return answer;
  return { ...answer, body: Buffer.concat([answer.body, Buffer.alloc(size - answer.body.length, ' ')]) };
}

// Holds the answer back for ms; resolves false when the caller went away meanwhile.
function held(res, ms) {
  if (!ms) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      res.off('close', gone);
      resolve(true);
    }, ms);
    const gone = () => {
      clearTimeout(timer);
      resolve(false);
    };
    res.on('close', gone);
  });
}

function addGroupwareRoutes(ostrel) {
  const { state } = ostrel;
  const gw = new Groupware(state);
  for (const sub of PATHS) {
    ostrel.route(sub, '*', true, async (req, res, body, user) => {
      const { modes, counters } = state;
      counters.groupwareRequests += 1;
      const url = new URL(req.url, 'https://fake');
      let answer = modes.groupwareEcho
        ? json(200, { method: req.method, path: sub, query: url.search.slice(1), body: body.toString('utf8') })
        : gw.answer(req, sub, url.searchParams, body, user);
      answer = pad(answer, modes.groupwareSize[sub]);
      if (!(await held(res, modes.groupwareDelay[`${req.method} ${sub}`]))) {
        counters.groupwareAbandoned += 1;
        return;
      }
      res.writeHead(answer.status, { 'content-type': answer.type, 'content-length': answer.body.length });
      res.end(answer.body);
      counters.groupwareAnswered += 1;
    });
  }
}

module.exports = { addGroupwareRoutes };
