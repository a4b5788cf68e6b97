// Multipart bodies (RFC 2046, and the form-data of RFC 7578) held in memory.
//
// Reader walks the parts of a whole body: a preamble before the first boundary line and an
// epilogue after the closing one are ignored; lines end in CRLF; a boundary line may carry
// trailing spaces and tabs. Each part gives its headers and its bytes as sent, with no
// transfer decoding. A body that breaks these rules gives an error, and so does every later
// call.
//
// Writer builds a form with a fresh random boundary, escaping the names it puts in
// Content-Disposition so that no name can end the quoted string or the header line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base::multipart {

struct Header {
  std::string name;
  std::string value;  // without surrounding white space; folded lines joined by a space
};

struct Part {
  std::vector<Header> headers;  // as sent, in order
  std::string_view body;        // points into the reader's body

  // The first value of the header called name (in any letter case), or empty.
  std::string_view Get(std::string_view name) const;
  // The name of a "form-data" Content-Disposition; empty without one.
  std::string FormName() const;
  // The Content-Disposition's filename as sent (no path is taken off); empty without one.
  std::string FileName() const;
};

class Reader {
 public:
  // body must outlive the reader and the parts it gives; boundary must not be empty.
  Reader(std::string_view body, std::string_view boundary);

  // The next part, or nothing after the closing boundary.
  Result<std::optional<Part>> Next();

 private:
  Error open();
  // Where the part that starts at from ends: the CRLF of its closing boundary line.
  Result<size_t> partEnd(size_t from);

  std::string_view body_;
  std::string dashBoundary_;  // "--" boundary
  size_t pos_ = 0;            // where the next part starts
  bool opened_ = false;
  bool done_ = false;
  Error failed_;
};

// The boundary of a "multipart/form-data" content type.
Result<std::string> FormBoundary(std::string_view contentType);

class Writer {
 public:
  // A writer with a boundary of 60 random hexadecimal digits.
  static Result<Writer> New();

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=" and the boundary.
  std::string ContentType() const;

  void AddField(std::string_view name, std::string_view value);
  void AddFile(std::string_view name, std::string_view fileName, std::string_view contentType,
               std::string_view bytes);
  // The body with its closing boundary; the writer is spent.
  std::string Finish() &&;

 private:
  explicit Writer(std::string boundary) : boundary_(std::move(boundary)) {}
  void begin();

  std::string boundary_;
  std::string out_;
};

// A name for a quoted Content-Disposition parameter: every backslash doubled, every double
// quote escaped with a backslash, carriage returns and line feeds dropped.
std::string escapeQuoted(std::string_view name);

}  // namespace base::multipart
