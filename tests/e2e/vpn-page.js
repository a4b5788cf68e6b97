// What the VPN view's browser tests share: a features answer that allows it, a live tunnel's
// snapshot, a page opened on the view, and a status answer the test changes as it goes.
'use strict';
const { CONFIGURED, expectAttr } = require('./harness');

const FEATURES = { known: true, vpn: true, phone: true };
const LIVE = { state: 'connected', ip: '10.8.0.12', uptime: 3725, downBps: 2345678, upBps: 1500, latencyMs: 23.4 };

// A page on the VPN view whose status answers come from `status()` and whose other answers
// may be replaced; `init` and `clock` as the harness takes them.
async function openVpn(env, { status, cfg = CONFIGURED, lang = 'en', answers = {}, init = null, clock = null }) {
  const opened = await env.open({
    answers: { '/api/config': cfg, '/api/status': status, '/api/features': FEATURES, ...answers },
    storage: { 'nuvro.lang': lang },
    init,
    clock,
  });
  await expectAttr(opened.page, '#tileVpn', 'aria-disabled', 'false');
  await opened.page.click('#tileVpn');
  return opened;
}

// A status answer that the test changes, and a way to wait until the page has taken more polls.
function statusSource(first) {
  const source = { current: first, polls: 0, waiters: [] };
  source.answer = () => {
    source.polls += 1;
    source.waiters = source.waiters.filter((w) => (source.polls >= w.count ? (w.resolve(), false) : true));
    return source.current;
  };
  // Polls run one at a time, so once `n + 1` more have been asked, `n` more were rendered.
  source.rendered = (n) => new Promise((resolve) => source.waiters.push({ count: source.polls + n + 1, resolve }));
  return source;
}

module.exports = { FEATURES, LIVE, openVpn, statusSource };
