'use strict';
// The Ostrel server's file interface, the four paths the client's files relay reaches: read
// (a share list, a folder listing or a file), op (mkdir, write, rename, delete), download
// and upload. All need a session. The shares live in memory until the fake is reset; every
// change raises the entry's version and sets its mtime. Preconditions (ifVersion, ifMtime,
// ifSize, ifAbsent) that fail are answered 412 {"current": entry or null}.
//
// Large bodies are never held: the share "generated" holds, at the path "/<N>", a file of N
// bytes made on the fly (byte i is i % 251); an upload is counted and hashed as it arrives,
// and only the bytes of one up to KEEP_LIMIT are kept for a later read or download. The
// download's type and disposition come from the file, unless the `files` mode says otherwise.
// Answer shapes are in tests/fakes/README.md.
const crypto = require('node:crypto');
const path = require('node:path');
const { parseJSON, sendJSON } = require('./http_util');
const { writePattern } = require('./pattern');

const KEEP_LIMIT = 1024 * 1024;
const GENERATED = 'generated';

const TYPES = {
  '.txt': 'text/plain; charset=utf-8',
  '.html': 'text/html; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.pdf': 'application/pdf',
  '.json': 'application/json',
};

function typeOf(name) {
  return TYPES[path.extname(name).toLowerCase()] || 'application/octet-stream';
}

function fileEntry(text, mtime, type = '') {
  const data = Buffer.from(text);
  return {
    type: 'file', data, size: data.length, version: 1, mtime,
    sha256: crypto.createHash('sha256').update(data).digest('hex'), contentType: type,
  };
}

function seedShares() {
  const t = Date.parse('2026-01-05T09:00:00Z');
  const dir = () => ({ type: 'dir', version: 1, mtime: t });
  const home = new Map([
    ['/', dir()],
    ['/docs', dir()],
    ['/docs/report.txt', fileEntry('Quarterly report\n', t)],
    ['/docs/page.html', fileEntry('<!doctype html><script>fetch("/api/status")</script>\n', t)],
    ['/docs/logo.svg', fileEntry(
      '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>\n', t)],
    ['/docs/Résumé €.txt', fileEntry('curriculum\n', t)],
    ['/notes.txt', fileEntry('first note\n', t)],
  ]);
  const team = new Map([['/', dir()], ['/plan.txt', fileEntry('team plan\n', t)]]);
  return {
    home: { writable: true, tree: home },
    team: { writable: false, tree: team },
  };
}

function joinPath(dir, name) {
  const base = dir && dir !== '/' ? dir.replace(/\/+$/, '') : '';
  return `${base}/${name}`;
}

function parentOf(p) {
  const i = p.lastIndexOf('/');
  return i <= 0 ? '/' : p.slice(0, i);
}

function publicEntry(share, p, e) {
  const out = { share, path: p, name: p === '/' ? '' : p.slice(p.lastIndexOf('/') + 1), type: e.type,
    version: e.version, mtime: e.mtime };
  if (e.type === 'file') Object.assign(out, { size: e.size, sha256: e.sha256 });
  return out;
}

// The disposition a download gets by default: the name as a quoted ASCII fallback and, for
// other names, in RFC 5987 form.
function defaultDisposition(name) {
  const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
  if (ascii === name) return `attachment; filename="${name}"`;
  return `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`;
}

class Files {
  constructor(state) {
    this.state = state;
  }

  get shares() {
    if (!this.state.files) this.state.files = seedShares();
    return this.state.files;
  }

  // The request's share and path, or an error answer already sent.
  locate(res, q) {
    const name = q.get('share') || 'home';
    const share = this.shares[name];
    if (!share) {
      sendJSON(res, 404, { error: 'noShare' });
      return null;
    }
    const p = q.get('path') || '/';
    if (!p.startsWith('/') || p.split('/').some((s) => s === '..')) {
      sendJSON(res, 400, { error: 'badPath' });
      return null;
    }
    return { name, share, path: p.length > 1 ? p.replace(/\/+$/, '') : p };
  }

