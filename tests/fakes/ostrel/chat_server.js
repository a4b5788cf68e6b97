'use strict';
// The chat server behind the Ostrel server, under "<base>/chat/_matrix/…": the Matrix
// client-server calls that the client's relay lets through (and the few room calls a
// colleague's client would make: invite, members, receipt), reached with the Ostrel session
// cookie and "Authorization: Bearer <the user's current chat token>". A stale or missing
// token is answered 401 M_UNKNOWN_TOKEN. Each request that the Ostrel session lets in is
// logged first, its target exactly as it arrived (escapes unchanged). Only uploads read their
// body as a stream; the Ostrel request log holds the others' bodies too.
//
// Paths are matched on the target as received: each segment is percent-decoded once and
// compared with the endpoint's template, where "{name}" takes any one segment. A known path
// with another method is answered 405, an unknown one 404, both M_UNRECOGNIZED.
const { sendJSON } = require('./http_util');
const { matrixError } = require('./chat_store');
const { chatUserOf } = require('./chat_config');
const { Sync } = require('./chat_sync');
const rooms = require('./chat_rooms');
const { search } = require('./chat_search');
const { setPusher } = require('./chat_pushers');
const media = require('./chat_media');

const PREFIX = '/chat/';
const LOG_BODY_LIMIT = 4096;

// [method, template, handler, how]: `json` handlers answer a value sent with 200; `self`
// handlers send their own answer; `stream` handlers also read the request body themselves.
function endpoints(sync) {
  return [
    ['GET', '_matrix/client/v3/sync', (ctx) => sync.handle(ctx.store, ctx.req, ctx.res, ctx.user, ctx.query, ctx.send), 'self'],
    ['POST', '_matrix/client/v3/createRoom', rooms.createRoom, 'json'],
    ['POST', '_matrix/client/v3/join/{room}', rooms.join, 'json'],
    ['POST', '_matrix/client/v3/rooms/{room}/invite', rooms.invite, 'json'],
    ['GET', '_matrix/client/v3/rooms/{room}/members', rooms.members, 'json'],
    ['GET', '_matrix/client/v3/rooms/{room}/joined_members', rooms.joinedMembers, 'json'],
    ['POST', '_matrix/client/v3/rooms/{room}/receipt/{receiptType}/{event}', rooms.receipt, 'json'],
    ['PUT', '_matrix/client/v3/rooms/{room}/send/{type}/{txn}', rooms.send, 'json'],
    ['POST', '_matrix/client/v3/rooms/{room}/read_markers', rooms.readMarkers, 'json'],
    ['POST', '_matrix/client/v3/rooms/{room}/leave', rooms.leave, 'json'],
    ['POST', '_matrix/client/v3/rooms/{room}/forget', rooms.forget, 'json'],
    ['GET', '_matrix/client/v3/rooms/{room}/messages', rooms.messages, 'json'],
    ['PUT', '_matrix/client/v3/rooms/{room}/redact/{event}/{txn}', rooms.redact, 'json'],
    ['GET', '_matrix/client/v3/rooms/{room}/event/{event}', rooms.event, 'json'],
    ['GET', '_matrix/client/v1/media/download/{server}/{media}', media.download, 'self'],
    ['GET', '_matrix/client/v1/media/download/{server}/{media}/{filename}', media.download, 'self'],
    ['GET', '_matrix/client/v1/media/thumbnail/{server}/{media}', media.thumbnail, 'self'],
    ['POST', '_matrix/media/v3/upload', media.upload, 'stream'],
    ['POST', '_matrix/client/v3/search', search, 'json'],
    ['POST', '_matrix/client/v3/pushers/set', setPusher, 'json'],
  ].map(([method, template, handler, how]) => ({ method, segments: template.split('/'), handler, how }));
}

