// Helpers for the tests of the share inbox and of its endpoints: a scratch inbox and sets
// written into it as the native share handler would.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace share::testing {

// A fresh folder under /tmp, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/nuvro-share-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
