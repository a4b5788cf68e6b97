'use strict';
// Small helpers shared by the fake's handlers: bodies, forms, cookies, JSON answers.
const crypto = require('node:crypto');

const BODY_LIMIT = 64 * 1024 * 1024;

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > BODY_LIMIT) {
        reject(new Error('body too large'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function parseForm(buf) {
  return Object.fromEntries(new URLSearchParams(buf.toString('utf8')));
}

function parseJSON(buf) {
  try {
    const v = JSON.parse(buf.toString('utf8'));
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

function cookies(req) {
  const out = {};
  const raw = [].concat(req.headers.cookie || []).join('; ');
  for (const part of raw.split(';')) {
    const i = part.indexOf('=');
    if (i > 0) out[part.slice(0, i).trim()] = part.slice(i + 1).trim();
  }
  return out;
}

function sendJSON(res, status, value, headers = {}) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': body.length,
    ...headers,
  });
  res.end(body);
}

function sendText(res, status, type, text, headers = {}) {
  const body = Buffer.from(text);
  res.writeHead(status, { 'content-type': type, 'content-length': body.length, ...headers });
  res.end(body);
}

function randomWord(bytes = 24) {
  return crypto.randomBytes(bytes).toString('base64url');
}

function s256(text) {
  return crypto.createHash('sha256').update(text).digest('base64url');
}

module.exports = { readBody, parseForm, parseJSON, cookies, sendJSON, sendText, randomWord, s256 };
