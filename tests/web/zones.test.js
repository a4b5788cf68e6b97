// Wall times in named zones (toLocalInput, fromLocalInput, usableZone). CMake runs this file under
// several machine zones (TZ): an event's own zone must read and save the same on every machine,
// and the machine's zone must agree with the JavaScript clock wherever a wall time is unambiguous.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fromLocalInput, toLocalInput, usableZone } from '../../web/groupware/zones.js';

const machine = process.env.TZ || Intl.DateTimeFormat().resolvedOptions().timeZone;

test('the machine zone is the one the test runs under', () => {
  assert.equal(Intl.DateTimeFormat().resolvedOptions().timeZone, machine);
});

test('wall times in an event zone, around both clock changes of the year', () => {
  const cases = [
    // an ordinary summer and winter time in Rome, wherever the machine is
    { zone: 'Europe/Rome', wall: '2026-07-01T12:00', instant: '2026-07-01T10:00:00.000Z' },
    { zone: 'Europe/Rome', wall: '2026-01-15T09:30', instant: '2026-01-15T08:30:00.000Z' },
    // London, spring gap: 01:00–02:00 does not exist; the two passes land one hour later
    { zone: 'Europe/London', wall: '2026-03-29T00:59', instant: '2026-03-29T00:59:00.000Z' },
    { zone: 'Europe/London', wall: '2026-03-29T01:30', instant: '2026-03-29T01:30:00.000Z', readBack: '2026-03-29T02:30' },
    { zone: 'Europe/London', wall: '2026-03-29T02:00', instant: '2026-03-29T01:00:00.000Z' },
    // London, autumn overlap: 01:00–02:00 happens twice; the second (winter) one is taken
    { zone: 'Europe/London', wall: '2026-10-25T00:30', instant: '2026-10-24T23:30:00.000Z' },
    { zone: 'Europe/London', wall: '2026-10-25T01:30', instant: '2026-10-25T01:30:00.000Z' },
    // New York, spring gap: 02:00–03:00 does not exist; west of Greenwich the answer lands an hour early
    { zone: 'America/New_York', wall: '2026-03-08T02:30', instant: '2026-03-08T06:30:00.000Z', readBack: '2026-03-08T01:30' },
    { zone: 'America/New_York', wall: '2026-03-08T03:00', instant: '2026-03-08T07:00:00.000Z' },
    // New York, autumn overlap: the first (summer) 01:30 is taken
    { zone: 'America/New_York', wall: '2026-11-01T01:30', instant: '2026-11-01T05:30:00.000Z' },
    // a zone on the half hour, and the day it crosses
    { zone: 'Asia/Kolkata', wall: '2026-05-01T03:15', instant: '2026-04-30T21:45:00.000Z' },
  ];
  for (const c of cases) {
    assert.equal(fromLocalInput(c.wall, c.zone), c.instant, `${c.wall} in ${c.zone}`);
    assert.equal(toLocalInput(c.instant, c.zone), c.readBack || c.wall, `${c.instant} shown in ${c.zone}`);
  }
});

test('an instant with an offset reads as its wall time in the zone, not the offset it was written with', () => {
  assert.equal(toLocalInput('2026-07-01T12:00:00+02:00', 'America/New_York'), '2026-07-01T06:00');
  assert.equal(toLocalInput('2026-12-31T23:30:00Z', 'Europe/Rome'), '2027-01-01T00:30');
  assert.equal(toLocalInput('2026-06-01T22:00:00Z', 'Europe/Rome'), '2026-06-02T00:00', 'midnight is 00, not 24');
});

test('empty and date-only values pass unchanged; unreadable ones become empty', () => {
  const cases = [
    ['', ''], [null, ''], [undefined, ''], ['2026-10-12', '2026-10-12'], ['not a date', ''], ['2026-13-45T99:99', ''],
  ];
  for (const [value, want] of cases) assert.equal(toLocalInput(value, 'Europe/Rome'), want, `toLocalInput(${value})`);
  assert.equal(fromLocalInput('', 'Europe/Rome'), '');
  assert.equal(fromLocalInput('2026-10-12', 'Europe/Rome'), '2026-10-12');
  assert.equal(fromLocalInput('12/10/2026 10:00', 'Europe/Rome'), '');
});

test('usable zones: known names, a vendor path, unknown names and none', () => {
  const cases = [
    ['Europe/Rome', 'Europe/Rome'],
    ['/freeassociation.sourceforge.net/Tzfile/Europe/Rome', 'Europe/Rome'],
    ['/mozilla.org/20050126_1/America/New_York', 'America/New_York'],
    ['UTC', 'UTC'],
    ['Nowhere/Atlantis', machine],
    ['W. Europe Standard Time', machine],
    ['', machine],
    [undefined, machine],
  ];
  for (const [zone, want] of cases) assert.equal(usableZone(zone), want, String(zone));
  assert.equal(toLocalInput('2026-07-01T10:00:00Z', '/freeassociation.sourceforge.net/Tzfile/Europe/Rome'), '2026-07-01T12:00');
});

test('in the machine zone, wall times agree with the JavaScript clock all year round', () => {
  // Every fifth day of two years at 00:30 and 12:00: never inside a clock change of these zones.
  const pad = (n) => String(n).padStart(2, '0');
  for (let day = 0; day < 730; day += 5) {
    for (const [h, m] of [[0, 30], [12, 0]]) {
      const local = new Date(2026, 0, 1 + day, h, m);
      const wall = `${local.getFullYear()}-${pad(local.getMonth() + 1)}-${pad(local.getDate())}T${pad(h)}:${pad(m)}`;
      assert.equal(fromLocalInput(wall, 'Nowhere/Atlantis'), local.toISOString(), wall);
      assert.equal(toLocalInput(local.toISOString(), ''), wall, local.toISOString());
    }
  }
});
