// Serves a FileTree the way Go's http.FileServer serves a file system: "/" and folders
// serve their index.html or else an HTML list of entries; ".../index.html" redirects to
// its folder; the content type follows the extension; Range requests are honoured (one
// range as 206, several as multipart/byteranges); anything missing is a plain 404.
#pragma once

#include <memory>
#include <string_view>

#include "httpd/file_tree.h"
#include "httpd/listener.h"

namespace httpd {

Handler FileServer(const std::shared_ptr<const FileTree>& tree);

// The content type for a file name, by extension; empty when unknown.
std::string_view TypeByExtension(std::string_view name);

}  // namespace httpd
