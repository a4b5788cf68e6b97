/*
 * Every writer sets the JSON content type and no-store before the status. writeJSON adds a line
 * feed, writeErr wraps a message as {"error": ...} through writeJSON, and writeChatJSON writes its
 * bytes unchanged, with no line feed.
 */
#include "server/reply.h"

#include <string>

#include "base/json.h"

namespace server {
namespace {

void setJSONHeaders(httpd::ResponseWriter& w) {
  w.Header().set("Content-Type", "application/json; charset=utf-8");
  w.Header().set("Cache-Control", "no-store");
}

}  // namespace

void writeJSON(httpd::ResponseWriter& w, unsigned status, std::string_view json) {
  setJSONHeaders(w);
  w.WriteHeader(status);
  std::string body;
  // Reserving room for the line feed lets the body go out in one Write.
  body.reserve(json.size() + 1);
  body += json;
  body += '\n';
  w.Write(body);
}

void writeErr(httpd::ResponseWriter& w, unsigned status, std::string_view message) {
  base::json::Writer j;
  j.BeginObject().Member("error", message).EndObject();
  writeJSON(w, status, j.Text());
}

void writeChatJSON(httpd::ResponseWriter& w, unsigned status, std::string_view bytes) {
  setJSONHeaders(w);
  w.WriteHeader(status);
  w.Write(bytes);
}

}  // namespace server
