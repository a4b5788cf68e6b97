// The question dialog (NuvroAsk): its three kinds of question, their answers and defaults in
// both languages, the ways out, and a second question asked while one is open.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, HOLD, CONFIGURED, expectAttr } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const ANSWERS = { '/api/config': CONFIGURED, '/api/status': HOLD, '/api/features': HOLD };

// Asks `kind(message, opts)` in the page and leaves the answer in window.answer.
async function ask(page, kind, message, opts) {
  await page.evaluate(([k, m, o]) => {
    window.answer = undefined;
    NuvroAsk[k](m, o).then((a) => { window.answer = a; });
  }, [kind, message, opts]);
  await expectAttr(page, '#askOverlay', 'hidden', null);
}

async function answerOf(page) {
  await page.waitForFunction(() => window.answer !== undefined);
  return page.evaluate(() => window.answer);
}

async function dialog(page) {
  return page.evaluate(() => {
    const el = (id) => document.getElementById(id);
    const shown = (id) => (el(id).hidden ? null : el(id).textContent || el(id).value);
    return {
      title: el('askTitle').textContent, message: shown('askMessage'), input: shown('askInput'),
      warn: shown('askWarn'), hint: shown('askHint'), all: shown('askAllRow'),
      cancel: el('askCancel').textContent, alt: shown('askAlt'), ok: el('askOk').textContent,
      danger: el('askOk').classList.contains('btn-danger'), focus: document.activeElement.id,
    };
  });
}

