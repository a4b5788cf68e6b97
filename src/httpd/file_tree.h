// A read-only tree of files held in memory (the interface files embedded at build time).
// Names are relative, "/"-separated, without a leading slash; folders are implied by them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace httpd {

struct EmbeddedFile {
  std::string_view name;
  std::string_view data;
};

class FileTree {
 public:
  explicit FileTree(std::span<const EmbeddedFile> files);

  // The file of that name, or null.
  const EmbeddedFile* File(std::string_view name) const;
  // True for "" (the root) and every folder that holds a file.
  bool IsDir(std::string_view name) const;
  struct Entry {
    std::string name;
    bool dir;
  };
  // The entries directly in a folder, sorted by name.
  std::vector<Entry> List(std::string_view dir) const;

 private:
  std::vector<EmbeddedFile> files_;  // sorted by name
};

}  // namespace httpd
