// The start-up gate: once both the first status and the first features answer have arrived, a
// client that is not set up opens Settings with its prompt.
import { flagOn } from './dom.js';
import { openSetup } from './views/settings/settings.js';

let statusIn = false;
let featuresIn = false;
let released = false;

function release() {
  if (released || !statusIn || !featuresIn) return;
  released = true;
  if (!flagOn('data-set-up')) openSetup();
}

export function statusArrived() {
  statusIn = true;
  release();
}

export function featuresArrived() {
  featuresIn = true;
  release();
}