  // Whether the preconditions of q hold for entry (undefined when absent); if not, the
  // answer is sent.
  preconditions(res, q, shareName, p, entry) {
    const current = entry ? publicEntry(shareName, p, entry) : null;
    const fail = () => {
      this.state.counters.filePreconditionFailures += 1;
      sendJSON(res, 412, { current });
      return false;
    };
    if (q.has('ifAbsent') && entry) return fail();
    for (const [key, field] of [['ifVersion', 'version'], ['ifMtime', 'mtime'], ['ifSize', 'size']]) {
      if (!q.has(key)) continue;
      if (!entry || String(entry[field]) !== q.get(key)) return fail();
    }
    return true;
  }

  read(req, res) {
    this.state.counters.fileReads += 1;
    const q = new URL(req.url, 'https://fake').searchParams;
    if (!q.has('share') && !q.has('path')) {
      const shares = Object.entries(this.shares).map(([name, s]) => ({ name, writable: s.writable }));
      shares.push({ name: GENERATED, writable: false });
      return sendJSON(res, 200, { shares });
    }
    if (q.get('share') === GENERATED) return sendJSON(res, 200, this.generatedEntry(q.get('path')));
    const at = this.locate(res, q);
    if (!at) return undefined;
    const entry = at.share.tree.get(at.path);
    if (!entry) return sendJSON(res, 404, { error: 'notFound' });
    const out = publicEntry(at.name, at.path, entry);
    if (entry.type === 'dir') {
      const prefix = at.path === '/' ? '/' : `${at.path}/`;
      out.entries = [...at.share.tree.entries()]
        .filter(([p]) => p !== at.path && p.startsWith(prefix) && !p.slice(prefix.length).includes('/'))
        .map(([p, e]) => publicEntry(at.name, p, e))
        .sort((a, b) => a.name.localeCompare(b.name));
    } else if (entry.data) {
      out.content = entry.data.toString('utf8');
    }
    return sendJSON(res, 200, out);
  }

  generatedEntry(p) {
    return { share: GENERATED, path: p, type: 'file', size: Number(String(p).slice(1)) || 0 };
  }

  op(req, res, body) {
    this.state.counters.fileOps += 1;
    const q = new URL(req.url, 'https://fake').searchParams;
    const at = this.locate(res, q);
    if (!at) return undefined;
    if (!at.share.writable) return sendJSON(res, 403, { error: 'readOnly' });
    const { tree } = at.share;
    const now = Date.now();
    const kind = q.get('op');
    const name = q.get('name') || '';
    if ((kind === 'mkdir' || kind === 'rename') && (!name || name.includes('/'))) {
      return sendJSON(res, 400, { error: 'badName' });
    }
    const target = kind === 'mkdir' ? joinPath(at.path, name) : at.path;
    const entry = tree.get(target);
    if (!this.preconditions(res, q, at.name, target, entry)) return undefined;
    const touchParent = (p) => {
      const parent = tree.get(parentOf(p));
      if (!parent || parent.type !== 'dir') return false;
      parent.version += 1;
      parent.mtime = now;
      return true;
    };
    switch (kind) {
      case 'mkdir': {
        if (entry) return sendJSON(res, 409, { error: 'exists' });
        if (!touchParent(target)) return sendJSON(res, 404, { error: 'notFound' });
        tree.set(target, { type: 'dir', version: 1, mtime: now });
        break;
      }
      case 'write': {
        if (entry && entry.type !== 'file') return sendJSON(res, 409, { error: 'notAFile' });
        const content = parseJSON(body).content;
        if (typeof content !== 'string') return sendJSON(res, 400, { error: 'noContent' });
        if (!entry && !touchParent(target)) return sendJSON(res, 404, { error: 'notFound' });
        const next = fileEntry(content, now);
        next.version = entry ? entry.version + 1 : 1;
        tree.set(target, next);
        break;
      }
      case 'rename': {
        if (!entry || target === '/') return sendJSON(res, 404, { error: 'notFound' });
        const to = joinPath(parentOf(target), name);
        if (tree.has(to)) return sendJSON(res, 409, { error: 'exists' });
        for (const [p, e] of [...tree.entries()]) {
          if (p !== target && !p.startsWith(`${target}/`)) continue;
          tree.delete(p);
          tree.set(to + p.slice(target.length), e);
        }
        const moved = tree.get(to);
        moved.version += 1;
        moved.mtime = now;
        touchParent(to);
        return sendJSON(res, 200, { ok: true, entry: publicEntry(at.name, to, moved) });
      }
      case 'delete': {
        if (!entry || target === '/') return sendJSON(res, 404, { error: 'notFound' });
        for (const p of [...tree.keys()]) if (p === target || p.startsWith(`${target}/`)) tree.delete(p);
        touchParent(target);
        return sendJSON(res, 200, { ok: true });
      }
      default:
        return sendJSON(res, 400, { error: 'unknownOp' });
    }
    return sendJSON(res, 200, { ok: true, entry: publicEntry(at.name, target, tree.get(target)) });
  }

