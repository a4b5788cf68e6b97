#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "config/config.h"

namespace config {
namespace {

// A save writes a few hundred bytes and renames them at once; a temporary file this old
// belongs to no save still running.
constexpr auto kStaleAfter = std::chrono::minutes(1);

}  // namespace

void RemoveStaleTemporariesOf(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string target = fs::path(path).filename().string();
  const auto cutoff = fs::file_time_type::clock::now() - kStaleAfter;
  std::error_code ec;
  for (fs::directory_iterator it(base::DirName(path), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!base::IsAtomicWriteTemporary(target, it->path().filename().string())) continue;
    std::error_code entryEc;
    if (it->symlink_status(entryEc).type() != fs::file_type::regular) continue;
    auto modified = it->last_write_time(entryEc);
    if (entryEc || modified > cutoff) continue;
    fs::remove(it->path(), entryEc);
  }
}

void RemoveStaleTemporaries() { RemoveStaleTemporariesOf(FilePath()); }

}  // namespace config
