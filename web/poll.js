// The status poll (/api/status), one request at a time, once a second; every 150 ms instead
// while a section says it waits on a state that the next answers will change
// (`statusHurried`). Each answer goes to the sections (`showStatus`, and `windowVisible`:
// false only when the window is said to be hidden), then any notification target it carries
// is honoured. A failed poll leaves the last rendering standing.
import { api } from './api.js';
import { sections } from './router.js';
import { statusArrived } from './startup.js';
import { honourTarget } from './targets.js';

const STEADY_MS = 1000;
const HURRIED_MS = 150;

let running = false;
let timer = 0;

async function poll() {
  if (running) return;
  running = true;
  let s;
  try {
    s = await api('/api/status');
  } catch (e) {
    return;
  } finally {
    running = false;
  }
  sections().forEach((section) => section.showStatus?.(s));
  const visible = !(s && s.windowVisible === false);
  sections().forEach((section) => section.windowVisible?.(visible));
  if (s && s.open) honourTarget(s.open);
  statusArrived();
}

const hurried = () => sections().some((section) => section.statusHurried?.());

function schedule(ms) {
  clearTimeout(timer);
  timer = setTimeout(tick, ms);
}

// Each poll starts a period after the last one started, as an interval would.
async function tick() {
  const started = Date.now();
  await poll();
  const period = hurried() ? HURRIED_MS : STEADY_MS;
  schedule(Math.max(0, period - (Date.now() - started)));
}

// Brings the next poll forward when a section has just begun to wait on the status.
export function hurryPolling() {
  if (!running && hurried()) schedule(HURRIED_MS);
}

export function startPolling() {
  tick();
}
