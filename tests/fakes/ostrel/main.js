'use strict';
// The fake Ostrel server for tests. Usage: node main.js [--base /nuvro] [--dir FOLDER]
// It makes its certificates, listens on 127.0.0.1 only (the Ostrel HTTPS listener with
// HTTP/2 and HTTP/1.1, the PBX's TLS listener, the plain-HTTP control listener, each on a
// port the system picks), prints one JSON line {"ostrel","pbx","control","base","ca","dir"}
// on standard output, and runs until its standard input closes or it gets SIGTERM/SIGINT.
const fs = require('node:fs');
const http = require('node:http');
const http2 = require('node:http2');
const os = require('node:os');
const path = require('node:path');

const { makeCertificates } = require('./certs');
const { State } = require('./state');
const { Ostrel } = require('./ostrel');
const { addGroupwareRoutes } = require('./groupware');
const { addMailRoutes } = require('./mail');
const { addFilesRoutes } = require('./files');
const { seedChat } = require('./chat_store');
const { addChatConfigRoutes } = require('./chat_config');
const { addChatServerRoutes } = require('./chat_server');
const { chatControlActions } = require('./chat_control');
const { AUTHORIZE_PATH, handleAuthorize } = require('./idp');
const { startPBX } = require('./pbx');
const { controlHandler } = require('./control');
const { sendJSON } = require('./http_util');

const LOG_BODY_LIMIT = 4096;
const UPLOAD_WINDOW = 8 * 1024 * 1024;

function parseArgs(argv) {
  const args = { base: '/nuvro', dir: '' };
  for (let i = 0; i < argv.length; i += 2) {
    if (argv[i] === '--base') args.base = argv[i + 1];
    else if (argv[i] === '--dir') args.dir = argv[i + 1];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  return args;
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

// Keeps the open sockets of a listener, so that a change of certificate can end them and
// force the next request into a new handshake.
function trackSockets(server, event) {
  const sockets = new Set();
  server.on(event, (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  return () => {
    for (const s of sockets) s.destroy();
  };
}

function logRequest(state, req, body) {
  const headers = { ...req.headers };
  for (const k of Object.keys(headers)) if (k.startsWith(':')) delete headers[k];
  state.log.push({
    method: req.method,
    url: req.url,
    httpVersion: req.httpVersion,
    authority: req.headers[':authority'] || req.headers.host || '',
    headers,
    body: body.subarray(0, LOG_BODY_LIMIT).toString('utf8'),
  });
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const ownDir = !args.dir;
  const dir = args.dir || fs.mkdtempSync(path.join(os.tmpdir(), 'ostrel-fake-'));
  const { ca, certs } = makeCertificates(dir);
  const state = new State();
  const secureOptions = () => ({ ...certs[state.modes.cert], minVersion: 'TLSv1.2' });

  let ostrelPort = 0;
  const issuer = () => `https://127.0.0.1:${ostrelPort}/idp`;
  const authorizeURL = () => `https://127.0.0.1:${ostrelPort}${AUTHORIZE_PATH}?prompt=login`;
  const ostrel = new Ostrel(state, args.base, authorizeURL, (req, body) => logRequest(state, req, body));
  addGroupwareRoutes(ostrel);
  addMailRoutes(ostrel, state);
  addFilesRoutes(ostrel, state);
  const chat = () => {
    state.chat ??= seedChat();
    return state.chat;
  };
  addChatConfigRoutes(ostrel, state, chat);
  addChatServerRoutes(ostrel, state, chat);

  // Flow-control windows as large as a production server's, so that large uploads measure
  // the client rather than this fake's window updates.
  const windows = { settings: { initialWindowSize: UPLOAD_WINDOW } };
  const https = http2.createSecureServer({ ...secureOptions(), ...windows, allowHTTP1: true }, async (req, res) => {
    state.counters.requests += 1;
    const url = new URL(req.url, 'https://fake');
    try {
      if (url.pathname === AUTHORIZE_PATH) return handleAuthorize(state, issuer(), req, res, url);
      return await ostrel.handle(req, res, url.pathname);
    } catch (e) {
      if (!res.headersSent) sendJSON(res, 500, { error: String(e.message || e) });
      return undefined;
    }
  });
  const countHandshake = (counter) => (socket) => {
    state.counters[counter] += 1;
    if (socket.isSessionReused()) state.counters.resumedHandshakes += 1;
  };
  https.on('session', (session) => session.on('connect', () => session.setLocalWindowSize(UPLOAD_WINDOW)));
  https.on('secureConnection', countHandshake('handshakes'));
  https.on('tlsClientError', () => {});
  https.on('sessionError', () => {});
  const endHTTPS = trackSockets(https, 'secureConnection');
  ostrelPort = await listen(https);

  const pbx = await new Promise((resolve) => startPBX(secureOptions, resolve));
  pbx.on('secureConnection', countHandshake('pbxHandshakes'));
  const endPBX = trackSockets(pbx, 'secureConnection');

  let servedCert = state.modes.cert;
  const onModesChanged = () => {
    if (state.modes.cert === servedCert) return;
    if (!certs[state.modes.cert]) state.modes.cert = servedCert;
    servedCert = state.modes.cert;
    https.setSecureContext(secureOptions());
    pbx.setSecureContext(secureOptions());
    disconnect();
  };
  const disconnect = () => {
    endHTTPS();
    endPBX();
  };
  const control = http.createServer(
    controlHandler(state, onModesChanged, disconnect, chatControlActions(state, chat)));
  const controlPort = await listen(control);

  const stop = () => {
    if (ownDir) fs.rmSync(dir, { recursive: true, force: true });
    process.exit(0);
  };
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.resume();
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);

  process.stdout.write(`${JSON.stringify({
    ostrel: ostrelPort, pbx: pbx.address().port, control: controlPort, base: args.base, ca, dir,
  })}\n`);
}

main().catch((e) => {
  process.stderr.write(`ostrel fake: ${e.stack || e}\n`);
  process.exit(1);
});
