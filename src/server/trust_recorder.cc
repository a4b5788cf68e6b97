/*
 * Builds the recorder as a closure over the store and two member pointers, so one function serves
 * each server's field; it captures the store by reference, so the store must outlive the recorder.
 */
#include "server/trust_recorder.h"

#include "base/log.h"

namespace server {

ostrel::PinRecorder trustRecorder(ConfigStore& config, const char* label,
                                  std::string config::Config::*field,
                                  std::string (config::Config::*authority)() const) {
  return [&config, label, field, authority](const std::string& host, const std::string& record) {
    auto lock = config.Lock();
    config::Loaded loaded = config.Load();
    // A configuration that cannot be read is left alone, and nothing is recorded.
    if (loaded.error) return;
    config::Config& c = loaded.config;
    if ((c.*authority)() != host || ostrel::sameRecord(c.*field, record)) return;
    c.*field = record;
    if (base::Error e = config.Save(c)) {
      base::log::Warning(std::string("could not persist the ") + label + " trust record: " + e.Text());
    }
  };
}

}  // namespace server
