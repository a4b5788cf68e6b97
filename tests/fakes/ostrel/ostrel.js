'use strict';
// The Ostrel server's client interface under its base path: the login form and its session
// cookie, single sign-on discovery and exchange, account unlock, features, and the softphone's
// configuration, preferences and call history. Signed-in calls without a valid session are
// answered as expired (401, or a redirect to the login page), as the modes say.
const { readBody, parseForm, parseJSON, cookies, sendJSON, sendText, randomWord, s256 } =
  require('./http_util');

const SESSION_COOKIE = 'nuvro_session';
const LOGIN_PAGE = '<!doctype html><title>Sign in</title><form method="post" action="login">' +
  '<input name="username"><input name="password" type="password"></form>';

class Ostrel {
  // base: the base path ("/nuvro"); idpURL(): this fake's own authorization endpoint;
  // log(req, body): called with every request under the base path.
  constructor(state, base, idpURL, log) {
    this.state = state;
    this.log = log;
    this.base = base;
    this.idpURL = idpURL;
    // path → { method or "*" → handler(req, res, body, user) }; signed: needs a session.
    this.routes = new Map();
    // [{ prefix, methods }]: routes for every path under a prefix (see prefixRoute).
    this.prefixes = [];
    this.route('/login', 'POST', false, (q, r, b) => this.login(r, b));
    this.route('/login', 'GET', false, (q, r) => sendText(r, 200, 'text/html', LOGIN_PAGE));
    this.route('/api/system/client/sso', 'GET', false, (q, r) => this.discovery(r));
    this.route('/api/system/client/sso', 'POST', false, (q, r, b) => this.exchange(r, b));
    this.route('/api/account/unlock', 'POST', true, (q, r, b, u) => this.unlock(r, b, u));
    this.route('/api/system/client/features', 'GET', true, this.modeRecord('features'));
    this.route('/api/system/pbx/softphone-config', 'GET', true, this.modeRecord('softphone'));
    this.route('/api/system/pbx/softphone-prefs', '*', true, (q, r, b, u) => this.prefs(q, r, b, u));
    this.route('/api/system/pbx/softphone-cdr', '*', true, this.modeRecord('cdr'));
  }

  // A handler that answers the mode of that name as JSON.
  modeRecord(name) {
    return (req, res) => sendJSON(res, 200, this.state.modes[name]);
  }

  // Later services (chat, files, groupware, the notification stream) register here. A route
  // with { stream: true } reads the request's body itself (its handler gets an empty one).
  route(path, method, signed, handler, { stream = false } = {}) {
    if (!this.routes.has(path)) this.routes.set(path, {});
    this.routes.get(path)[method] = { signed, handler, stream };
  }

  // A route for every path under prefix (the chat server's "/chat/"), matched on the request
  // target as it arrived, so that escapes reach it unchanged. Its handler gets, after the
  // user, the rest of the target after the prefix (query included); it reads the body itself
  // of the requests for which streamed(rest, method) is true.
  prefixRoute(prefix, signed, handler, streamed = () => false) {
    const rest = (req) => req.url.slice(this.base.length + prefix.length);
    const entry = {
      signed,
      streamIf: (req) => streamed(rest(req), req.method),
      handler: (req, res, body, user) => handler(req, res, body, user, rest(req)),
    };
    this.prefixes.push({ prefix, methods: { '*': entry } });
  }

  prefixMethods(target) {
    const under = this.prefixes.find((p) => target.startsWith(this.base + p.prefix));
    return under ? under.methods : undefined;
  }

  async handle(req, res, path) {
    const sub = path.startsWith(this.base) ? path.slice(this.base.length) : null;
    const methods = (sub !== null && this.routes.get(sub)) || this.prefixMethods(req.url);
    const entry = methods && (methods[req.method] || methods['*']);
    const streamed = Boolean(entry && (entry.stream || (entry.streamIf && entry.streamIf(req))));
    const body = streamed ? Buffer.alloc(0) : await readBody(req);
    this.log(req, body);
    // A streamed body that is not going to its handler is read and dropped.
    const refuse = (answer) => {
      if (streamed) req.resume();
      return answer();
    };
    const forced = sub !== null && this.state.modes.answers[sub];
    if (forced) return refuse(() => this.answerForced(res, forced));
    if (!methods) return sendJSON(res, 404, { error: 'not found' });
    if (!entry) return sendJSON(res, 405, { error: 'method not allowed' });
    let user = '';
    if (entry.signed) {
      user = this.sessionUser(req);
      if (!user) return refuse(() => this.expired(res));
    }
    return entry.handler(req, res, body, user);
  }

