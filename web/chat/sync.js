// The chat service: the configuration, the one sync long poll (5 s back-off after a failure),
// the reconfiguration timer (every 60 s, which lets the appliance mint a fresh chat session
// while the loop is down or failing), and what each sync answer sets in motion: invitations
// accepted, arrivals announced, just-joined rooms' older pages, the redraw and a held open.
import { api } from '../api.js';
import { drawList } from './list.js';
import * as mx from './matrix.js';
import { foldSync } from './model.js';
import { S, beingRead, configured, nameOf, userId } from './state.js';
import { announce } from './notify.js';
import { drawPicker } from './picker.js';
import { drawThread, loadOlder, markRead, openThread, revokeMedia, showPane, leaveThread } from './thread.js';

const FILTER = JSON.stringify({ room: { timeline: { limit: 30 }, state: { lazy_load_members: true } }, presence: { types: [] } });
const POLL_MS = 30000;
const BACKOFF_MS = 5000;
const RECONFIGURE_MS = 60000;

let reconfigureTimer = 0;
let generation = 0; // a loop left over from before `stop` ends at its next turn

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

async function readConfig() {
  let config = null;
  try {
    config = await api(mx.CONFIG_PATH);
  } catch (e) {
    config = null;
  }
  S.config = config && typeof config === 'object' && !Array.isArray(config) ? config : null;
  if (S.config) mx.setBasePath(S.config.basePath);
  document.body.setAttribute('data-chat', configured() ? '1' : '0');
}

function redraw() {
  drawList();
  drawThread();
  drawPicker();
}

function fold(answer, opening) {
  const out = foldSync(S.convs, answer, {
    userId: userId(), opening, removed: S.removed, nameOf, beingRead, quotes: S.quotes,
  });
  out.readNow.forEach((conv) => markRead(conv));
  out.invites.forEach((id) => {
    if (!S.removed.has(id)) mx.call('POST', '/_matrix/client/v3/join/' + mx.enc(id), {}).catch(() => {});
  });
  out.left.forEach((id) => S.removed.delete(id));
  out.announce.forEach(([conv, messages]) => announce(conv, messages, nameOf));
  out.joined.forEach((conv) => loadOlder(conv, true));
  if (out.changed) redraw();
  if (S.pendingOpen && S.convs.has(S.pendingOpen) && S.shown) openThread(S.pendingOpen);
}

async function loop(mine) {
  while (S.running && mine === generation) {
    const opening = S.since === '';
    let path = '/_matrix/client/v3/sync?filter=' + mx.enc(FILTER) + '&timeout=' + (opening ? 0 : POLL_MS);
    if (!opening) path += '&since=' + mx.enc(S.since);
    try {
      const answer = await mx.call('GET', path, undefined, S.abort.signal);
      if (mine !== generation) return;
      if (answer && typeof answer.next_batch === 'string') S.since = answer.next_batch;
      fold(answer, opening);
      if (S.connection !== 'online') {
        S.connection = 'online';
        drawList();
      }
    } catch (e) {
      if (!S.running || mine !== generation) return;
      if (S.connection !== 'failed') {
        S.connection = 'failed';
        drawList();
      }
      await sleep(BACKOFF_MS);
    }
  }
}

function startLoop() {
  generation += 1;
  S.running = true;
  S.since = '';
  S.abort = new AbortController();
  S.connection = 'connecting';
  drawList();
  loop(generation);
}

async function reconfigure() {
  if ((S.running && S.connection !== 'failed') || S.starting) return;
  S.starting = true;
  try {
    await readConfig();
    if (configured() && !S.running) startLoop();
  } finally {
    S.starting = false;
  }
  drawList();
}

export async function start() {
  if (S.running || S.starting) return;
  S.starting = true;
  try {
    await readConfig();
  } finally {
    S.starting = false;
  }
  clearInterval(reconfigureTimer);
  reconfigureTimer = setInterval(reconfigure, RECONFIGURE_MS);
  if (configured() && !S.running) startLoop();
  else drawList();
}

export function stop() {
  generation += 1;
  S.running = false;
  revokeMedia();
  S.quotes.clear();
  if (S.abort) S.abort.abort();
  S.abort = null;
  clearInterval(reconfigureTimer);
  reconfigureTimer = 0;
  S.convs.clear();
  S.removed.clear();
  S.since = '';
  S.config = null;
  document.body.setAttribute('data-chat', '0');
  if (S.roomId || S.picking) leaveThread();
  S.picking = false;
  showPane('list');
  drawList();
}
