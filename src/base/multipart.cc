/*
 * Reads and writes multipart/form-data bodies. Reader works on a body held in memory: the first
 * Next finds the opening boundary line, then each call finds the next delimiter, splits the part's
 * header lines from its bytes and checks the boundary line that follows. The first error is stored
 * in failed_ and returned by every later call, and done_ ends the sequence after the closing
 * boundary. Writer builds a body from fields and files under a random hex boundary that Finish
 * closes, and FormBoundary takes the boundary from a Content-Type header.
 */
#include "base/multipart.h"

#include "base/media_type.h"
#include "base/quote.h"
#include "base/random.h"
#include "base/strings.h"

namespace base::multipart {
namespace {

constexpr std::string_view kCRLF = "\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// RFC 5322: printable ASCII but the colon.
bool validFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c < 33 || c > 126 || c == ':') return false;
  }
  return true;
}

Error malformedLine(std::string_view line) {
  return Error("multipart: malformed header line " + Quote(line));
}

// The headers of a part (everything before its boundary), and where its bytes begin.
struct Head {
  std::vector<Header> headers;
  size_t bodyStart = 0;
};

Result<Head> readHead(std::string_view part) {
  Head head;
  if (part.empty()) return head;  // neither headers nor bytes
  size_t at = 0;
  for (;;) {
    size_t eol = part.find(kCRLF, at);
    // The headers must end with an empty line, so a part holding bytes but no blank line fails.
    if (eol == std::string_view::npos) return Fail("multipart: the headers of a part do not end");
    std::string_view line = part.substr(at, eol - at);
    at = eol + kCRLF.size();
    // The empty line ends the headers: for "A: b\r\n\r\nxyz" the blank line starts at 6, at
    // becomes 8, and the body is "xyz".
    if (line.empty()) break;
    // The line excludes its CRLF but may still hold a lone CR or LF, which makes it malformed.
    if (line.find_first_of("\r\n") != std::string_view::npos) return Fail(malformedLine(line));
    if (isBlank(line.front())) {
      // A folded line continues the header before it.
      if (head.headers.empty()) return Fail(malformedLine(line));
      // The folded text is joined with one space and its outer blanks dropped: "X: a" then "\t b "
      // gives "a b".
      head.headers.back().value += ' ';
      head.headers.back().value += trimBlanks(line);
      continue;
    }
    size_t colon = line.find(':');
    // "Key :v" is refused because a space cannot be part of a name.
    if (colon == std::string_view::npos || !validFieldName(line.substr(0, colon))) {
      return Fail(malformedLine(line));
    }
    head.headers.push_back({std::string(line.substr(0, colon)),
                            std::string(trimBlanks(line.substr(colon + 1)))});
  }
  head.bodyStart = at;
  return head;
}

std::string withoutLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

std::string_view Part::Get(std::string_view name) const {
  for (const Header& h : headers) {
    // Names compare without regard to case and the first header of that name wins; a missing
    // header gives an empty value.
    if (EqualFold(h.name, name)) return h.value;
  }
  return {};
}

std::string Part::FormName() const {
  auto d = ParseMediaType(Get("Content-Disposition"));
  // The name counts only under a form-data disposition, while FileName below accepts any
  // disposition type.
  if (!d || d->type != "form-data") return {};
  auto name = d->params.find("name");
  return name == d->params.end() ? std::string() : name->second;
}

std::string Part::FileName() const {
  auto d = ParseMediaType(Get("Content-Disposition"));
  if (!d) return {};
  auto name = d->params.find("filename");
  return name == d->params.end() ? std::string() : name->second;
}

Reader::Reader(std::string_view body, std::string_view boundary)
    : body_(body), dashBoundary_("--" + std::string(boundary)) {}

namespace {

// After a boundary: optional blanks, then a CRLF. Where the next line starts, or npos.
size_t lineEnd(std::string_view body, size_t at) {
  while (at < body.size() && isBlank(body[at])) ++at;
  // For "--b  \r\nX" with at just after the boundary, the blanks are skipped and the returned
  // index points at X.
  return body.substr(at).starts_with(kCRLF) ? at + kCRLF.size() : std::string_view::npos;
}

// After a closing boundary's "--": optional blanks, then a CRLF or the end of the body.
bool closes(std::string_view body, size_t at) {
  while (at < body.size() && isBlank(body[at])) ++at;
  // Unlike lineEnd, the end of the body also closes, so a final boundary needs no CRLF.
  return at == body.size() || body.substr(at).starts_with(kCRLF);
}

}  // namespace

