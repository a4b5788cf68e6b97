#include "server/trust_recorder.h"

#include <cstdio>

namespace server {

ostrel::PinRecorder trustRecorder(std::mutex& configMu, const char* label,
                                 std::string config::Config::*field,
                                 std::string (config::Config::*authority)() const) {
  return [&configMu, label, field, authority](const std::string& host, const std::string& record) {
    std::lock_guard lock(configMu);
    config::Loaded loaded = config::Load();
    if (loaded.error) return;
    config::Config& c = loaded.config;
    if ((c.*authority)() != host || ostrel::sameRecord(c.*field, record)) return;
    c.*field = record;
    if (base::Error e = config::Save(c)) {
      std::fprintf(stderr, "could not persist the %s trust record: %s\n", label, e.Text().c_str());
    }
  };
}

}  // namespace server
