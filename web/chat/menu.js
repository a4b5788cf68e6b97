// The message menu: Reply and Forward for a message the server holds, "Send to…" when the page
// can hand items to the system's sharing, Delete for the user's own. It opens beside the
// message on its own side, inside the window and never above the log; arrow keys move through
// it; Escape, a press outside or a scroll of the log closes it.
import ask from '../ask.js';
import gw from '../groupware/index.js';
import { $ } from '../dom.js';
import { S, userId } from './state.js';
import * as mx from './matrix.js';
import { strike } from './model.js';
import { drawReply, drawThread, fault } from './thread.js';
import { drawList } from './list.js';
import { openForward } from './picker.js';

let menu = null; // { node, returnFocus, scrollTop }

export function closeMenu(refocus = false) {
  if (!menu) return false;
  const { node, returnFocus } = menu;
  menu = null;
  node.remove();
  document.removeEventListener('pointerdown', outside, true);
  if (refocus && returnFocus && returnFocus.isConnected) returnFocus.focus();
  return true;
}

function outside(e) {
  if (menu && !menu.node.contains(e.target)) closeMenu();
}

const reached = (m) => !m.pending && !m.failed && !m.id.startsWith('local-');
const shareOut = () => Boolean(window.NuvroShare && typeof window.NuvroShare.outEnabled === 'function' && window.NuvroShare.outEnabled());

async function remove(conv, m) {
  if (!reached(m)) {
    const ok = await ask.confirm(gw.t('chat.discardAsk'), { confirmLabel: gw.t('chat.delete'), danger: true });
    if (!ok) return;
    conv.messages = conv.messages.filter((x) => x !== m);
    drawThread();
    drawList();
    return;
  }
  const ok = await ask.confirm(gw.t('chat.deleteAsk'), { confirmLabel: gw.t('chat.delete'), danger: true });
  if (!ok) return;
  try {
    await mx.call('PUT', mx.room(conv.id) + '/redact/' + mx.enc(m.id) + '/' + mx.enc(mx.txnId()), {});
    strike(m);
    drawThread();
    drawList();
  } catch (e) {
    fault(gw.t('chat.err.delete'));
  }
}

function items(conv, m) {
  const list = [];
  if (reached(m)) {
    list.push(['chat.reply', () => {
      S.replyTo = m;
      drawReply();
      $('chatText').focus();
    }]);
    list.push(['chat.forward', () => openForward(conv, m)]);
    if (shareOut()) list.push(['chat.sendTo', () => window.NuvroShare.shareChatMessage(m)]);
  }
  if (m.sender === userId()) list.push(['chat.delete', () => remove(conv, m)]);
  return list;
}

function place(node, anchor, own) {
  const box = anchor.getBoundingClientRect();
  const log = $('chatLog').getBoundingClientRect();
  const width = node.offsetWidth;
  const height = node.offsetHeight;
  let left = own ? box.right - width : box.left;
  left = Math.max(8, Math.min(left, window.innerWidth - width - 8));
  let top = box.bottom + 4;
  if (top + height > window.innerHeight - 8) top = box.top - height - 4;
  top = Math.max(log.top, Math.min(top, window.innerHeight - height - 8));
  node.style.left = left + 'px';
  node.style.top = top + 'px';
}

function keys(e) {
  const buttons = Array.from(menu.node.querySelectorAll('button'));
  const at = buttons.indexOf(document.activeElement);
  if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    const step = e.key === 'ArrowDown' ? 1 : -1;
    buttons[(at + step + buttons.length) % buttons.length].focus();
  } else if (e.key === 'Home' || e.key === 'End') {
    e.preventDefault();
    buttons[e.key === 'Home' ? 0 : buttons.length - 1].focus();
  } else if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    closeMenu(true);
  } else if (e.key === 'Tab') {
    closeMenu(true);
  }
}

export function openMenu(conv, m, anchor) {
  closeMenu();
  const list = items(conv, m);
  if (!list.length) return;
  const node = document.createElement('div');
  node.className = 'gw-menu chat-menu';
  node.setAttribute('role', 'menu');
  node.setAttribute('aria-label', gw.t('chat.messageMenu'));
  list.forEach(([key, act]) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'gw-menu-item';
    b.setAttribute('role', 'menuitem');
    b.textContent = gw.t(key);
    b.dataset.action = key;
    b.addEventListener('click', () => {
      closeMenu();
      act();
    });
    node.append(b);
  });
  node.addEventListener('keydown', keys);
  document.body.append(node);
  place(node, anchor, m.sender === userId());
  menu = { node, returnFocus: anchor, scrollTop: $('chatLog').scrollTop };
  document.addEventListener('pointerdown', outside, true);
  node.querySelector('button').focus();
}

// A scroll of the log closes the menu; a scroll event that moved nothing (one queued before the
// menu opened) does not.
export function logScrolled() {
  if (menu && $('chatLog').scrollTop !== menu.scrollTop) closeMenu();
}
