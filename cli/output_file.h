// Writing an output file so that it is never lost, misplaced or half-written.
//
//   std::optional<std::string> error = WriteOutputFile("plot.png", bytes);
//   if (error) show(*error);                // "cannot write plot.png: No space left on device"
//
// The path is used byte for byte as given. A regular file (or a name that
// does not exist yet) is written to a temporary file in the same folder,
// flushed to disk and renamed over the target only when complete: on any
// failure, or an interrupt (pending_removal.h), the old file stays whole and
// no temporary file is left; two runs writing at once leave one complete
// file. A symlink to a regular file replaces the file it points to, not the
// link. An existing target that is not a regular file (a FIFO, /dev/null,
// /dev/stdout) is opened and written into, as a shell redirection would,
// never replaced. When the folder takes no new file but the file itself is
// writable, the file is written in place instead.
//
// A replaced file keeps its permission bits (and owner, where allowed); a
// new one gets 0666 less the umask, as a shell redirection would give it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

std::optional<std::string> WriteOutputFile(const std::string& path, std::string_view bytes);

// Writes the bytes to standard output (file descriptor 1) and reports a
// failed write, a full disk or a closed pipe.
std::optional<std::string> WriteStandardOutput(std::string_view bytes);

}  // namespace kiv
