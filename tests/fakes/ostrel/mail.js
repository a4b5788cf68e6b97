'use strict';
// The mail composer: POST /api/mail/compose (signed in) takes a multipart form, records it in
// state.drafts for the tests (GET /drafts on the control interface) and answers as the `mail`
// mode says. The form is read strictly, as the client writes it: no preamble, CRLF lines,
// nothing after the closing boundary line; a form that breaks that is recorded with its
// error and answered 400.
const crypto = require('node:crypto');

const { sendJSON, sendText } = require('./http_util');

// Parts up to this size are recorded whole; larger ones by size and hash only.
const RECORDED_BYTES = 4096;
const OVERSIZE_ANSWER = 4 * 1024 * 1024 + 1;

function boundaryOf(contentType) {
  const m = /^multipart\/form-data;\s*boundary=(?:"([^"]*)"|([^;\s]+))/i.exec(contentType || '');
  return m ? m[1] ?? m[2] : '';
}

// A quoted Content-Disposition parameter, its backslash escapes undone; null when absent.
function dispositionParam(disposition, name) {
  const m = new RegExp(`;\\s*${name}="((?:[^"\\\\]|\\\\.)*)"`).exec(disposition || '');
  return m ? m[1].replace(/\\(.)/g, '$1') : null;
}

function recordPart(raw) {
  const end = raw.indexOf('\r\n\r\n');
  if (end < 0) throw new Error('part without the blank line after its headers');
  const headers = raw.subarray(0, end).toString('latin1').split('\r\n')
    .map((line) => {
      const colon = line.indexOf(':');
      if (colon <= 0) throw new Error(`malformed header line ${JSON.stringify(line)}`);
      return [line.slice(0, colon), line.slice(colon + 1).trim()];
    });
  const header = (name) => (headers.find(([k]) => k.toLowerCase() === name) || [])[1] ?? null;
  const bytes = raw.subarray(end + 4);
  const disposition = header('content-disposition');
  const part = {
    name: dispositionParam(disposition, 'name'),
    filename: dispositionParam(disposition, 'filename'),
    contentType: header('content-type'),
    headers,
    size: bytes.length,
    sha256: crypto.createHash('sha256').update(bytes).digest('hex'),
  };
  if (bytes.length <= RECORDED_BYTES) part.body = bytes.toString('utf8');
  return part;
}

function parseForm(contentType, body) {
  const boundary = boundaryOf(contentType);
  if (!boundary) throw new Error('not a multipart form');
  const open = Buffer.from(`--${boundary}\r\n`);
  const delimiter = Buffer.from(`\r\n--${boundary}`);
  const close = Buffer.from(`\r\n--${boundary}--\r\n`);
  if (body.equals(Buffer.from(`--${boundary}--\r\n`))) return [];
  if (!body.subarray(0, open.length).equals(open)) throw new Error('the form does not open with its boundary');
  if (!body.subarray(body.length - close.length).equals(close)) throw new Error('the form does not close');
  const parts = [];
  let at = open.length;
  const last = body.length - close.length;
  for (;;) {
    const next = body.indexOf(delimiter, at);
    parts.push(recordPart(body.subarray(at, next)));
    if (next === last) return parts;
    if (body[next + delimiter.length] !== 0x0d || body[next + delimiter.length + 1] !== 0x0a) {
      throw new Error('a boundary line with text after it');
    }
    at = next + delimiter.length + 2;
  }
}

function addMailRoutes(ostrel, state) {
  ostrel.route('/api/mail/compose', 'POST', true, (req, res, body, user) => {
    const draft = { user, contentType: req.headers['content-type'] || '' };
    state.drafts.push(draft);
    try {
      draft.parts = parseForm(draft.contentType, body);
    } catch (e) {
      draft.error = e.message;
      return sendJSON(res, 400, { ok: false, error: e.message });
    }
    const mode = state.modes.mail;
    if (mode.oversize) {
      const pad = 'x'.repeat(OVERSIZE_ANSWER - '{"ok":true,"pad":""}'.length);
      return sendText(res, mode.status, 'application/json', `{"ok":true,"pad":"${pad}"}`);
    }
    if (mode.body !== null) {
      const text = typeof mode.body === 'string' ? mode.body : JSON.stringify(mode.body);
      return sendText(res, mode.status, 'application/json', text);
    }
    return sendJSON(res, mode.status, { ok: true, draftId: `draft-${state.drafts.length}` });
  });
}

module.exports = { addMailRoutes };