Error Reader::open() {
  // The first line that is a boundary line; lines before it are the preamble.
  for (size_t at = 0; at < body_.size();) {
    // at only ever moves to the start of a line, so a boundary in the middle of a line is
    // preamble.
    if (body_.substr(at).starts_with(dashBoundary_)) {
      size_t after = at + dashBoundary_.size();
      if (size_t next = lineEnd(body_, after); next != std::string_view::npos) {
        pos_ = next;
        return {};
      }
      // A closing boundary before any opening one is accepted and yields no parts.
      if (body_.substr(after).starts_with("--") && closes(body_, after + 2)) {
        done_ = true;
        return {};
      }
    }
    size_t eol = body_.find(kCRLF, at);
    if (eol == std::string_view::npos) break;
    at = eol + kCRLF.size();
  }
  return Error("multipart: no boundary line opens the body");
}

Result<size_t> Reader::partEnd(size_t from) {
  // The CRLF before a boundary belongs to the delimiter, not to the part's bytes.
  std::string delimiter = std::string(kCRLF) + dashBoundary_;
  for (size_t at = body_.find(delimiter, from); at != std::string_view::npos;
       at = body_.find(delimiter, at + 1)) {
    size_t after = at + delimiter.size();
    // A delimiter at the very end has neither a line end nor "--" after it, so it does not end the
    // part.
    if (after == body_.size()) break;
    // The boundary followed by something else is part of the bytes (RFC 2046 forbids that
    // only to the writer).
    char c = body_[after];
    if (isBlank(c) || c == '\r' || c == '\n') return at;
    if (c == '-' && after + 1 < body_.size() && body_[after + 1] == '-') return at;
  }
  return Fail("multipart: the body ends before its closing boundary");
}

Result<std::optional<Part>> Reader::Next() {
  // Once failed_ is set every call returns it, and the body is not read again.
  if (failed_) return Fail(failed_);
  if (!opened_) {
    opened_ = true;
    if (Error e = open()) {
      failed_ = e;
      return Fail(e);
    }
  }
  if (done_) return std::nullopt;

  auto end = partEnd(pos_);
  if (!end) {
    failed_ = end.error();
    return Fail(failed_);
  }
  std::string_view raw = body_.substr(pos_, *end - pos_);
  auto head = readHead(raw);
  if (!head) {
    failed_ = head.error();
    return Fail(failed_);
  }

  // The boundary line after the part: the next part's, or the closing one. A bad line is
  // the next call's error; this part is whole.
  size_t after = *end + kCRLF.size() + dashBoundary_.size();
  if (body_.substr(after).starts_with("--")) {
    if (closes(body_, after + 2)) {
      done_ = true;
    } else {
      // This part is still returned; only the next call reports the bad line.
      failed_ = Error("multipart: malformed closing boundary line");
    }
  } else if (size_t next = lineEnd(body_, after); next != std::string_view::npos) {
    pos_ = next;
  } else {
    failed_ = Error("multipart: malformed boundary line");
  }
  return Part{std::move(head->headers), raw.substr(head->bodyStart)};
}

Result<std::string> FormBoundary(std::string_view contentType) {
  auto m = ParseMediaType(contentType);
  if (!m) return Fail(m.error());
  if (m->type != "multipart/form-data") return Fail("multipart: not a form-data content type");
  auto b = m->params.find("boundary");
  if (b == m->params.end() || b->second.empty()) return Fail("multipart: no boundary");
  return b->second;
}

Result<Writer> Writer::New() {
  // Thirty random bytes give a boundary of sixty lower-case hex characters.
  auto bytes = RandomBytes(30);
  if (!bytes) return Fail(bytes.error());
  return Writer(HexLower(*bytes));
}

std::string Writer::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

void Writer::begin() {
  // The first boundary has no CRLF before it; each later one needs it so that a reader ends the
  // previous part's bytes there.
  out_ += out_.empty() ? "--" : "\r\n--";
  out_ += boundary_;
  out_ += kCRLF;
}

void Writer::AddField(std::string_view name, std::string_view value) {
  begin();
  out_ += "Content-Disposition: form-data; name=\"" + escapeQuoted(name) + "\"\r\n\r\n";
  out_ += value;
}

void Writer::AddFile(std::string_view name, std::string_view fileName,
                     std::string_view contentType, std::string_view bytes) {
  begin();
  out_ += "Content-Disposition: form-data; name=\"" + escapeQuoted(name) + "\"; filename=\"" +
          escapeQuoted(fileName) + "\"\r\n";
  // Line breaks are removed so that the content type cannot begin another header line.
  out_ += "Content-Type: " + withoutLineBreaks(contentType) + "\r\n\r\n";
  out_ += bytes;
}

std::string Writer::Finish() && {
  // Finish on a writer with no parts gives just "--boundary--\r\n".
  out_ += out_.empty() ? "--" : "\r\n--";
  out_ += boundary_;
  out_ += "--\r\n";
  return std::move(out_);
}

// Drops CR and LF, and backslash-escapes backslash and quote, the two specials ParseMediaType
// unescapes inside a quoted string: a"b\c becomes a\"b\\c.
std::string escapeQuoted(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\r' || c == '\n') continue;
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace base::multipart
