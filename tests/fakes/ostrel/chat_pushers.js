'use strict';
// The chat server's pushers, POST "pushers/set": kind null removes the pusher of that
// app_id and pushkey; otherwise every member the client-server API requires must be there,
// and the pusher replaces those with the same app_id and pushkey, of any user unless
// `append`. The
// pushers are kept per user, for the tests to read.
const { matrixError } = require('./chat_store');
const { jsonBody } = require('./chat_rooms');

const REQUIRED = ['app_id', 'pushkey', 'kind', 'app_display_name', 'device_display_name', 'lang', 'data'];

function setPusher(ctx) {
  const ask = jsonBody(ctx);
  const { store, user } = ctx;
  const samePusher = (p) => p.app_id === ask.app_id && p.pushkey === ask.pushkey;
  const same = (p) => p.user === user && samePusher(p);
  if (typeof ask.app_id !== 'string' || typeof ask.pushkey !== 'string') {
    throw matrixError(400, 'M_MISSING_PARAM', 'Missing parameters: app_id, pushkey');
  }
  if (ask.kind === null) {
    store.pushers = store.pushers.filter((p) => !same(p));
    return {};
  }
  const missing = REQUIRED.filter((k) => ask[k] === undefined);
  if (missing.length) throw matrixError(400, 'M_MISSING_PARAM', `Missing parameters: ${missing.join(', ')}`);
  if (ask.kind !== 'http' && ask.kind !== 'email') throw matrixError(400, 'M_INVALID_PARAM', `Unknown pusher kind ${ask.kind}`);
  if (ask.kind === 'http' && (!ask.data || typeof ask.data.url !== 'string')) {
    throw matrixError(400, 'M_MISSING_PARAM', "'url' required in data for HTTP pushers");
  }
  // Without `append` the pushkey belongs to this user alone from now on.
  store.pushers = store.pushers.filter((p) => !(ask.append ? same(p) : samePusher(p)));
  store.pushers.push({ user, ...ask });
  return {};
}

module.exports = { setPusher };
