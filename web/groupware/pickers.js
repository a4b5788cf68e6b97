// Choosing a collection. `fillCollections(select, list, chosen)` fills a select (hidden, with its
// row when it is the row's only element, below two collections). `fillCollectionMenu(button,
// list, chosen, label, onPick)` makes a button open a menu of radio items under it; the caller
// draws again with the new choice after `onPick(href)`, which is called only for a change.
// Keys in the menu: Down/Up (cyclic), Home/End, Escape (back to the button), Tab (closes);
// a press outside it or a resize of the window closes it. One menu is open at a time;
// `closePickerMenu(refocus)` closes it from outside.
import { t } from './context.js';

const GAP_PX = 4; // between the button and the menu
const EDGE_PX = 8; // least room between the menu and the window's right edge
const FOOT_PX = 16; // room kept below the menu
const MIN_HEIGHT_PX = 120;

const nameOf = (c) => String(c.displayName || c.href || '');
const shownName = (c) => (c.writable === true ? nameOf(c) : nameOf(c) + ' (' + t('gw.readOnly') + ')');
const listOf = (v) => (Array.isArray(v) ? v : []);

export function fillCollections(select, list, chosen) {
  const all = listOf(list);
  select.replaceChildren(...all.map((c) => {
    const option = document.createElement('option');
    option.value = c.href;
    option.textContent = shownName(c);
    option.selected = c.href === chosen;
    return option;
  }));
  const few = all.length < 2;
  select.hidden = few;
  const row = select.parentElement;
  if (row && row.children.length === 1) row.hidden = few;
}

// ---- the menu ----------------------------------------------------------------------------

const menus = new WeakMap(); // button -> { list, chosen, label, onPick }
let open = null; // { button, menu }
let menuCount = 0;

function items() { return open ? Array.from(open.menu.querySelectorAll('[role="menuitemradio"]')) : []; }

export function closePickerMenu(refocus = false) {
  if (!open) return false;
  const { button, menu } = open;
  open = null;
  menu.remove();
  button.setAttribute('aria-expanded', 'false');
  button.removeAttribute('aria-controls');
  document.removeEventListener('pointerdown', onPointerDown, true);
  window.removeEventListener('resize', onResize);
  if (refocus) button.focus();
  return true;
}

function onPointerDown(e) {
  if (open && !open.menu.contains(e.target) && !open.button.contains(e.target)) closePickerMenu(false);
}
function onResize() { closePickerMenu(false); }

function place(button, menu) {
  const r = button.getBoundingClientRect();
  menu.style.top = (r.bottom + GAP_PX) + 'px';
  menu.style.right = Math.max(EDGE_PX, window.innerWidth - r.right) + 'px';
  menu.style.maxHeight = Math.max(MIN_HEIGHT_PX, window.innerHeight - r.bottom - FOOT_PX) + 'px';
}

function pick(href) {
  const { button } = open;
  const state = menus.get(button);
  closePickerMenu(true);
  if (state && href !== state.chosen) state.onPick(href);
}

function onMenuKey(e) {
  const all = items();
  const at = all.indexOf(document.activeElement);
  const moveTo = (i) => { e.preventDefault(); all[(i + all.length) % all.length]?.focus(); };
  switch (e.key) {
    case 'ArrowDown': moveTo(at + 1); break;
    case 'ArrowUp': moveTo(at < 0 ? -1 : at - 1); break;
    case 'Home': moveTo(0); break;
    case 'End': moveTo(all.length - 1); break;
    case 'Escape':
      // The page's own Escape would step back out of the view as well.
      e.preventDefault();
      e.stopPropagation();
      closePickerMenu(true);
      break;
    case 'Tab':
      // Focus goes back to the button, so Tab moves on from there.
      closePickerMenu(true);
      break;
    default:
  }
}

function openMenu(button) {
  const state = menus.get(button);
  closePickerMenu(false);
  const menu = document.createElement('div');
  menu.className = 'gw-menu';
  menu.id = 'gwPickerMenu' + (++menuCount);
  menu.setAttribute('role', 'menu');
  menu.setAttribute('aria-label', state.label);
  state.list.forEach((c) => {
    const item = document.createElement('button');
    item.type = 'button';
    item.className = 'gw-menu-item';
    item.tabIndex = -1;
    item.setAttribute('role', 'menuitemradio');
    item.setAttribute('aria-checked', String(c.href === state.chosen));
    const mark = document.createElement('span');
    mark.className = 'gw-menu-mark';
    mark.setAttribute('aria-hidden', 'true');
    const name = document.createElement('span');
    name.className = 'gw-menu-name';
    name.textContent = shownName(c);
    item.append(mark, name);
    item.addEventListener('click', () => pick(c.href));
    menu.append(item);
  });
  menu.addEventListener('keydown', onMenuKey);
  document.body.append(menu);
  place(button, menu);
  open = { button, menu };
  button.setAttribute('aria-expanded', 'true');
  button.setAttribute('aria-controls', menu.id);
  document.addEventListener('pointerdown', onPointerDown, true);
  window.addEventListener('resize', onResize);
  const all = items();
  (all.find((i) => i.getAttribute('aria-checked') === 'true') || all[0])?.focus();
}

function onButtonClick(e) {
  const button = e.currentTarget;
  if (open && open.button === button) closePickerMenu(true);
  else openMenu(button);
}

export function fillCollectionMenu(button, list, chosen, label, onPick) {
  const all = listOf(list);
  if (open && open.button === button) closePickerMenu(false);
  if (!menus.has(button)) button.addEventListener('click', onButtonClick);
  menus.set(button, { list: all, chosen, label, onPick });
  const current = all.find((c) => c.href === chosen);
  const name = label + ': ' + (current ? nameOf(current) : '');
  button.title = name;
  button.setAttribute('aria-label', name);
  button.setAttribute('aria-haspopup', 'menu');
  button.setAttribute('aria-expanded', 'false');
  button.hidden = all.length < 2;
}
