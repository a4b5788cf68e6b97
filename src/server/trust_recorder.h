// A trust recorder: called by the Ostrel client each time it pins a server's certificate,
// it writes the record into the configuration so the next run trusts the same certificate.
// It writes nothing when the configuration names another server by now, or already holds
// the same record; it holds the store's lock across its read-modify-write of the file.
#pragma once

#include <string>

#include "config/config.h"
#include "ostrel/trust.h"
#include "server/config_store.h"

namespace server {

ostrel::PinRecorder trustRecorder(ConfigStore& config, const char* label,
                                  std::string config::Config::*field,
                                  std::string (config::Config::*authority)() const);

}  // namespace server
