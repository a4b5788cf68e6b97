// Beast's request parser with the limits its field store needs: that store keeps each
// field's name and value lengths in 16 bits and throws past them, so a field that would not
// fit is refused as the head's limit ("431") before anything is stored. Trailers of chunked
// bodies pass through the same check.
#pragma once

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

namespace httpd {

class RequestParser final : public boost::beast::http::request_parser<boost::beast::http::buffer_body> {
 public:
  // Go's default limit on a request head: 1 MiB and 4 KiB of slack.
  static constexpr size_t kHeadLimit = (1 << 20) + 4096;
  // The longest name or value the field store can hold (its lengths count two more bytes).
  static constexpr size_t kFieldLimit = 65535 - 2;

  RequestParser() {
    header_limit(kHeadLimit);
    body_limit(boost::none);
  }

 private:
  void on_field_impl(boost::beast::http::field name, boost::beast::string_view nameText,
                     boost::beast::string_view value, boost::beast::error_code& ec) override {
    if (nameText.size() > kFieldLimit || value.size() > kFieldLimit) {
      ec = boost::beast::http::error::header_limit;
      return;
    }
    get().insert(name, nameText, value);
  }
};

}  // namespace httpd
