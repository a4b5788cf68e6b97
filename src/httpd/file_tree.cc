/*
 * Looks up files in an embedded set that the constructor sorts by name once, so File and IsDir can
 * binary-search it. Folders are never stored; they follow from names that contain "/". List walks
 * the sorted names and folds every file below a subfolder into one entry for that subfolder.
 */
#include "httpd/file_tree.h"

#include <algorithm>

namespace httpd {
namespace {

// The root's prefix is "", which every name starts with. Other folders get a trailing "/", so for
// folder "a" the name "ab" is not counted as inside it.
std::string DirPrefix(std::string_view dir) { return dir.empty() ? "" : std::string(dir) + "/"; }

}  // namespace

FileTree::FileTree(std::span<const EmbeddedFile> files) : files_(files.begin(), files.end()) {
  std::sort(files_.begin(), files_.end(),
            [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.name < b.name; });
}

const EmbeddedFile* FileTree::File(std::string_view name) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), name,
                             [](const EmbeddedFile& f, std::string_view n) { return f.name < n; });
  return it != files_.end() && it->name == name ? &*it : nullptr;
}

bool FileTree::IsDir(std::string_view name) const {
  if (name.empty()) return true;
  std::string prefix = DirPrefix(name);
  // lower_bound on "a/" finds the first name not below "a/". If that name starts with "a/", some
  // file lies under the folder.
  auto it = std::lower_bound(files_.begin(), files_.end(), prefix,
                             [](const EmbeddedFile& f, const std::string& p) { return f.name < p; });
  return it != files_.end() && it->name.starts_with(prefix);
}

std::vector<FileTree::Entry> FileTree::List(std::string_view dir) const {
  std::string prefix = DirPrefix(dir);
  std::vector<Entry> out;
  for (const EmbeddedFile& f : files_) {
    // For dir "docs" the file "docs/x/y.txt" leaves rest "x/y.txt". The slash found there gives
    // the entry "x" with dir true.
    if (!f.name.starts_with(prefix)) continue;
    std::string_view rest = f.name.substr(prefix.size());
    size_t slash = rest.find('/');
    Entry e{std::string(rest.substr(0, slash)), slash != std::string_view::npos};
    // Files of one subfolder come one after another in sorted order, so a repeat of the previous
    // entry's name is dropped.
    if (out.empty() || out.back().name != e.name) out.push_back(std::move(e));
  }
  // Entry order can differ from full-name order: "b-c" sorts before "b/d", yet entry "b" must come
  // before "b-c".
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

}  // namespace httpd
