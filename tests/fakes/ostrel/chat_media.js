'use strict';
// The chat server's media: upload (POST "/_matrix/media/v3/upload", the body read as a
// stream, counted and hashed, its bytes kept up to KEEP_LIMIT, its content type kept as
// sent), and the authenticated download and thumbnail ("/_matrix/client/v1/media/…").
//
// A download answers the stored bytes with the uploader's content type (unless the
// `chat.mediaContentType` mode names another), its length, and a disposition: inline for
// types a browser shows harmlessly, attachment otherwise, as the client-server API asks.
// Generated media (made by the control interface) are N bytes of the shared pattern, made
// as they are sent. A thumbnail of a raster picture is a PNG of one colour, scaled to fit
// width × height (method "scale") or filling it ("crop"), never larger than the original when
// its size can be read; other media have no thumbnail (404).
const crypto = require('node:crypto');
const zlib = require('node:zlib');
const { matrixError, SERVER_NAME } = require('./chat_store');
const { writePattern } = require('./pattern');
const { randomWord } = require('./http_util');

const KEEP_LIMIT = 64 * 1024 * 1024;
const INLINE_TYPES = new Set(['text/plain', 'text/csv', 'application/json', 'application/ld+json',
  'image/jpeg', 'image/gif', 'image/png', 'image/apng', 'image/webp', 'image/avif',
  'video/mp4', 'video/webm', 'video/ogg', 'video/quicktime', 'audio/mp4', 'audio/webm',
  'audio/aac', 'audio/mpeg', 'audio/ogg', 'audio/wave', 'audio/wav', 'audio/x-wav', 'audio/x-pn-wav',
  'audio/flac', 'audio/x-flac']);
const RASTER_TYPES = new Set(['image/jpeg', 'image/png', 'image/gif', 'image/webp', 'image/bmp', 'image/apng']);
const CSP = "sandbox; default-src 'none'; script-src 'none'; plugin-types application/pdf; "
  + "style-src 'unsafe-inline'; media-src 'self'; object-src 'self';";

function baseType(type) {
  return String(type).split(';')[0].trim().toLowerCase();
}

// Stores a medium and answers its mxc address.
function addMedia(store, medium) {
  const id = randomWord(18).replace(/[^A-Za-z0-9]/g, 'x');
  store.media.set(id, { created: Date.now(), ...medium });
  return `mxc://${SERVER_NAME}/${id}`;
}

function keptMedium(contentType, filename, data, uploader) {
  return {
    contentType, filename, data, size: data.length, uploader,
    sha256: crypto.createHash('sha256').update(data).digest('hex'),
  };
}

function upload(ctx) {
  const { req, state, store } = ctx;
  const contentType = String(req.headers['content-type'] || '').trim() || 'application/octet-stream';
  const filename = ctx.query.get('filename') || '';
  const limit = state.modes.chat.uploadLimit;
  const declared = Number(req.headers['content-length']);
  if (Number.isFinite(declared) && declared > limit) throw matrixError(413, 'M_TOO_LARGE', 'Upload request body is too large');
  state.counters.chatUploads += 1;
  const hash = crypto.createHash('sha256');
  const kept = [];
  let size = 0;
  return new Promise((resolve) => {
    req.on('data', (piece) => {
      size += piece.length;
      state.counters.chatUploadedBytes += piece.length;
      hash.update(piece);
      if (size <= KEEP_LIMIT) kept.push(piece);
      else kept.length = 0;
    });
    req.on('error', () => resolve());
    req.on('end', () => {
      if (size > limit) {
        ctx.send(413, { errcode: 'M_TOO_LARGE', error: 'Upload request body is too large' });
        return resolve();
      }
      const uri = addMedia(store, {
        contentType, filename, size, uploader: ctx.user, sha256: hash.digest('hex'),
        data: size <= KEEP_LIMIT ? Buffer.concat(kept) : null,
      });
      ctx.send(200, { content_uri: uri });
      return resolve();
    });
  });
}

function medium(ctx) {
  const { server, media: id } = ctx.params;
  const m = server === SERVER_NAME && ctx.store.media.get(id);
  if (!m) throw matrixError(404, 'M_NOT_FOUND', 'Not found');
  return m;
}

