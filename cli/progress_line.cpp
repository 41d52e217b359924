#include "cli/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace kiv {
namespace {

constexpr double UPDATE_SECONDS = 0.25;  // fast enough to read as live, slow enough not to flicker

}  // namespace

ProgressLine::ProgressLine(int fd, double show_after_seconds)
    : fd_(fd), terminal_(isatty(fd) == 1), show_after_(show_after_seconds) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Report(long long done, long long total) {
  if (!terminal_) return;
  if (done >= total) {
    Clear();
    return;
  }
  const double elapsed = clock_.ElapsedSeconds();
  if (elapsed < show_after_) return;
  if (last_shown_ >= 0.0 && elapsed - last_shown_ < UPDATE_SECONDS) return;
  last_shown_ = elapsed;
  std::string text = "\rkiv: ";
  text += clock_.Describe(done, total);
  const std::size_t length = text.size() - 1;
  // Blanks over what a longer line before left.
  if (length < shown_length_) text.append(shown_length_ - length, ' ');
  shown_length_ = length;
  Write(text.data(), text.size());
}

ProgressFn ProgressLine::Callback() {
  return [this](long long done, long long total) { Report(done, total); };
}

void ProgressLine::Clear() {
  if (shown_length_ == 0) return;
  std::string blank(shown_length_ + 2, ' ');  // over the line, the cursor back at its start
  blank.front() = '\r';
  blank.back() = '\r';
  shown_length_ = 0;
  Write(blank.data(), blank.size());
}

// Straight to the descriptor, past stdio's buffer: the line must be on the
// screen now, and a message printed later through stderr follows it.
void ProgressLine::Write(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd_, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a progress line is not worth an error
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace kiv
