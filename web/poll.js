// The once-a-second status poll (/api/status), one request at a time. Each answer goes to the
// sections (`showStatus`, and `windowVisible`: false only when the window is said to be
// hidden), then any notification target it carries is honoured. A failed poll leaves the last
// rendering standing.
import { api } from './api.js';
import { sections } from './router.js';
import { statusArrived } from './startup.js';
import { honourTarget } from './targets.js';

let running = false;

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

export function startPolling() {
  poll();
  setInterval(poll, 1000);
}
