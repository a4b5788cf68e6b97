// Failed requests as errors, and the sentence a person reads for one. `requestError(status,
// body)` is the error the page's request functions throw: its message is the body's `error`,
// else its `unavailable` text, else "error <status>", and it carries `status`. `errorText(err)`
// words the gateway's code (`gw.err.` + code), else says the change was refused (400) or that
// the appliance is not answering (anything else, also no answer at all).
import { t } from './context.js';

export function requestError(status, body) {
  let message = 'error ' + status;
  if (body && typeof body.error === 'string') message = body.error;
  else if (body && typeof body.unavailable === 'string') message = body.unavailable;
  const err = new Error(message);
  err.status = status;
  return err;
}

export function errorText(err) {
  const code = err && typeof err.message === 'string' ? err.message : '';
  if (code) {
    const key = 'gw.err.' + code;
    const sentence = t(key);
    if (sentence !== key) return sentence;
  }
  return t(err && err.status === 400 ? 'gw.err.refused' : 'gw.err.groupwareUnavailable');
}
