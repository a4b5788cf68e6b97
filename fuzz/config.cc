// Loading the configuration file, migrations included: a file that loads is saved and loaded
// again unchanged (what migration yields needs no further migration), as long as its text
// is valid UTF-8, which saving keeps.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/utf8.h"
#include "config/config.h"

namespace {

// A private folder for the files of one run, removed at exit.
const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvro-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

bool validText(const config::Config& c) {
  for (const std::string* s : {&c.Ostrel, &c.Username, &c.VpnServer, &c.PbxServer, &c.ServerCert,
                               &c.OstrelCert, &c.PbxCert}) {
    if (!base::ValidUTF8(*s)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string read = (folder() / "read.json").string();
  const std::string saved = (folder() / "saved.json").string();
  if (base::WriteFileAtomic(read, std::string_view(reinterpret_cast<const char*>(data), size), 0600)) {
    std::abort();
  }
  config::Loaded loaded = config::LoadFrom(read);
  if (loaded.error || !validText(loaded.config)) return 0;
  if (config::SaveTo(saved, loaded.config)) std::abort();
  config::Loaded again = config::LoadFrom(saved);
  if (again.error || again.config != loaded.config) std::abort();
  return 0;
}
