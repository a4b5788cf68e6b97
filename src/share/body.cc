/*
 * Two Body implementations behind the factory functions. One reads a string it owns from a moving
 * offset; the other reads a file descriptor it owns and closes when it is destroyed.
 */
#include "share/body.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace share {
namespace {

class Bytes : public Body {
 public:
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  base::Result<size_t> Read(char* out, size_t n) override {
    // at_ never passes the string's size, so the subtraction cannot wrap; at the end k is 0, which
    // marks the end of the body.
    size_t k = std::min(n, bytes_.size() - at_);
    std::memcpy(out, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

class File : public Body {
 public:
  explicit File(int fd) : fd_(fd) {}
  ~File() override { ::close(fd_); }
  // Copying is deleted so the descriptor is closed exactly once.
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  base::Result<size_t> Read(char* out, size_t n) override {
    for (;;) {
      ssize_t k = ::read(fd_, out, n);
      // A read interrupted by a signal is retried; any other failure is returned with its errno.
      if (k >= 0) return static_cast<size_t>(k);
      if (errno != EINTR) return base::Fail(base::SystemError("read", errno));
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Body> BytesBody(std::string bytes) { return std::make_unique<Bytes>(std::move(bytes)); }
std::unique_ptr<Body> FileBody(int fd) { return std::make_unique<File>(fd); }

}  // namespace share
