// Go's exec.LookPath: a name holding a slash is used as it is; any other is searched for in
// the folders of $PATH (an empty entry meaning the working folder). The result names an
// executable regular file.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

Result<std::string> LookPath(std::string_view name);

}  // namespace base
