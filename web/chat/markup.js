// The chat view's fixed markup: the list pane, the thread pane and the picker pane. Texts come
// from the dictionary through data-i18n attributes; nothing here holds a message or a name.
const icon = (id) => `<svg class="icon" aria-hidden="true"><use href="#${id}"/></svg>`;

const LIST = `
<div id="chatListPane" class="chat-pane">
  <div class="chat-head">
    <h2 id="chatTitle" class="chat-title" data-i18n="chat.title"></h2>
    <input id="chatSearch" class="field chat-search" type="search" spellcheck="false" autocomplete="off" data-i18n-label="chat.searchField" data-i18n-placeholder="chat.search" hidden>
    <button type="button" id="chatSearchOpen" class="icon-btn" data-i18n-label="chat.search" data-i18n-title="chat.search">${icon('search')}</button>
    <button type="button" id="chatNew" class="icon-btn" data-i18n-label="chat.new" data-i18n-title="chat.new">${icon('plus')}</button>
  </div>
  <p id="chatListFault" class="chat-fault" role="alert" hidden></p>
  <p id="chatListNote" class="chat-note" role="status" hidden></p>
  <ul id="chatList" class="chat-list" data-i18n-label="chat.list"></ul>
  <section id="chatResults" class="chat-results" aria-labelledby="chatResultsHead" hidden>
    <h3 id="chatResultsHead" class="chat-subhead" data-i18n="chat.messages"></h3>
    <p id="chatResultsNote" class="chat-note" role="status" hidden></p>
    <ul id="chatResultList" class="chat-list"></ul>
  </section>
</div>`;

const THREAD = `
<div id="chatThreadPane" class="chat-pane chat-thread" hidden>
  <div class="chat-head">
    <button type="button" id="chatThreadBack" class="icon-btn" data-i18n-label="chat.back" data-i18n-title="chat.back">${icon('chevronLeft')}</button>
    <h2 id="chatThreadName" class="chat-title chat-thread-name"></h2>
    <button type="button" id="chatRemove" class="icon-btn">${icon('bin')}</button>
  </div>
  <p id="chatThreadFault" class="chat-fault" role="alert" hidden></p>
  <div id="chatLog" class="chat-log" role="log" tabindex="0" data-i18n-label="chat.log">
    <button type="button" id="chatOlder" class="btn chat-older" data-i18n="chat.older" hidden></button>
    <ol id="chatMessages" class="chat-messages"></ol>
  </div>
  <div id="chatReply" class="chat-reply" hidden>
    <div class="chat-reply-text"><span id="chatReplyWho" class="chat-reply-who"></span><span id="chatReplyExcerpt" class="chat-reply-excerpt"></span></div>
    <button type="button" id="chatReplyCancel" class="icon-btn" data-i18n-label="chat.cancelReply" data-i18n-title="chat.cancelReply">${icon('close')}</button>
  </div>
  <div id="chatEmoji" class="chat-emoji" role="grid" data-i18n-label="chat.emoji" hidden></div>
  <form id="chatComposer" class="chat-composer" novalidate>
    <button type="button" id="chatAttach" class="icon-btn" data-i18n-label="chat.attach" data-i18n-title="chat.attach">${icon('clip')}</button>
    <input type="file" id="chatFile" hidden>
    <textarea id="chatText" class="chat-text" rows="1" data-i18n-label="chat.composer" data-i18n-placeholder="chat.composer"></textarea>
    <button type="button" id="chatEmojiOpen" class="icon-btn" aria-expanded="false" aria-controls="chatEmoji" data-i18n-label="chat.emoji" data-i18n-title="chat.emoji">${icon('smiley')}</button>
    <button type="submit" id="chatSend" class="icon-btn chat-send" data-i18n-label="chat.send" data-i18n-title="chat.send">${icon('send')}</button>
  </form>
</div>`;

const PICKER = `
<div id="chatPickerPane" class="chat-pane" hidden>
  <div class="chat-head">
    <button type="button" id="chatPickerBack" class="icon-btn" data-i18n-label="chat.back" data-i18n-title="chat.back">${icon('chevronLeft')}</button>
    <h2 id="chatPickerTitle" class="chat-title"></h2>
    <label id="chatGroupRow" class="chat-group-toggle"><input type="checkbox" id="chatGroupToggle" class="switch" role="switch"><span data-i18n="chat.groupToggle"></span></label>
  </div>
  <input id="chatFilter" class="field" type="search" spellcheck="false" autocomplete="off" data-i18n-label="chat.filter" data-i18n-placeholder="chat.filter">
  <input id="chatGroupName" class="field" type="text" maxlength="64" autocomplete="off" data-i18n-label="chat.groupName" data-i18n-placeholder="chat.groupName" hidden>
  <p id="chatPickerNote" class="chat-note" role="status" hidden></p>
  <div id="chatPickerList" class="chat-picker-list"></div>
  <div id="chatPickerFoot" class="chat-picker-foot" hidden>
    <span id="chatPickedCount" class="chat-picked" aria-live="polite"></span>
    <button type="button" id="chatCreate" class="btn btn-primary" data-i18n="chat.create" disabled></button>
  </div>
</div>`;

export function build(view) {
  view.classList.add('chat-view');
  view.innerHTML = LIST + THREAD + PICKER;
}