  download(req, res) {
    this.state.counters.downloads += 1;
    const q = new URL(req.url, 'https://fake').searchParams;
    const mode = this.state.modes.files;
    const send = (size, type, name, write) => {
      const headers = { 'content-type': mode.contentType || type, 'content-length': size };
      const disposition = mode.disposition ?? defaultDisposition(name);
      if (disposition) headers['content-disposition'] = disposition;
      res.writeHead(200, headers);
      write();
    };
    if (q.get('share') === GENERATED) {
      const size = Number(String(q.get('path')).slice(1));
      if (!Number.isSafeInteger(size) || size < 0) return sendJSON(res, 404, { error: 'notFound' });
      return send(size, 'application/octet-stream', `${size}.bin`,
        () => writePattern(res, size, (n) => { this.state.counters.downloadedBytes += n; }));
    }
    const at = this.locate(res, q);
    if (!at) return undefined;
    const entry = at.share.tree.get(at.path);
    if (!entry || entry.type !== 'file') return sendJSON(res, 404, { error: 'notFound' });
    if (!entry.data) return sendJSON(res, 409, { error: 'contentNotKept' });
    const name = at.path.slice(at.path.lastIndexOf('/') + 1);
    return send(entry.size, entry.contentType || typeOf(name), name, () => res.end(entry.data));
  }

  upload(req, res) {
    this.state.counters.uploads += 1;
    const q = new URL(req.url, 'https://fake').searchParams;
    const at = this.locate(res, q);
    const refuse = (status, value) => {
      req.resume();
      return sendJSON(res, status, value);
    };
    if (!at) return req.resume();
    if (!at.share.writable) return refuse(403, { error: 'readOnly' });
    const name = q.get('name') || '';
    if (!name || name.includes('/')) return refuse(400, { error: 'badName' });
    const target = joinPath(at.path, name);
    const entry = at.share.tree.get(target);
    const parent = at.share.tree.get(at.path);
    if (!parent || parent.type !== 'dir') return refuse(404, { error: 'notFound' });
    if (entry && entry.type !== 'file') return refuse(409, { error: 'notAFile' });
    if (!this.preconditions(res, q, at.name, target, entry)) return req.resume();

    const hash = crypto.createHash('sha256');
    const kept = [];
    let size = 0;
    req.on('data', (piece) => {
      size += piece.length;
      this.state.counters.uploadedBytes += piece.length;
      hash.update(piece);
      if (size <= KEEP_LIMIT) kept.push(piece);
      else kept.length = 0;
    });
    req.on('error', () => {});
    req.on('end', () => {
      const now = Date.now();
      const next = {
        type: 'file', data: size <= KEEP_LIMIT ? Buffer.concat(kept) : null, size,
        version: entry ? entry.version + 1 : 1, mtime: now, sha256: hash.digest('hex'),
        contentType: '',
      };
      at.share.tree.set(target, next);
      parent.version += 1;
      parent.mtime = now;
      sendJSON(res, 200, { ok: true, entry: publicEntry(at.name, target, next) });
    });
    return undefined;
  }
}

function addFilesRoutes(ostrel, state) {
  const files = new Files(state);
  ostrel.route('/api/files/read', 'GET', true, (q, r) => files.read(q, r));
  ostrel.route('/api/files/op', 'POST', true, (q, r, b) => files.op(q, r, b));
  ostrel.route('/api/files/download', 'GET', true, (q, r) => files.download(q, r));
  ostrel.route('/api/files/upload', 'POST', true, (q, r) => files.upload(q, r), { stream: true });
}

module.exports = { addFilesRoutes };
