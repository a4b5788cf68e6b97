// Helpers for the tests of the share inbox and of its endpoints: a scratch inbox and sets
// written into it as the native share handler would.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/temp_dir.h"

namespace share::testing {

using base::TempDir;

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The set folder inbox/id holding items.json with record.
inline std::string writeSet(const std::string& inbox, const std::string& id,
                            const std::string& record) {
  std::string dir = inbox + "/" + id;
  std::filesystem::create_directories(dir);
  writeFile(dir + "/items.json", record);
  return dir;
}

}  // namespace share::testing
