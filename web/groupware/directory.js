// The caller-name directory of the phone: the name and written number of every card with a name
// in the account's address books, the user's own book (`…/personal`) first, so that its card
// names a number two books know. It is read when first needed and again when older than 15
// minutes, one read at a time; a book that cannot be read is skipped. `callerName(number)`
// answers the name or '' — never an error: no name is the answer to every failure.
// `warmDirectory` reads it ahead of the first call; `forgetDirectory` drops it after a card is
// saved or deleted, so that the card names its caller at once.
import { collections, isPersonal } from './collections.js';
import { api } from './context.js';

const KEEP_MS = 900000;
const SHORT_DIGITS = 7; // numbers shorter than this (extensions, short codes) match only exactly
const TAIL_DIGITS = 9;

const digitsOf = (n) => String(n == null ? '' : n).replace(/\D/g, '');

export function sameNumber(a, b) {
  const x = digitsOf(a);
  const y = digitsOf(b);
  if (!x || !y) return false;
  if (x === y) return true;
  const shorter = Math.min(x.length, y.length);
  if (shorter < SHORT_DIGITS) return false;
  const tail = Math.min(TAIL_DIGITS, shorter);
  return x.slice(-tail) === y.slice(-tail);
}

const text = (v) => (typeof v === 'string' ? v.trim() : '');

// The name a card gives a caller: never an e-mail or a number.
function cardName(c) {
  return text(c.fn) || [text(c.first), text(c.last)].filter(Boolean).join(' ') || text(c.org);
}

let directory = null; // { entries: [{ name, number }], readAt }
let reading = null; // the read in flight, shared by every caller
let generation = 0; // a read started before `forgetDirectory` is not kept

async function readBooks() {
  const { contacts } = await collections();
  const books = [...contacts.filter(isPersonal), ...contacts.filter((b) => !isPersonal(b))];
  const answers = await Promise.allSettled(books.map((b) => api('/api/groupware/contacts?collection=' + encodeURIComponent(b.href))));
  const entries = [];
  answers.forEach((a) => {
    const cards = a.status === 'fulfilled' && a.value && Array.isArray(a.value.contacts) ? a.value.contacts : [];
    cards.forEach((card) => {
      const name = card ? cardName(card) : '';
      if (!name || !Array.isArray(card.tels)) return;
      card.tels.forEach((tel) => {
        if (tel && digitsOf(tel.value)) entries.push({ name, number: String(tel.value) });
      });
    });
  });
  return entries;
}

function freshDirectory() {
  if (directory && Date.now() - directory.readAt < KEEP_MS) return Promise.resolve(directory);
  if (reading) return reading;
  const started = generation;
  const read = readBooks().then((entries) => {
    const answer = { entries, readAt: Date.now() };
    if (started === generation) directory = answer;
    return answer;
  }, () => null);
  reading = read;
  read.finally(() => { if (reading === read) reading = null; });
  return read;
}

const groupwareOn = () => document.body.getAttribute('data-groupware') === '1';

export async function callerName(number) {
  try {
    if (!digitsOf(number) || !groupwareOn()) return '';
    const dir = await freshDirectory();
    const hit = dir ? dir.entries.find((e) => sameNumber(e.number, number)) : null;
    return hit ? hit.name : '';
  } catch (e) {
    return '';
  }
}

export function warmDirectory() {
  if (groupwareOn()) freshDirectory();
}

// A read in flight is let go as well: it may have missed the card just written.
export function forgetDirectory() {
  generation += 1;
  directory = null;
  reading = null;
}
