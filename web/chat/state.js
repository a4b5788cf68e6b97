// The chat module's one state, and what every pane reads from it: people's names, the order of
// the list, whether a conversation is being read, sizes and times in words.
import gw from '../groupware/index.js';
import { localPart } from './model.js';

export const DEFAULT_MAX_BYTES = 25165824;

export const S = {
  config: null,
  convs: new Map(),
  roomId: '',
  picking: false, // '' | 'new' | 'forward' while the picker is up
  grouping: false,
  picked: new Set(),
  filter: '',
  notice: '',
  connection: 'connecting',
  since: '',
  running: false,
  starting: false,
  busy: false,
  replyTo: null,
  pendingOpen: '',
  forward: null,
  forwardFrom: '',
  removed: new Set(),
  media: new Map(), // mxc + ' ' + kind -> object address
  quotes: new Map(), // event id -> message, or null when it could not be had
  visible: true,
  pinned: true,
  shown: false, // the chat section is on screen
  abort: null,
};

export const configured = () => Boolean(S.config && S.config.configured === true);
export const userId = () => (S.config && typeof S.config.userId === 'string' ? S.config.userId : '');
export const directory = () => (S.config && Array.isArray(S.config.directory) ? S.config.directory.filter((p) => p && typeof p.userId === 'string') : []);

export function maxBytes() {
  if (!configured()) return 0;
  const n = Number(S.config.maxAttachmentBytes);
  return Number.isFinite(n) && n > 0 ? n : DEFAULT_MAX_BYTES;
}

export function nameOf(id) {
  const person = directory().find((p) => p.userId === id);
  if (person && typeof person.displayName === 'string' && person.displayName) return person.displayName;
  if (id === userId() && typeof S.config.displayName === 'string' && S.config.displayName) return S.config.displayName;
  return localPart(id);
}

export const ordered = () => Array.from(S.convs.values()).sort((a, b) => b.lastTs - a.lastTs);
export const current = () => S.convs.get(S.roomId) || null;
export const threadShown = () => S.shown && S.roomId !== '' && !S.picking;

export const beingRead = (id) => id === S.roomId && threadShown() && S.visible && !document.hidden;

export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return n + ' B';
  if (n < 1024 * 1024) return Math.round(n / 1024) + ' kB';
  if (n < 1024 * 1024 * 1024) return (n / 1024 / 1024).toFixed(1) + ' MB';
  return (n / 1024 / 1024 / 1024).toFixed(1) + ' GB';
}

export const timeText = (ts) => gw.dateText(ts, gw.lang, { hour: '2-digit', minute: '2-digit' });
export const dayTimeText = (ts) => gw.dateText(ts, gw.lang, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
