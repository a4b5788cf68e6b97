// NuvroGroupware: what the groupware sections share — the dictionary, the collections and their
// pickers, the record shapes, the error sentences, time zones and date windows, the failure
// line, the re-read of one stored item, links to the system browser, downloads, reminder labels
// and the phone's caller-name directory. A page calls `init` once with its request function,
// translators, language, banner and token (see context.js); the main page does it through its
// list of sections, the sticky-note page with a request function of its own.
import * as collectionsModule from './collections.js';
import * as context from './context.js';
import * as dates from './dates.js';
import * as directory from './directory.js';
import { download } from './download.js';
import { errorText, requestError } from './errors.js';
import { faultLine } from './fault-line.js';
import { linkNode, openInBrowser } from './links.js';
import { remember, recalled } from './memory.js';
import * as page from './page.js';
import { closePickerMenu, fillCollectionMenu, fillCollections } from './pickers.js';
import { setReadOnly } from './readonly.js';
import { contactLabel, fullContact, fullEvent } from './records.js';
import { REMINDER_CHOICES, reminderLabel } from './reminder-labels.js';
import { storedVersion } from './stored.js';
import * as zones from './zones.js';

const NuvroGroupware = {
  strings: context.strings,
  init: context.init,
  get api() { return context.given().api; },
  get t() { return context.given().t; },
  get tf() { return context.given().tf; },
  get lang() { return context.lang(); },
  get banner() { return context.given().banner; },
  get token() { return context.token(); },

  $: page.$,
  show: page.show,
  setMessage: page.setMessage,
  clear: page.clear,

  requestError,
  errorText,

  fullContact,
  fullEvent,
  contactLabel,

  collections: collectionsModule.collections,
  chooseCollection: collectionsModule.chooseCollection,
  writable: collectionsModule.writable,
  fillCollections,
  fillCollectionMenu,
  closePickerMenu,
  remember,
  recalled,
  setReadOnly,

  toLocalInput: zones.toLocalInput,
  fromLocalInput: zones.fromLocalInput,
  usableZone: zones.usableZone,

  rangeFor: dates.rangeFor,
  stepAnchor: dates.stepAnchor,
  rangeLabel: dates.rangeLabel,
  dateText: dates.dateText,

  faultLine,
  storedVersion,
  linkNode,
  openInBrowser,
  download,

  REMINDER_CHOICES,
  reminderLabel,

  sameNumber: directory.sameNumber,
  callerName: directory.callerName,
  warmDirectory: directory.warmDirectory,
  forgetDirectory: directory.forgetDirectory,
};

export default Object.freeze(NuvroGroupware);
