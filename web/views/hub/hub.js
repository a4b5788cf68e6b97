// The hub, the home view: a tile for each section that registered one, enabled once the
// features are known by the section's entitlement (and what else it needs), a sentence when
// none is, and the sign-in panels above them.
import { $, flagOn } from '../../dom.js';
import { t } from '../../i18n.js';
import { register, sections, showView } from '../../router.js';
import * as signIn from './signin.js';
import strings from './strings.js';

// The body flags that an entitlement or a tile's readiness reads.
const FLAGS = ['data-vpn', 'data-phone', 'data-phone-avail', 'data-set-up', 'data-chat',
  'data-groupware', 'data-notes', 'data-tasks', 'data-vault', 'data-drive'];

let entitlementsKnown = false;
let homeKnown = false;

const withTile = () => sections().filter((s) => s.tile);
const tileOpens = (s) => (s.entitled ? s.entitled() : true) && (s.ready ? s.ready() : true);

function updateTiles() {
  if (!entitlementsKnown) return;
  withTile().forEach((s) => $(s.tile).setAttribute('aria-disabled', String(!tileOpens(s))));
  drawHomeEmpty();
}

function drawHomeEmpty() {
  const el = $('homeEmpty');
  const anyEnabled = withTile().some((s) => $(s.tile).getAttribute('aria-disabled') !== 'true');
  el.hidden = !entitlementsKnown || anyEnabled;
  if (el.hidden) return;
  el.textContent = !flagOn('data-set-up') ? t('home.empty.setUp')
    : homeKnown ? t('home.empty.none') : t('home.empty.unknown');
}

// With each features answer: whether the appliance told what this account has.
export function showEntitlements(known) {
  homeKnown = known;
  entitlementsKnown = true;
  updateTiles();
}

function init() {
  signIn.wire();
  withTile().forEach((s) => {
    const tile = $(s.tile);
    tile.addEventListener('click', () => {
      if (tile.getAttribute('aria-disabled') !== 'true') showView(s.id);
    });
  });
  new MutationObserver(updateTiles).observe(document.body, { attributes: true, attributeFilter: FLAGS });
}

function retranslate() {
  drawHomeEmpty();
  signIn.retranslate();
}

register({ id: 'home', strings, init, retranslate });
