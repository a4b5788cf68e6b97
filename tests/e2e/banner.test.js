// The banner: how long each kind stays, what replaces what, the standing environment fault it
// falls back to, and clearing only one's own text. The page's clock is the test's to move.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, HOLD, CONFIGURED, expectBanner } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

// A module of the test's keeps the banner functions that sections use.
const KEEP_BANNER = "import { banner, clearBanner } from './banner.js'; window.shared = { banner, clearBanner };";

// A page whose clock stands still until the test runs it on.
async function openClocked(cfg) {
  const { page } = await env.open({
    module: KEEP_BANNER, clock: new Date('2026-01-05T08:00:00Z'),
    answers: { '/api/config': cfg, '/api/status': HOLD, '/api/features': HOLD },
  });
  await page.waitForFunction(() => window.shared);
  await page.clock.pauseAt(new Date('2026-01-05T09:00:00Z'));
  return page;
}

const show = (page, kind, text) => page.evaluate(([k, t]) => window.shared.banner(k, t), [kind, text]);

test('an info banner clears itself after ten seconds unless another banner replaced it', async () => {
  const page = await openClocked(CONFIGURED);
  const steps = [
    { act: () => show(page, 'info', 'Saved.'), want: ['info', 'Saved.'] },
    { act: () => page.clock.runFor(9999), want: ['info', 'Saved.'] },
    { act: () => page.clock.runFor(1), want: null },
    { act: () => show(page, 'info', 'First.'), want: ['info', 'First.'] },
    { act: () => page.clock.runFor(6000), want: ['info', 'First.'] },
    { act: () => show(page, 'info', 'Second.'), want: ['info', 'Second.'] },
    { act: () => page.clock.runFor(6000), want: ['info', 'Second.'] },
    { act: () => page.clock.runFor(4000), want: null },
    { act: () => show(page, 'info', 'Third.'), want: ['info', 'Third.'] },
    { act: () => show(page, 'error', 'It failed.'), want: ['error', 'It failed.'] },
    { act: () => page.clock.runFor(60000), want: ['error', 'It failed.'] },
    { act: () => show(page, 'warn', 'Careful.'), want: ['warn', 'Careful.'] },
    { act: () => page.clock.runFor(60000), want: ['warn', 'Careful.'] },
  ];
  for (const [i, step] of steps.entries()) {
    await step.act();
    const shown = await page.evaluate(() => {
      const el = document.getElementById('banner');
      return el.hidden ? null : [el.dataset.kind, el.textContent];
    });
    assert.deepEqual(shown, step.want, `step ${i}`);
  }
  await page.close();
});

test('clearing falls back to the environment fault, and a caller clears only its own text', async () => {
  const page = await openClocked({ ...CONFIGURED, keyring: false });
  const fault = 'The system keyring (Secret Service) is unavailable, so the password cannot be stored.';
  await expectBanner(page, 'error', fault);
  await show(page, 'info', 'Shared into the inbox.');
  await page.clock.runFor(10000);
  await expectBanner(page, 'error', fault);

  await show(page, 'warn', 'Mine.');
  await page.evaluate(() => window.shared.clearBanner('Not mine.'));
  await expectBanner(page, 'warn', 'Mine.');
  await page.evaluate(() => window.shared.clearBanner('Mine.'));
  await expectBanner(page, 'error', fault);
  await page.close();
});
