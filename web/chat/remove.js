// Removing a conversation: it leaves the list at once (syncs already in flight ignore it), then
// the room is left and forgotten; a failed leave puts it back and says so.
import ask from '../ask.js';
import gw from '../groupware/index.js';
import { $ } from '../dom.js';
import * as mx from './matrix.js';
import { S, current } from './state.js';
import { drawList } from './list.js';
import { leaveThread } from './thread.js';

async function removeCurrent() {
  const conv = current();
  if (!conv) return;
  const ok = await ask.confirm(gw.t(conv.group ? 'chat.removeGroupAsk' : 'chat.removeDirectAsk'), {
    confirmLabel: gw.t(conv.group ? 'chat.leave' : 'chat.delete'), danger: true,
  });
  if (!ok || S.convs.get(conv.id) !== conv) return;
  S.removed.add(conv.id);
  S.convs.delete(conv.id);
  leaveThread();
  try {
    await mx.call('POST', mx.room(conv.id) + '/leave', {});
  } catch (e) {
    S.removed.delete(conv.id);
    S.convs.set(conv.id, conv);
    drawList();
    gw.setMessage($('chatListFault'), gw.t('chat.err.remove'));
    return;
  }
  mx.call('POST', mx.room(conv.id) + '/forget', {}).catch(() => {});
}

export function wireRemove() {
  $('chatRemove').addEventListener('click', removeCurrent);
}
