#include "cli/temporary_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kiv {

std::optional<TemporaryFile> TemporaryFile::Create(const std::string& suffix) {
  const char* directory = std::getenv("TMPDIR");
  std::string name = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                     "/kiv-XXXXXX" + suffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return std::nullopt;
  close(fd);
  return TemporaryFile(buffer.data());
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

std::optional<std::string> TemporaryFile::CopyTo(std::FILE* out) const {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path_.c_str(), "rb"), &std::fclose);
  if (!in) return "cannot read the picture back: " + std::string(std::strerror(errno));
  char chunk[64 * 1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
    if (std::fwrite(chunk, 1, got, out) != got) {
      return "cannot write the standard output: " + std::string(std::strerror(errno));
    }
  }
  if (std::ferror(in.get())) return "cannot read the picture back: " + std::string(std::strerror(errno));
  if (std::fflush(out) != 0) {
    return "cannot write the standard output: " + std::string(std::strerror(errno));
  }
  return std::nullopt;
}

}  // namespace kiv
