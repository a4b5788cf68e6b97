/*
 * Serves an in-memory FileTree. The handler from FileServer maps the URL path to a file or a
 * folder. It redirects paths whose trailing slash or index.html does not fit what they name, and
 * it lists folders that have no index.html. A file goes through ServeContent, which first settles
 * If-Match and If-None-Match and picks a type by extension or by sniffing. It then parses Range
 * with ParseRanges and answers with 200, a single-range 206, a multipart/byteranges 206 or 416.
 * The 200 and 206 replies set Content-Length before their status.
 */
#include "httpd/file_server.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/strings.h"
#include "httpd/escape.h"
#include "httpd/mux.h"

namespace httpd {
namespace {

// For start 7 and length 3 in a 10-byte body, ContentRange gives "bytes 7-9/10", the last byte
// being start + length - 1.
struct Range {
  size_t start;
  size_t length;
  std::string ContentRange(size_t size) const {
    return "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/" +
           std::to_string(size);
  }
};

// Each part of a multipart reply carries some 150 bytes of headers of its own, so many
// tiny ranges make a reply far larger than the file. A hundred bound that overhead at about
// 15 KB; pages and media players ask for one range, download tools for a handful.
constexpr size_t kMaxRanges = 100;

const char kInvalidRange[] = "invalid range";
const char kNoOverlap[] = "invalid range: failed to overlap";

// Accepts an optional '+' and then only a whole number that fits int64_t; empty text, trailing
// characters or overflow give nullopt. A '-' is read as a sign, so callers reject negative values
// themselves.
std::optional<int64_t> ParseInt(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string_view TrimHeaderSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Parses a Range header against a body of size bytes; the error text is the 416 reply.
base::Result<std::vector<Range>> ParseRanges(std::string_view s, size_t size) {
  std::vector<Range> ranges;
  // An empty header yields no ranges, and the caller then serves the whole body.
  if (s.empty()) return ranges;
  if (!s.starts_with("bytes=")) return base::Fail(kInvalidRange);
  s.remove_prefix(6);
  bool noOverlap = false;
  const auto isize = static_cast<int64_t>(size);
  while (true) {
    size_t comma = s.find(',');
    std::string_view ra = TrimHeaderSpace(s.substr(0, comma));
    // Empty elements between commas, as in "bytes=0-1,,5-6", are skipped.
    if (!ra.empty()) {
      size_t dash = ra.find('-');
      if (dash == std::string_view::npos) return base::Fail(kInvalidRange);
      std::string_view start = TrimHeaderSpace(ra.substr(0, dash));
      std::string_view end = TrimHeaderSpace(ra.substr(dash + 1));
      Range r{};
      if (start.empty()) {
        // A suffix: the last N bytes.
        if (end.empty() || end[0] == '-') return base::Fail(kInvalidRange);
        auto n = ParseInt(end);
        if (!n || *n < 0) return base::Fail(kInvalidRange);
        // The suffix is clamped to the body: with size 10, "-2" gives start 8 and length 2, and
        // "-20" gives start 0 and length 10.
        int64_t last = std::min(*n, isize);
        r.start = static_cast<size_t>(isize - last);
        r.length = size - r.start;
        ranges.push_back(r);
      } else {
        auto first = ParseInt(start);
        if (!first || *first < 0) return base::Fail(kInvalidRange);
        // A start at or past the end is dropped rather than failing the header. The header fails
        // with kNoOverlap only when nothing else is left: on 10 bytes "bytes=10-" fails, while
        // "bytes=10-,0-1" serves 0-1.
        if (*first >= isize) {
          noOverlap = true;
        } else {
          r.start = static_cast<size_t>(*first);
          if (end.empty()) {
            r.length = size - r.start;
          } else {
            auto last = ParseInt(end);
            // A negative end also fails here, because the start is never negative.
            if (!last || *first > *last) return base::Fail(kInvalidRange);
            // An end past the body is clamped, so "5-100" on 10 bytes gives length 5.
            int64_t clamped = std::min(*last, isize - 1);
            r.length = static_cast<size_t>(clamped - *first + 1);
          }
          ranges.push_back(r);
        }
      }
    }
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  if (noOverlap && ranges.empty()) return base::Fail(kNoOverlap);
  return ranges;
}

// Go's local redirect: a relative Location that keeps the query, and no body.
void LocalRedirect(ResponseWriter& w, const Request& r, std::string location) {
  // The raw query is appended unchanged, and the 301 is written only when SetLocation accepts the
  // location.
  if (!r.RawQuery().empty()) location += "?" + r.RawQuery();
  if (SetLocation(w, location)) w.WriteHeader(301);
}

// Trailing slashes go first, so "/softphone/" and "/softphone" both give "softphone", while "/"
// gives an empty name.
std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Entries appear in the order tree.List returns them, with folders marked by a trailing slash. The
// href is the path-escaped name, the link text is the HTML-escaped one, and the page goes out in
// one Write.
void DirList(ResponseWriter& w, const FileTree& tree, std::string_view dir) {
  w.Header().set("Content-Type", "text/html; charset=utf-8");
  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const auto& e : tree.List(dir)) {
    std::string name = e.dir ? e.name + "/" : e.name;
    std::string href = EscapePath(name);
    // A colon in the first segment would read as a scheme.
    size_t colon = href.find(':');
    // With no slash in href, find returns npos, so any colon counts: "x:y.txt" becomes
    // "./x:y.txt".
    if (colon != std::string::npos && colon < href.find('/')) href.insert(0, "./");
    body += "<a href=\"" + href + "\">" + HtmlEscape(name) + "</a>\n";
  }
  body += "</pre>\n";
  w.Write(body);
}

std::string ContentType(std::string_view name, std::string_view data) {
  if (auto t = TypeByExtension(name); !t.empty()) return std::string(t);
  // Unknown extensions: text when the first bytes look like text.
  for (unsigned char c : data.substr(0, 512)) {
    // Control bytes other than tab, newline, carriage return, form feed and escape, or DEL, mark
    // the data as binary. Data without them in its first 512 bytes, empty data included, is text.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) || c == 0x7f) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

// If-Match and If-None-Match against a file that has no ETag: only "*" can match.
bool PreconditionsHandled(ResponseWriter& w, const Request& r) {
  std::string_view im = TrimHeaderSpace(r.Header("If-Match"));
  if (!im.empty() && im != "*") {
    w.WriteHeader(412);
    return true;
  }
  std::string_view inm = TrimHeaderSpace(r.Header("If-None-Match"));
  // If-None-Match values other than "*" cannot match a file without an ETag either, so they fall
  // through to a normal reply.
  if (inm == "*") {
    if (r.Method() == "GET" || r.Method() == "HEAD") {
      w.WriteHeader(304);
    } else {
      w.WriteHeader(412);
    }
    return true;
  }
  return false;
}

void ServeContent(ResponseWriter& w, const Request& r, const EmbeddedFile& f) {
  if (PreconditionsHandled(w, r)) return;
  std::string ctype = ContentType(f.name, f.data);
  w.Header().set("Content-Type", ctype);
  const size_t size = f.data.size();
  // A validator in If-Range cannot match a file without ETag or date: serve it whole.
  std::string_view rangeHeader = r.Header("Range");
  bool getOrHead = r.Method() == "GET" || r.Method() == "HEAD";
  // Any If-Range value drops the Range header, and so does any method other than GET or HEAD.
  if (!getOrHead || !r.Header("If-Range").empty()) rangeHeader = {};
  auto ranges = ParseRanges(rangeHeader, size);
  if (!ranges) {
    if (ranges.error().Text() == kNoOverlap) {
      w.Header().set("Content-Range", "bytes */" + std::to_string(size));
    }
    Error(w, ranges.error().Text(), 416);
    return;
  }
  // Ranges that ask for more than the file holds, overlapping or too many to be worth
  // their part headers: the whole file answers them.
  size_t total = 0;
  // Summing the lengths catches overlap: on 10 bytes, "0-9,0-9" totals 20 and is served whole.
  // More than kMaxRanges ranges are also served whole, even when each byte is asked for once.
  for (const Range& ra : *ranges) total += ra.length;
  if (total > size || ranges->size() > kMaxRanges) ranges->clear();

  unsigned status = 200;
  std::string body;
  std::string_view send = f.data;
  if (ranges->size() == 1) {
    const Range& ra = ranges->front();
    send = f.data.substr(ra.start, ra.length);
    status = 206;
    w.Header().set("Content-Range", ra.ContentRange(size));
  } else if (ranges->size() > 1) {
    auto rnd = base::RandomBytes(30);
    // If RandomBytes fails, a fixed fill of the same 30 bytes takes the place of the random ones.
    std::string boundary = base::HexLower(rnd ? *rnd : std::string(30, '\x5a'));
    for (size_t i = 0; i < ranges->size(); ++i) {
      const Range& ra = (*ranges)[i];
      // Each delimiter after the first starts with CRLF, which ends the previous part's data, and
      // the closing delimiter adds "--".
      body += (i == 0 ? "--" : "\r\n--") + boundary + "\r\n";
      body += "Content-Range: " + ra.ContentRange(size) + "\r\nContent-Type: " + ctype + "\r\n\r\n";
      body += f.data.substr(ra.start, ra.length);
    }
    body += "\r\n--" + boundary + "--\r\n";
    send = body;
    status = 206;
    w.Header().set("Content-Type", "multipart/byteranges; boundary=" + boundary);
  }
  w.Header().set("Accept-Ranges", "bytes");
  // Content-Length is set before WriteHeader from the bytes that would be sent, so a HEAD reply
  // reports the same length without a body.
  w.Header().set("Content-Length", std::to_string(send.size()));
  w.WriteHeader(status);
  if (r.Method() != "HEAD") w.Write(send);
}

}  // namespace

std::string_view TypeByExtension(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".avif", "image/avif"},
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".wav", "audio/wav"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
  };
  // Only the text after the last dot of the base name counts, lowercased: "Site.JS" gives the
  // JavaScript type, while "a.tar.gz" or a name without a dot gives an empty view.
  std::string_view base = BaseName(name);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext = base::ToLower(base.substr(dot));
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return {};
}

Handler FileServer(const std::shared_ptr<const FileTree>& tree) {
  // The handler holds its own reference to the tree, which keeps the tree alive for as long as the
  // handler exists.
  return [tree](ResponseWriter& w, Request& r) {
    std::string upath = r.Path().starts_with('/') ? r.Path() : "/" + r.Path();
    // This is checked on the raw path before cleaning, so "/vendor/index.html?token=t" redirects
    // to "./?token=t" instead of serving the file.
    if (upath.ends_with("/index.html")) {
      LocalRedirect(w, r, "./");
      return;
    }
    std::string name = CleanPath(upath);
    // The tree's names have no leading slash, and a folder no trailing one.
    std::string rel = name.substr(1);
    if (rel.ends_with('/')) rel.pop_back();
    const EmbeddedFile* file = tree->File(rel);
    // A file of that name wins over a folder.
    bool dir = file == nullptr && tree->IsDir(rel);
    if (file == nullptr && !dir) {
      Error(w, "404 page not found", 404);
      return;
    }
    // Redirect targets are relative to the request path: "/softphone" goes to "softphone/" and
    // "/app.js/" to "../app.js".
    if (dir && !upath.ends_with('/')) {
      LocalRedirect(w, r, std::string(BaseName(upath)) + "/");
      return;
    }
    if (!dir && upath.ends_with('/')) {
      LocalRedirect(w, r, "../" + std::string(BaseName(upath)));
      return;
    }
    if (dir) {
      // The root folder has the empty name, so its index is looked up as "index.html".
      file = tree->File(rel.empty() ? "index.html" : rel + "/index.html");
      if (file == nullptr) {
        DirList(w, *tree, rel);
        return;
      }
    }
    ServeContent(w, r, *file);
  };
}

}  // namespace httpd
