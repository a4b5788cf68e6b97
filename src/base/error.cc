/*
 * Builds each error as an immutable node holding its full text and a shared link to the node it
 * wraps. Wrap and Annotate therefore compose the text once, and Is walks that chain comparing node
 * addresses. ErrnoText and SystemError turn errno values into messages of the same lower-case
 * form.
 */
#include "base/error.h"

#include <cctype>
#include <cstring>

namespace base {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr})) {}

Error Error::Wrap(std::string_view prefix, const Error& cause) { return Wrap(prefix, cause, ""); }

// The whole text is built here, so Text is a plain lookup. Wrapping an empty cause gives "prefix:
// " with a null link, so Is stops there.
Error Error::Wrap(std::string_view prefix, const Error& cause, std::string_view suffix) {
  Error e;
  std::string text(prefix);
  text += ": ";
  text += cause.Text();
  text += suffix;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), cause.node_});
  return e;
}

Error Error::Annotate(const Error& cause, std::string_view detail) {
  Error e;
  std::string text = cause.Text();
  text += ": ";
  text += detail;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), cause.node_});
  return e;
}

const std::string& Error::Text() const {
  static const std::string none;
  // An empty error has no node, so a static empty string gives a reference that stays valid after
  // the call.
  return node_ ? node_->text : none;
}

bool Error::Is(const Error& target) const {
  // An empty target has a null node, which the loop never compares against, so Is on an empty
  // target is always false.
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

std::string ErrnoText(int err) {
  char buf[256];
  // This relies on the GNU strerror_r, which returns a char* that may point into buf or at a fixed
  // string.
  std::string text = strerror_r(err, buf, sizeof buf);
  // System messages read like the rest of ours: lower case ("no such file or directory").
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      !std::isupper(static_cast<unsigned char>(text[1]))) {
    // Only a capital followed by a non-capital is lowered: "No such file" becomes "no such file",
    // while a message that starts with two capitals is kept as it is.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

Error SystemError(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  text += ErrnoText(err);
  return Error(std::move(text));
}

}  // namespace base