  // A forced answer replaces the route's whole behaviour: { status, contentType, body }, where
  // a body that is not a string is sent as JSON, and a contentType of null sends no type.
  answerForced(res, forced) {
    const text = Buffer.from(typeof forced.body === 'string' ? forced.body : JSON.stringify(forced.body ?? {}));
    const headers = { 'content-length': text.length };
    if (forced.contentType !== null) headers['content-type'] = forced.contentType || 'application/json';
    res.writeHead(forced.status || 200, headers);
    return res.end(text);
  }

  sessionUser(req) {
    const m = this.state.modes;
    if (m.expireNext > 0) {
      m.expireNext -= 1;
      return '';
    }
    return this.state.sessions.get(cookies(req)[SESSION_COOKIE]) || '';
  }

  expired(res) {
    this.state.counters.expiredAnswers += 1;
    if (this.state.modes.expiredAs === 'redirect') {
      return sendText(res, 302, 'text/html', '', { location: `${this.base}/login` });
    }
    return sendJSON(res, 401, { error: 'unauthorized' });
  }

  openSession(user) {
    const id = randomWord();
    this.state.sessions.set(id, user);
    return `${SESSION_COOKIE}=${id}; Path=/; Secure; HttpOnly; SameSite=Lax`;
  }

  login(res, body) {
    const { state } = this;
    const form = parseForm(body);
    state.counters.logins += 1;
    const known = Object.hasOwn(state.modes.users, form.username || '');
    if (!known || state.modes.users[form.username] !== form.password) {
      state.counters.loginsRefused += 1;
      return sendText(res, 200, 'text/html', LOGIN_PAGE);
    }
    state.counters.loginsOK += 1;
    const headers = { location: form.redirectTo || '/' };
    if (!state.modes.loginNoCookie) headers['set-cookie'] = this.openSession(form.username);
    return sendText(res, 303, 'text/html', '', headers);
  }

  discovery(res) {
    const sso = this.state.modes.sso;
    this.state.counters.discoveries += 1;
    sendJSON(res, 200, {
      enabled: sso.enabled,
      authorizationEndpoint: sso.authorizationEndpoint || this.idpURL(),
      clientId: sso.clientId,
      scope: sso.scope,
    });
  }

  exchange(res, body) {
    const { state } = this;
    const sso = state.modes.sso;
    const ask = parseJSON(body);
    state.counters.exchanges += 1;
    const refuse = (error, status = 403) => sendJSON(res, status, { ok: false, error });
    if (!sso.enabled) return refuse('off', 404);
    if (sso.refuse) return refuse('refused');
    let user;
    if (ask.grant === 'code') {
      user = this.redeemCode(ask);
      if (!user) return refuse('refused');
    } else if (ask.grant === 'refresh') {
      user = state.refreshTokens.get(ask.refreshToken || '');
      if (!user) return refuse('refused');
    } else {
      return refuse('badGrant', 400);
    }
    if (!Object.hasOwn(state.modes.users, user)) return refuse('unknownUser');
    if (user.toLowerCase() !== String(ask.username || '').toLowerCase()) return refuse('wrongUser');
    let token = ask.refreshToken;
    if (ask.grant === 'code' || sso.rotate) {
      if (token) state.refreshTokens.delete(token);
      token = randomWord(32);
      state.refreshTokens.set(token, user);
    }
    state.counters.exchangesOK += 1;
    const headers = sso.noCookie ? {} : { 'set-cookie': this.openSession(user) };
    return sendJSON(res, 200, { ok: true, refreshToken: token }, headers);
  }

  // The code's user when the code, its redirect address, client and PKCE verifier all match.
  redeemCode(ask) {
    const { state } = this;
    const grant = state.codes.get(ask.code || '');
    if (!grant) return '';
    state.codes.delete(ask.code);
    if (grant.redirectUri !== ask.redirectUri) return '';
    if (grant.challenge !== s256(String(ask.verifier || ''))) {
      state.counters.pkceFailures += 1;
      return '';
    }
    return grant.user;
  }

  unlock(res, body, user) {
    const { state } = this;
    const unlock = state.modes.unlock;
    state.counters.unlocks += 1;
    const failures = state.unlockFailures.get(user) || 0;
    if (failures >= unlock.lockoutAfter) {
      return sendJSON(res, 429, { ok: false, error: 'tooManyAttempts' });
    }
    const want = Object.hasOwn(unlock.passwords, user) ? unlock.passwords[user] : state.modes.users[user];
    if (parseForm(body).password !== want) {
      state.unlockFailures.set(user, failures + 1);
      return sendJSON(res, 403, { ok: false, error: 'invalid' });
    }
    state.unlockFailures.delete(user);
    state.counters.unlocksOK += 1;
    return sendJSON(res, 200, { ok: true });
  }

  prefs(req, res, body, user) {
    if (req.method === 'GET') {
      return sendText(res, 200, 'application/json', this.state.prefs.get(user) || '{}');
    }
    this.state.prefs.set(user, body.toString('utf8'));
    return sendJSON(res, 200, { ok: true });
  }
}

module.exports = { Ostrel };
