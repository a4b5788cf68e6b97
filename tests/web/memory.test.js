// Remembered choices: kept under `nuvro.gw.` in local storage, and storage that cannot be used
// is ignored (nothing kept, everything read as empty).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { recalled, remember } from '../../web/groupware/memory.js';

test('choices are kept under nuvro.gw., and unusable storage reads as empty', () => {
  const items = new Map();
  globalThis.localStorage = { setItem: (k, v) => items.set(k, v), getItem: (k) => (items.has(k) ? items.get(k) : null) };
  remember('book', '/dav/anna/personal/');
  remember('calTasks', true);
  assert.deepEqual([...items], [['nuvro.gw.book', '/dav/anna/personal/'], ['nuvro.gw.calTasks', 'true']]);
  assert.deepEqual([recalled('book'), recalled('calTasks'), recalled('never')], ['/dav/anna/personal/', 'true', '']);

  const refuse = () => { throw new Error('SecurityError: storage is disabled'); };
  globalThis.localStorage = { setItem: refuse, getItem: refuse };
  assert.doesNotThrow(() => remember('book', '/dav/team/'));
  assert.equal(recalled('book'), '');
  delete globalThis.localStorage;
  assert.equal(recalled('book'), '', 'no storage at all');
});
