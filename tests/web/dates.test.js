// Date windows in the machine's time (rangeFor, stepAnchor) and their labels (rangeLabel,
// dateText) in both languages. CMake runs this file under several machine zones (TZ), so the
// windows are checked across the clock changes of each.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dateText, rangeFor, rangeLabel, stepAnchor } from '../../web/groupware/dates.js';

const day = (y, m, d, h = 12) => new Date(y, m - 1, d, h);
const ymd = (date) => [date.getFullYear(), date.getMonth() + 1, date.getDate()];
const isMidnight = (d) => d.getHours() === 0 && d.getMinutes() === 0 && d.getSeconds() === 0 && d.getMilliseconds() === 0;
const isLastMs = (d) => d.getHours() === 23 && d.getMinutes() === 59 && d.getSeconds() === 59 && d.getMilliseconds() === 999;

test('windows run from local midnight of the first day to the last millisecond of the last', () => {
  const cases = [
    { mode: 'day', anchor: day(2026, 3, 29), from: [2026, 3, 29], to: [2026, 3, 29] }, // Europe's spring change
    { mode: 'day', anchor: day(2026, 3, 8, 23), from: [2026, 3, 8], to: [2026, 3, 8] }, // America's
    { mode: 'week', anchor: day(2026, 10, 25), from: [2026, 10, 19], to: [2026, 10, 25] }, // a Sunday: its Monday is before it
    { mode: 'week', anchor: day(2026, 10, 19, 0), from: [2026, 10, 19], to: [2026, 10, 25] }, // a Monday at midnight
    { mode: 'week', anchor: day(2026, 4, 5), from: [2026, 3, 30], to: [2026, 4, 5] }, // Sydney's autumn change
    { mode: 'week', anchor: day(2026, 12, 31), from: [2026, 12, 28], to: [2027, 1, 3] },
    { mode: 'month', anchor: day(2028, 2, 10), from: [2028, 2, 1], to: [2028, 2, 29] },
    { mode: 'month', anchor: day(2026, 10, 31, 23), from: [2026, 10, 1], to: [2026, 10, 31] },
  ];
  for (const c of cases) {
    const { from, to } = rangeFor(c.mode, c.anchor);
    const name = `${c.mode} of ${c.anchor.toString()}`;
    assert.deepEqual([ymd(from), ymd(to)], [c.from, c.to], name);
    assert.ok(isMidnight(from) && isLastMs(to), `${name}: ${from.toString()} – ${to.toString()}`);
  }
});

test('a week begins on Monday whatever day the anchor is', () => {
  for (let d = 19; d <= 25; d += 1) {
    const { from } = rangeFor('week', day(2026, 10, d));
    assert.deepEqual(ymd(from), [2026, 10, 19], `anchor on the ${d}th`);
    assert.equal(from.getDay(), 1);
  }
});

test('stepping moves a day, seven days or a month, keeping the wall time across clock changes', () => {
  const cases = [
    { mode: 'day', anchor: new Date(2026, 2, 28, 9, 15), dir: 1, want: new Date(2026, 2, 29, 9, 15) },
    { mode: 'day', anchor: new Date(2026, 2, 9, 9, 15), dir: -1, want: new Date(2026, 2, 8, 9, 15) },
    { mode: 'week', anchor: new Date(2026, 9, 20, 9), dir: 1, want: new Date(2026, 9, 27, 9) },
    { mode: 'week', anchor: new Date(2026, 0, 3, 9), dir: -1, want: new Date(2025, 11, 27, 9) },
    { mode: 'month', anchor: new Date(2026, 0, 31, 9), dir: 1, want: new Date(2026, 1, 28, 9) },
    { mode: 'month', anchor: new Date(2028, 0, 31, 9), dir: 1, want: new Date(2028, 1, 29, 9) },
    { mode: 'month', anchor: new Date(2026, 2, 31, 9), dir: -1, want: new Date(2026, 1, 28, 9) },
    { mode: 'month', anchor: new Date(2026, 11, 15, 9), dir: 1, want: new Date(2027, 0, 15, 9) },
  ];
  for (const c of cases) {
    assert.equal(stepAnchor(c.mode, c.anchor, c.dir).toString(), c.want.toString(), `${c.mode} ${c.dir} from ${c.anchor.toString()}`);
  }
});

test('window labels in both languages', () => {
  const cases = [
    // Monday 28 to Sunday 3 of the next month: both months are named
    { mode: 'week', anchor: day(2025, 7, 30), en: '28 Jul – 3 Aug 2025', it: '28 Lug – 3 Ago 2025' },
    { mode: 'week', anchor: day(2026, 12, 31), en: '28 Dec – 3 Jan 2027', it: '28 Dic – 3 Gen 2027' },
    { mode: 'week', anchor: day(2025, 7, 9), en: '7 – 13 Jul 2025', it: '7 – 13 Lug 2025' },
    { mode: 'day', anchor: day(2025, 7, 30), en: 'Wed, 30 Jul 2025', it: 'mer 30 Lug 2025' },
    { mode: 'month', anchor: day(2025, 7, 30), en: 'July 2025', it: 'Luglio 2025' },
  ];
  for (const c of cases) {
    assert.equal(rangeLabel(c.mode, c.anchor, 'en'), c.en);
    assert.equal(rangeLabel(c.mode, c.anchor, 'it'), c.it);
  }
});

test('a full month name is capitalised only where it begins the text, a short one always', () => {
  const d = day(2025, 9, 3);
  const cases = [
    { lang: 'it', options: { day: 'numeric', month: 'long' }, want: '3 settembre' },
    { lang: 'it', options: { month: 'long', year: 'numeric' }, want: 'Settembre 2025' },
    { lang: 'it', options: { day: 'numeric', month: 'short' }, want: '3 Set' },
    { lang: 'it', options: { weekday: 'long', day: 'numeric', month: 'long' }, want: 'mercoledì 3 settembre' },
    { lang: 'en', options: { day: 'numeric', month: 'long' }, want: '3 September' },
    { lang: 'en', options: { month: 'long', year: 'numeric' }, want: 'September 2025' },
  ];
  for (const c of cases) assert.equal(dateText(d, c.lang, c.options), c.want, JSON.stringify(c.options));
});
