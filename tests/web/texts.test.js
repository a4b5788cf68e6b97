// The groupware core's words: the dictionaries of both languages, request errors and their
// sentences, and reminder labels.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { init, strings } from '../../web/groupware/context.js';
import { errorText, requestError } from '../../web/groupware/errors.js';
import { reminderLabel } from '../../web/groupware/reminder-labels.js';

let lang = 'en';
init({ getLang: () => lang });
function inBoth(fn) {
  const out = {};
  for (const l of ['en', 'it']) {
    lang = l;
    out[l] = fn();
  }
  lang = 'en';
  return out;
}

test('both languages have the same entries, of the same kind', () => {
  assert.deepEqual(Object.keys(strings.it).sort(), Object.keys(strings.en).sort());
  for (const key of Object.keys(strings.en)) assert.equal(typeof strings.it[key], typeof strings.en[key], key);
});

test('a refused request carries the server\'s code and its status', () => {
  const cases = [
    { status: 409, body: { error: 'conflict' }, message: 'conflict' },
    { status: 503, body: { unavailable: 'notEnabled' }, message: 'notEnabled' },
    { status: 502, body: { error: 'unreachable', unavailable: 'other' }, message: 'unreachable' },
    { status: 500, body: { unavailable: true }, message: 'error 500' },
    { status: 404, body: null, message: 'error 404' },
  ];
  for (const c of cases) {
    const err = requestError(c.status, c.body);
    assert.ok(err instanceof Error);
    assert.deepEqual([err.message, err.status], [c.message, c.status], JSON.stringify(c.body));
  }
});

test('error sentences by the gateway\'s code, else by the status', () => {
  const err = (status, code) => requestError(status, code ? { error: code } : null);
  const cases = [
    [err(401, 'noGroupwareSession'), 'Sign in again to use contacts and calendar.', 'Accedi di nuovo per usare contatti e calendario.'],
    [err(403, 'noGroupwareAccount'), 'The groupware server does not recognise your account.', 'Il server groupware non riconosce il tuo account.'],
    [err(409, 'conflict'), 'Someone else changed this while you were editing it. Go back and try again.', 'Qualcun altro ha modificato questo elemento. Torna indietro e riprova.'],
    [err(404, 'notFound'), 'It is no longer there — it was deleted while this was open.', 'Non c’è più: è stato eliminato mentre era aperto.'],
    [err(400, 'badRequest'), 'That could not be saved.', 'Non è stato possibile salvare.'],
    [err(502, 'groupwareUnavailable'), 'The appliance is not answering. Try again shortly.', 'Il nodo non risponde. Riprova tra poco.'],
    [err(422, 'refused'), 'The appliance did not accept the change: it was not saved.', 'L’appliance non ha accettato la modifica: non è stata salvata.'],
    [err(403, 'forbidden'), 'You may not change this.', 'Non puoi modificare questo elemento.'],
    [err(400, 'somethingNew'), 'The appliance did not accept the change: it was not saved.', 'L’appliance non ha accettato la modifica: non è stata salvata.'],
    [err(400), 'The appliance did not accept the change: it was not saved.', 'L’appliance non ha accettato la modifica: non è stata salvata.'],
    [err(500, 'somethingNew'), 'The appliance is not answering. Try again shortly.', 'Il nodo non risponde. Riprova tra poco.'],
    [err(502, 'toString'), 'The appliance is not answering. Try again shortly.', 'Il nodo non risponde. Riprova tra poco.'],
    [new TypeError('Failed to fetch'), 'The appliance is not answering. Try again shortly.', 'Il nodo non risponde. Riprova tra poco.'],
    [null, 'The appliance is not answering. Try again shortly.', 'Il nodo non risponde. Riprova tra poco.'],
  ];
  for (const [e, en, it] of cases) assert.deepEqual(inBoth(() => errorText(e)), { en, it }, String(e && e.message));
});

test('reminder labels in both languages', () => {
  const cases = [
    [0, 'At the time of the event', 'All’ora dell’evento'],
    [-1, 'set for a fixed time', 'a un’ora fissa'],
    [1, '1 minute before', '1 minuto prima'],
    [5, '5 minutes before', '5 minuti prima'],
    [90, '90 minutes before', '90 minuti prima'],
    [60, '1 hour before', '1 ora prima'],
    [120, '2 hours before', '2 ore prima'],
    [1440, '1 day before', '1 giorno prima'],
    [2880, '2 days before', '2 giorni prima'],
    [4320, '3 days before', '3 giorni prima'],
    [10080, '1 week before', '1 settimana prima'],
    [20160, '2 weeks before', '2 settimane prima'],
    [1500, '25 hours before', '25 ore prima'],
  ];
  for (const [minutes, en, it] of cases) assert.deepEqual(inBoth(() => reminderLabel(minutes)), { en, it }, String(minutes));
});
