/*
 * Decodes the softphone configuration JSON into an Account. The four plain fields are filled by
 * key, and each iceServers entry is kept as its serialized JSON text. An iceServers value that is
 * not an array fails with a message naming its JSON kind.
 */
#include "ostrel/account.h"

#include <boost/json/kind.hpp>
#include <boost/json/serialize.hpp>

#include "base/json.h"

namespace ostrel {

base::Result<Account> decodeAccount(std::string_view json) {
  Account a;
  auto iceServers = [&a](const boost::json::value& v) -> base::Error {
    if (!v.is_array()) {
      return base::Error(std::string("json: cannot unmarshal ") + boost::json::to_string(v.kind()).data() +
                         " into field iceServers of type array");
    }
    a.IceServers.clear();
    // Entries may be any JSON value; each is re-serialized, not checked.
    for (const auto& item : v.get_array()) a.IceServers.push_back(boost::json::serialize(item));
    return {};
  };
  base::Error e = base::json::DecodeText(json, {{"configured", &a.Configured},
                                                {"extension", &a.Extension},
                                                {"password", &a.Password},
                                                {"displayName", &a.DisplayName},
                                                {"iceServers", iceServers}});
  if (e) return base::Fail(e);
  return a;
}

}  // namespace ostrel
