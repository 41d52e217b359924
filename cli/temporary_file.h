// A file of our own in the temporary directory, removed when the object
// goes: where a picture bound for standard output is rendered first, since
// the picture writer names the format by the file's extension.
//
//   std::optional<TemporaryFile> t = TemporaryFile::Create(".png");
//   write_plot_file(t->path(), ...);
//   if (auto error = t->CopyTo(stdout)) ...
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace kiv {

class TemporaryFile {
 public:
  // A new empty file in $TMPDIR (or /tmp) whose name ends in suffix;
  // nullopt with errno set when none can be made.
  static std::optional<TemporaryFile> Create(const std::string& suffix);

  TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  const std::string& path() const { return path_; }

  // Writes the file's bytes to out and flushes it; an error text on failure.
  std::optional<std::string> CopyTo(std::FILE* out) const;

 private:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace kiv
