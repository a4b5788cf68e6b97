// A trust recorder: called by the Ostrel client each time it pins a server's certificate,
// it writes the record into the configuration so the next run trusts the same certificate.
// It writes nothing when the configuration names another server by now, or already holds
// the same record; configMu serialises its read-modify-write of the file with the server's.
#pragma once

#include <mutex>
#include <string>

#include "config/config.h"
#include "ostrel/trust.h"

namespace server {

ostrel::PinRecorder trustRecorder(std::mutex& configMu, const char* label,
                                 std::string config::Config::*field,
                                 std::string (config::Config::*authority)() const);

}  // namespace server
