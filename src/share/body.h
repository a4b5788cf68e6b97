// A readable body that is closed when it is destroyed: an item's bytes taken from the inbox,
// or the bytes handed to the share-out host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/error.h"

namespace share {

class Body {
 public:
  virtual ~Body() = default;
  // Up to n bytes into out; 0 once the body has ended.
  virtual base::Result<size_t> Read(char* out, size_t n) = 0;
};

// A body that reads bytes held in memory.
std::unique_ptr<Body> BytesBody(std::string bytes);
// A body that reads an open file and closes it at the end of its life.
std::unique_ptr<Body> FileBody(int fd);

}  // namespace share
