// The account's collections (GET /api/groupware/collections): `contacts` (address books),
// `calendars` and `addresses`, read once per page life and shared by every section; callers that
// ask while it is read share that one request. A failed read is not kept, so the next caller asks
// again; `collections(true)` drops the kept answer first (a Refresh must show what was made
// since). `chooseCollection` picks the collection a section opens; `writable` tells whether a
// collection of a list may be written.
import { api } from './context.js';

let kept = null; // the promise of the answer

const listOf = (v) => (Array.isArray(v) ? v : []);

export function collections(fresh = false) {
  if (fresh) kept = null;
  if (!kept) {
    const asking = api('/api/groupware/collections').then((answer) => {
      const a = answer && typeof answer === 'object' ? answer : {};
      return { ...a, contacts: listOf(a.contacts), calendars: listOf(a.calendars), addresses: listOf(a.addresses) };
    });
    kept = asking;
    asking.catch(() => { if (kept === asking) kept = null; });
  }
  return kept;
}

export const isPersonal = (c) => /\/personal\/?$/.test(String((c && c.href) || ''));

// The remembered href while the list still has it; else the user's own book (every account
// also has an automatically collected one, writable and listed first, which is not the one to
// open); else the first writable; else the first; else none ('').
export function chooseCollection(list, remembered) {
  const all = listOf(list);
  if (remembered && all.some((c) => c.href === remembered)) return remembered;
  const pick = all.find(isPersonal) || all.find((c) => c.writable === true) || all[0];
  return pick ? pick.href : '';
}

export const writable = (list, href) => listOf(list).some((c) => c.href === href && c.writable === true);