test('each kind of question draws its defaults and answers as it should', async () => {
  const cases = [
    {
      name: 'confirm, Enter', lang: 'en', kind: 'confirm', message: 'Delete the note?', opts: { confirmLabel: 'Delete', danger: true },
      drawn: { title: 'Are you sure?', message: 'Delete the note?', input: null, warn: null, hint: null, all: null, cancel: 'Cancel', alt: null, ok: 'Delete', danger: true, focus: 'askOk' },
      act: (page) => page.keyboard.press('Enter'), answer: true,
    },
    {
      name: 'confirm, Cancel', lang: 'it', kind: 'confirm', message: 'Eliminare?', opts: {},
      drawn: { title: 'Confermi?', message: 'Eliminare?', input: null, warn: null, hint: null, all: null, cancel: 'Annulla', alt: null, ok: 'OK', danger: false, focus: 'askOk' },
      act: (page) => page.click('#askCancel'), answer: false,
    },
    {
      name: 'prompt, typed', lang: 'en', kind: 'prompt', message: 'Name of the folder', opts: { value: 'Draft', placeholder: 'Folder' },
      drawn: { title: 'Nuvro Ostrel', message: 'Name of the folder', input: 'Draft', warn: null, hint: null, all: null, cancel: 'Cancel', alt: null, ok: 'OK', danger: false, focus: 'askInput' },
      act: async (page) => { await page.keyboard.type('Reports 2026'); await page.keyboard.press('Enter'); }, answer: 'Reports 2026',
    },
    {
      name: 'prompt, backdrop', lang: 'it', kind: 'prompt', message: '', opts: { title: 'Rinomina' },
      drawn: { title: 'Rinomina', message: null, input: '', warn: null, hint: null, all: null, cancel: 'Annulla', alt: null, ok: 'OK', danger: false, focus: 'askInput' },
      act: (page) => page.mouse.click(5, 5), answer: null,
    },
    {
      name: 'choose, Enter on Cancel does nothing but cancel', lang: 'en', kind: 'choose', message: 'Replace the file?',
      opts: { warning: 'It changed meanwhile.', hint: 'Both stay in the history.', allLabel: 'Also for the others', altLabel: 'Keep both', altValue: 'both', confirmLabel: 'Replace', confirmValue: 'replace', cancelLabel: 'Skip', cancelValue: 'skip' },
      drawn: { title: 'Are you sure?', message: 'Replace the file?', input: null, warn: 'It changed meanwhile.', hint: 'Both stay in the history.', all: 'Also for the others', cancel: 'Skip', alt: 'Keep both', ok: 'Replace', danger: false, focus: 'askCancel' },
      act: (page) => page.keyboard.press('Enter'), answer: { choice: 'skip', all: false },
    },
    {
      name: 'choose, ticked box and confirm', lang: 'en', kind: 'choose', message: 'Replace?',
      opts: { allLabel: 'Also for the others', confirmLabel: 'Replace', confirmValue: 'replace', cancelValue: 'skip' },
      drawn: { title: 'Are you sure?', message: 'Replace?', input: null, warn: null, hint: null, all: 'Also for the others', cancel: 'Cancel', alt: null, ok: 'Replace', danger: false, focus: 'askCancel' },
      act: async (page) => {
        await page.click('#askAll');
        await page.keyboard.press('Enter');
        assert.equal(await page.evaluate(() => NuvroAsk.isOpen()), true, 'Enter on the box is swallowed');
        await page.click('#askOk');
      },
      answer: { choice: 'replace', all: true },
    },
    {
      name: 'choose, second answer', lang: 'it', kind: 'choose', message: 'Sostituire?', opts: { altLabel: 'Tieni entrambi', altValue: 'both', cancelValue: 'skip' },
      drawn: { title: 'Confermi?', message: 'Sostituire?', input: null, warn: null, hint: null, all: null, cancel: 'Annulla', alt: 'Tieni entrambi', ok: 'OK', danger: false, focus: 'askCancel' },
      act: (page) => page.click('#askAlt'), answer: { choice: 'both', all: false },
    },
    {
      name: 'choose, Escape', lang: 'en', kind: 'choose', message: 'Leave?', opts: { cancelValue: 'stay' },
      drawn: { title: 'Are you sure?', message: 'Leave?', input: null, warn: null, hint: null, all: null, cancel: 'Cancel', alt: null, ok: 'OK', danger: false, focus: 'askCancel' },
      act: (page) => page.keyboard.press('Escape'), answer: { choice: 'stay', all: false },
    },
  ];
  for (const c of cases) {
    const { page } = await env.open({ answers: ANSWERS, storage: { 'nuvro.lang': c.lang } });
    await page.waitForFunction(() => document.body.dataset.platform === 'linux');
    await page.focus('#navSettings');
    await ask(page, c.kind, c.message, c.opts);
    await page.waitForFunction((id) => document.activeElement.id === id, c.drawn.focus);
    assert.deepEqual(await dialog(page), c.drawn, c.name);
    await c.act(page);
    assert.deepEqual(await answerOf(page), c.answer, c.name);
    assert.equal(await page.isHidden('#askOverlay'), true, c.name);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'navSettings', `${c.name}: focus given back`);
    assert.deepEqual(await page.evaluate(() => [document.getElementById('askInput').value, document.getElementById('askOk').className]), ['', 'btn btn-primary'], c.name);
    await page.close();
  }
});

test('a second question while one is open is cancelled at once and the first stays', async () => {
  const { page } = await env.open({ answers: ANSWERS });
  await page.waitForFunction(() => document.body.dataset.platform === 'linux');
  await ask(page, 'confirm', 'First?', {});
  const seconds = await page.evaluate(() => Promise.all([
    NuvroAsk.confirm('Second?'),
    NuvroAsk.prompt('Second?', { value: 'x' }),
    NuvroAsk.choose('Second?', { cancelValue: 'no', allLabel: 'All' }),
  ]));
  assert.deepEqual(seconds, [false, null, { choice: 'no', all: false }]);
  assert.equal(await page.textContent('#askMessage'), 'First?');
  assert.equal(await page.evaluate(() => NuvroAsk.isOpen()), true);
  await page.click('#askOk');
  assert.equal(await answerOf(page), true);
  assert.equal(await page.evaluate(() => NuvroAsk.isOpen()), false);
  await page.close();
});
