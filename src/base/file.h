// File helpers with the error texts of Go's os package ("open PATH: no such file or
// directory"). Every descriptor opened here is close-on-exec.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// Sentinel wrapped by ReadFile when the file does not exist.
extern const Error kNotExist;

Result<std::string> ReadFile(const std::string& path);
// Creates path and its missing parents with mode (before the umask), like os.MkdirAll.
Error MakeDirs(const std::string& path, mode_t mode);
// Replaces path with data atomically: a temporary file in the same folder (created with
// mode), flushed to disk, then renamed over path. A failure leaves the old file intact; a
// failed write is reported as "write PATH: …", naming path.
Error WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);
// Whether name (a file name without its folder) is one of the temporary names that
// WriteFileAtomic gives the file named target: target, ".tmp-" and 12 lowercase hex digits.
bool IsAtomicWriteTemporary(std::string_view target, std::string_view name);
// Writes all of data to an open descriptor, retrying short writes and EINTR.
Error WriteAll(int fd, std::string_view data);

std::string DirName(std::string_view path);

// The user's home folder: $HOME, else the password database; empty when neither says.
std::string HomeDir();

}  // namespace base
