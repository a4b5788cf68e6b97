// The status poll's rhythm on the page's clock: once a second, and every 150 ms only while
// the VPN view shows "connecting" or waits for a disconnect to finish.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, DISCONNECTED, expectAttr, expectText } = require('./harness');
const { FEATURES, LIVE, openVpn: openOn, statusSource } = require('./vpn-page');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const START = new Date('2026-02-02T08:00:00Z');
const CONNECTING = { state: 'connecting', windowVisible: true };

// Counts the page's status requests, started and answered, from before its scripts run.
const COUNT_POLLS = () => {
  const real = window.fetch;
  window.statusPolls = { started: 0, done: 0 };
  window.fetch = (path, opts) => {
    if (String(path) !== '/api/status') return real(path, opts);
    window.statusPolls.started += 1;
    return real(path, opts).finally(() => { window.statusPolls.done += 1; });
  };
};

const polls = (page) => page.evaluate(() => window.statusPolls);
const realPause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// Lets the answered poll be rendered and the next one scheduled: the clock stands still.
async function settle(page) {
  for (let i = 0; i < 200; i += 1) {
    const p = await polls(page);
    if (p.started === p.done) break;
    await realPause(10);
  }
  await realPause(30);
}

// How many polls start while the page's clock runs on two seconds, in steps of 50 ms.
async function pollsIn2s(page) {
  await settle(page);
  const before = (await polls(page)).started;
  for (let ms = 0; ms < 2000; ms += 50) {
    await page.clock.runFor(50);
    await settle(page);
  }
  return (await polls(page)).started - before;
}

// Once a second gives 2 (or 3 with one in flight at the start); every 150 ms gives 13.
async function expectRhythm(page, want, label) {
  const n = await pollsIn2s(page);
  if (want === 'hurried') assert.ok(n >= 10, `${label}: ${n} polls in 2 s, want every 150 ms`);
  else assert.ok(n <= 3, `${label}: ${n} polls in 2 s, want once a second`);
}

async function openClocked(options) {
  const opened = await openOn(env, { ...options, clock: START });
  await opened.page.clock.pauseAt(new Date(START.getTime() + 60000));
  return opened.page;
}

test('only a VPN view that shows connecting polls fast; the hub keeps once a second', async () => {
  const source = statusSource(CONNECTING);
  const { page } = await env.open({
    init: COUNT_POLLS, clock: START,
    answers: { '/api/config': CONFIGURED, '/api/status': source.answer, '/api/features': FEATURES },
  });
  await expectAttr(page, '#tileVpn', 'aria-disabled', 'false');
  await page.clock.pauseAt(new Date(START.getTime() + 60000));
  await expectAttr(page, 'body', 'data-state', 'connecting');
  await expectRhythm(page, 'steady', 'hub while connecting');
  await page.click('#tileVpn');
  await expectRhythm(page, 'hurried', 'VPN view while connecting');
  source.current = LIVE;
  await page.clock.runFor(150);
  await expectText(page, '#ringLabel', 'CONNECTED');
  await expectRhythm(page, 'steady', 'VPN view connected');
  await page.close();
});

test('connecting and disconnecting poll fast until the state settles', async () => {
  const cases = [
    {
      name: 'connect', first: DISCONNECTED, answers: { '/api/connect': CONNECTING },
      press: async (page) => {
        await page.click('#ring');
        await page.keyboard.type('123456');
        await page.keyboard.press('Enter');
      },
      during: CONNECTING, settled: LIVE, ring: 'CONNECTED',
    },
    {
      name: 'disconnect', first: LIVE, answers: { '/api/disconnect': LIVE },
      press: (page) => page.click('#ring'),
      during: LIVE, settled: DISCONNECTED, ring: 'DISCONNECTED',
    },
  ];
  for (const c of cases) {
    const source = statusSource(c.first);
    const page = await openClocked({ status: source.answer, answers: c.answers, init: COUNT_POLLS });
    await expectRhythm(page, 'steady', `${c.name}: before`);
    source.current = c.during;
    await c.press(page);
    await expectRhythm(page, 'hurried', `${c.name}: under way`);
    source.current = c.settled;
    await page.clock.runFor(150);
    await expectText(page, '#ringLabel', c.ring);
    await expectRhythm(page, 'steady', `${c.name}: settled`);
    await page.close();
  }
});