// The decoded placeholders when the segments fit the template, else null.
function matchTemplate(templateSegments, rawSegments) {
  if (templateSegments.length !== rawSegments.length) return null;
  const params = {};
  for (let i = 0; i < rawSegments.length; i += 1) {
    const want = templateSegments[i];
    let got;
    try {
      got = decodeURIComponent(rawSegments[i]);
    } catch {
      return null;
    }
    if (want.startsWith('{')) {
      if (!got) return null;
      params[want.slice(1, -1)] = got;
    } else if (got !== want) {
      return null;
    }
  }
  return params;
}

function bearer(req) {
  const m = /^Bearer (.+)$/.exec(req.headers.authorization || '');
  return m ? m[1] : '';
}

class ChatServer {
  // chat(): the ChatStore.
  constructor(state, chat) {
    this.state = state;
    this.chat = chat;
    this.endpoints = endpoints(new Sync(chat));
  }

  logPath(req, body) {
    this.state.chatPaths.push({
      method: req.method,
      target: req.url,
      token: bearer(req),
      contentType: req.headers['content-type'] || '',
      body: body.subarray(0, LOG_BODY_LIMIT).toString('utf8'),
    });
  }

  // The endpoint and its placeholders for the raw target after "<base>/chat/", or the error.
  find(method, rawPath) {
    const raw = rawPath.split('/');
    let pathKnown = false;
    for (const e of this.endpoints) {
      const params = matchTemplate(e.segments, raw);
      if (!params) continue;
      if (e.method === method) return { endpoint: e, params };
      pathKnown = true;
    }
    if (pathKnown) throw matrixError(405, 'M_UNRECOGNIZED', 'Unrecognized request');
    throw matrixError(404, 'M_UNRECOGNIZED', 'Unrecognized request');
  }

  // Whether the request to the raw target reads its body itself (an upload).
  streams(rawTarget, method) {
    try {
      return this.find(method, rawTarget.split('?')[0]).endpoint.how === 'stream';
    } catch {
      return false;
    }
  }

  // body: the request's body, or empty for a streamed one (which the handler reads).
  async handle(req, res, body, user, rawTarget) {
    const send = (status, value) => {
      if (!res.destroyed && !res.headersSent) sendJSON(res, status, value);
    };
    const fail = (e) => {
      if (!e.errcode) throw e;
      if (e.errcode === 'M_UNKNOWN_TOKEN') this.state.counters.chatUnknownTokens += 1;
      const answer = { errcode: e.errcode, error: e.message };
      if (e.errcode === 'M_UNKNOWN_TOKEN') answer.soft_logout = false;
      send(e.status, answer);
    };
    const [rawPath, rawQuery = ''] = rawTarget.split(/\?(.*)/s);
    this.logPath(req, body);
    let found;
    try {
      found = this.find(req.method, rawPath);
    } catch (e) {
      return fail(e);
    }
    const { endpoint, params } = found;
    const store = this.chat();
    const me = chatUserOf(user);
    const account = store.accounts.get(me);
    const given = bearer(req);
    if (!given || !account || account.token !== given) {
      if (endpoint.how === 'stream') req.resume();
      return fail(matrixError(401, 'M_UNKNOWN_TOKEN', 'Unrecognised access token.'));
    }
    const ctx = {
      store, user: me, params, query: new URLSearchParams(rawQuery), body, req, res, send,
      state: this.state,
    };
    try {
      if (endpoint.how === 'json') return send(200, endpoint.handler(ctx));
      return await endpoint.handler(ctx);
    } catch (e) {
      if (endpoint.how === 'stream') req.resume();
      return fail(e);
    }
  }
}

function addChatServerRoutes(ostrel, state, chat) {
  const server = new ChatServer(state, chat);
  ostrel.prefixRoute(PREFIX, true, (req, res, body, user, rawTarget) => server.handle(req, res, body, user, rawTarget),
    (rawTarget, method) => server.streams(rawTarget, method));
}

module.exports = { addChatServerRoutes };
