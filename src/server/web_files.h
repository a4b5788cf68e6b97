// The interface files (the web/ folder), embedded into the executable at build time.
#pragma once

#include <span>

#include "httpd/file_tree.h"

namespace server {

std::span<const httpd::EmbeddedFile> webFiles();

}  // namespace server
