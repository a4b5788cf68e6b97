// Error values. An Error is either empty (no error) or a message with an optional wrapped
// cause. Fixed conditions are sentinels: Error values made once and compared by identity
// with Is, which also looks through the causes that an error wraps.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message);

  // "prefix: cause", keeping cause attached so that Is still finds it.
  static Error Wrap(std::string_view prefix, const Error& cause);
  // "prefix: cause" followed by suffix (Go's "%s: %w (...)"), keeping cause attached.
  static Error Wrap(std::string_view prefix, const Error& cause, std::string_view suffix);
  // "cause: detail" (Go's "%w: ..."), keeping cause attached so that Is still finds it.
  static Error Annotate(const Error& cause, std::string_view detail);

  explicit operator bool() const { return node_ != nullptr; }
  const std::string& Text() const;

  // True when this error or one that it wraps is target (the same value, not equal text).
  bool Is(const Error& target) const;

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
  };
  std::shared_ptr<const Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

// The text of errno's value as strerror gives it, in lower case like our own messages.
std::string ErrnoText(int err);
// "what: <strerror(err)>", the form of failed system calls.
Error SystemError(std::string_view what, int err);

}  // namespace base
