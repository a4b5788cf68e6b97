// The sections of the page, one import each: each registers itself with the router as its
// module loads.
import './views/hub/hub.js';
import './views/vpn/vpn.js';
import './views/settings/settings.js';
import './views/groupware.js';
import './chat/chat.js';
import './views/awaiting.js';