function disposition(type, name) {
  const kind = INLINE_TYPES.has(baseType(type)) ? 'inline' : 'attachment';
  if (!name) return kind;
  const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
  if (ascii === name) return `${kind}; filename="${name}"`;
  return `${kind}; filename*=utf-8''${encodeURIComponent(name)}`;
}

function mediaHeaders(type, size, name) {
  return {
    'content-type': type, 'content-length': size, 'content-disposition': disposition(type, name),
    'content-security-policy': CSP, 'cross-origin-resource-policy': 'cross-origin',
    'cache-control': 'public,max-age=86400,s-maxage=86400',
  };
}

function download(ctx) {
  const m = medium(ctx);
  const { state, res } = ctx;
  state.counters.chatDownloads += 1;
  const type = state.modes.chat.mediaContentType || m.contentType;
  const name = ctx.params.filename || m.filename;
  const counted = (n) => { state.counters.chatDownloadedBytes += n; };
  if (m.generated) {
    res.writeHead(200, mediaHeaders(type, m.size, name));
    return writePattern(res, m.size, counted);
  }
  if (!m.data) throw matrixError(404, 'M_NOT_FOUND', `This server keeps no content of uploads over ${KEEP_LIMIT} bytes`);
  res.writeHead(200, mediaHeaders(type, m.size, name));
  counted(m.size);
  return res.end(m.data);
}

// The pixel size of a PNG, GIF or JPEG, or null.
function pictureSize(data) {
  if (!data || data.length < 24) return null;
  if (data.readUInt32BE(0) === 0x89504e47) return { w: data.readUInt32BE(16), h: data.readUInt32BE(20) };
  if (data.toString('latin1', 0, 3) === 'GIF') return { w: data.readUInt16LE(6), h: data.readUInt16LE(8) };
  for (let i = 2; data[0] === 0xff && data[1] === 0xd8 && i + 9 < data.length;) {
    if (data[i] !== 0xff) return null;
    const marker = data[i + 1];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { w: data.readUInt16BE(i + 7), h: data.readUInt16BE(i + 5) };
    }
    i += 2 + data.readUInt16BE(i + 2);
  }
  return null;
}

function positiveInt(query, key) {
  const v = query.get(key);
  if (v === null) throw matrixError(400, 'M_MISSING_PARAM', `Missing integer query parameter '${key}'`);
  if (!/^\d+$/.test(v) || Number(v) < 1) throw matrixError(400, 'M_INVALID_PARAM', `Query parameter '${key}' must be a positive integer`);
  return Math.min(Number(v), 2000);
}

// The thumbnail's size: within width × height keeping the original's shape ("scale"), or
// exactly width × height ("crop"); never larger than the original.
function thumbnailSize(original, width, height, method) {
  const o = original || { w: width, h: height };
  if (method === 'crop') return { w: Math.min(width, o.w), h: Math.min(height, o.h) };
  const f = Math.min(1, width / o.w, height / o.h);
  return { w: Math.max(1, Math.round(o.w * f)), h: Math.max(1, Math.round(o.h * f)) };
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A PNG of w × h pixels of one colour.
function solidPNG(w, h, [r, g, b]) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + 3 * w);
  for (let x = 0; x < w; x += 1) row.set([r, g, b], 1 + 3 * x);
  const raw = Buffer.concat(Array(h).fill(row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr), pngChunk('IDAT', zlib.deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0))]);
}

function thumbnail(ctx) {
  const m = medium(ctx);
  const width = positiveInt(ctx.query, 'width');
  const height = positiveInt(ctx.query, 'height');
  const method = ctx.query.get('method') || 'scale';
  if (method !== 'scale' && method !== 'crop') throw matrixError(400, 'M_INVALID_PARAM', 'method must be "scale" or "crop"');
  if (!RASTER_TYPES.has(baseType(m.contentType))) throw matrixError(404, 'M_NOT_FOUND', 'No thumbnail for this media');
  ctx.state.counters.chatThumbnails += 1;
  const size = thumbnailSize(pictureSize(m.data), width, height, method);
  const colour = crypto.createHash('sha256').update(m.sha256 || '').digest().subarray(0, 3);
  const png = solidPNG(size.w, size.h, [...colour]);
  const type = ctx.state.modes.chat.mediaContentType || 'image/png';
  ctx.res.writeHead(200, mediaHeaders(type, png.length, ''));
  return ctx.res.end(png);
}

module.exports = { upload, download, thumbnail, addMedia, keptMedium, solidPNG };
