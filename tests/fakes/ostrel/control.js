'use strict';
// The control interface that tests drive over plain HTTP on a loopback port of its own:
//   GET  /state        modes, counters, open sessions and issued refresh tokens
//   POST /modes        merge a JSON object into the modes (see state.js for each mode)
//   POST /reset        everything back to the defaults (sessions, tokens, log, counters)
//   POST /expire       forget every session, so that every cookie is stale
//   POST /revoke       forget every refresh token
//   POST /disconnect   end every open connection, so that the next request makes a handshake
//   GET  /log          the request log of the Ostrel listener; DELETE /log empties it
//   GET  /drafts       the forms the mail composer received, part by part (mail.js)
//   …/chat/…           the chat server's own calls (chat_control.js)
const { readBody, parseJSON, sendJSON } = require('./http_util');

// onModesChanged(): after the modes changed; disconnect(): ends the open connections;
// more: the services' own control calls, "METHOD /path" → (body, url) → answer. An action
// that throws is answered with the error's status (400 by default) and its message.
function controlHandler(state, onModesChanged, disconnect, more = {}) {
  const actions = {
    ...more,
    'GET /state': () => state.snapshot(),
    'POST /modes': (body) => {
      state.setModes(parseJSON(body));
      onModesChanged();
      return state.snapshot();
    },
    'POST /reset': () => {
      state.reset();
      onModesChanged();
      return state.snapshot();
    },
    'POST /expire': () => {
      state.sessions.clear();
      return state.snapshot();
    },
    'POST /revoke': () => {
      state.refreshTokens.clear();
      return state.snapshot();
    },
    'POST /disconnect': () => {
      disconnect();
      return state.snapshot();
    },
    'GET /log': () => state.log,
    'GET /drafts': () => state.drafts,
    'DELETE /log': () => {
      state.log = [];
      return state.log;
    },
  };
  return async (req, res) => {
    const url = new URL(req.url, 'http://control');
    const action = actions[`${req.method} ${url.pathname}`];
    if (!action) return sendJSON(res, 404, { error: 'unknown control' });
    const body = await readBody(req);
    try {
      return sendJSON(res, 200, action(body, url));
    } catch (e) {
      return sendJSON(res, e.status || 400, { error: String(e.message || e) });
    }
  };
}

module.exports = { controlHandler };
