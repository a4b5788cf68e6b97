// The native share-out host, which shows the system's share dialog for a text or a file
// that the interface hands out. This build on Linux has none; the routes are built and
// tested against the seam all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "share/body.h"

namespace server {

extern const base::Error kShareBusy;    // "a Share dialog is already open"
// A fetched body that broke while the host read it: the Ostrel server failed, not the host.
extern const base::Error kStreamBroke;  // "the appliance's stream broke"

// A text (Body empty) or a file (Body set) to share.
struct ShareOut {
  std::string Text;
  std::string Subject;
  std::string Name;
  std::string Type;
  int64_t Size = -1;  // the byte count, or -1 when not known in advance
  std::unique_ptr<share::Body> Body;

  bool IsText() const { return Body == nullptr; }
};

class ShareOutHost {
 public:
  virtual ~ShareOutHost() = default;
  // True while a share dialog is open.
  virtual bool Busy() = 0;
  // None once the dialog has taken the item; kShareBusy when another dialog is open;
  // share::kTooLarge when the host cannot take that many bytes; the body's error when
  // reading it failed; anything else for other failures.
  virtual base::Error Share(const base::Context& ctx, ShareOut item) = 0;
};

}  // namespace server
