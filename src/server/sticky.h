// The native host of sticky-note windows, as the sticky routes reach it, and their guard.
// The host owns the windows and their list; the server keeps no sticky state. The host is
// called from request tasks, several at once, and serialises its own work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "httpd/listener.h"

namespace server {

// Open's answer when no more notes fit on the desktop.
extern const base::Error kStickyLimit;  // "the desktop holds the most sticky notes it may"

// A note on the desktop: its address on the Ostrel server and that of its collection.
struct StickyNote {
  std::string Note;
  std::string Collection;
};

struct StickyNotes {
  std::vector<StickyNote> notes;
  int64_t limit = 0;  // the most the desktop may hold
};

class StickyHost {
 public:
  virtual ~StickyHost() = default;
  // Whether the host can show sticky windows now.
  virtual bool Ready() = 0;
  // The notes on the desktop. A host that shows none need not say so.
  virtual StickyNotes List() { return {}; }
  // Shows the note's window (nothing when it is shown already); kStickyLimit when full.
  virtual base::Error Open(const std::string& note, const std::string& collection);
  // Asks the note's page to save, then closes its window: false when it stays (an edit could
  // not be saved) or there was none.
  virtual bool Close(const std::string& /*note*/) { return false; }
  // Gives the note's window the colour "#rrggbb" (lower case): false when there is none.
  virtual bool Paint(const std::string& /*note*/, const std::string& /*color*/) { return false; }
  // The note's page answered a save request: false when the host was not waiting for it.
  virtual bool Flushed(const std::string& /*note*/, bool /*saved*/) { return false; }
};

// Offered by a sticky host that keeps its notes per account: told, after the settings
// changed the Ostrel authority or the user name, of the new ones.
class AccountListener {
 public:
  virtual ~AccountListener() = default;
  virtual void AccountChanged(const std::string& authority, const std::string& username) = 0;
};

// Offered by a host that numbers its save requests: as Flushed, but counting only for the
// numbered request.
class StickyFlushRequests {
 public:
  virtual ~StickyFlushRequests() = default;
  virtual bool FlushedRequest(const std::string& note, bool saved, uint64_t request) = 0;
};

// Offered by a host that can move a note's window as the pointer drags it.
class StickyMover {
 public:
  virtual ~StickyMover() = default;
  // True when the host started moving the note's window.
  virtual bool Drag(const std::string& note) = 0;
};

// Offered by a host on a desktop that gives sticky windows only the behaviour of ordinary
// windows (no keeping on top, no skipping the task bar).
class StickyOrdinary {
 public:
  virtual ~StickyOrdinary() = default;
  virtual bool Ordinary() = 0;
};

using StickyHandler = std::function<void(httpd::ResponseWriter&, httpd::Request&, StickyHost&)>;

// Answers 405 "<METHOD> required" for another method, 409 "stickyUnsupported" without a
// ready host, and otherwise calls h with the host. Used inside auth.
httpd::Handler stickyRoute(std::string method, std::shared_ptr<StickyHost> host, StickyHandler h);

}  // namespace server
