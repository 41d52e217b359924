// The command line's progress line for a long run: on a terminal only,
// once the run has taken more than about a second, rewritten in place (a
// carriage return) a few times a second, and wiped when the work is done,
// so that nothing of it stays on the screen or reaches a file.
//
//   ProgressLine line(STDERR_FILENO);   // silent unless the descriptor is a terminal
//   AttenuationBatch batch = MakeAttenuationBatch(model, line.Callback());
//   batch(frequencies, out);            // "kiv: 42% done, about 1 min 20 s left"
#pragma once

#include <cstddef>

#include "analysis/attenuation_batch.h"
#include "plot/progress_text.h"

namespace kiv {

class ProgressLine {
 public:
  // A run shorter than show_after shows nothing.
  explicit ProgressLine(int fd, double show_after_seconds = 1.0);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // done of total units finished; the line goes once done reaches total.
  void Report(long long done, long long total);
  // Report as a ProgressFn; valid while this object lives.
  ProgressFn Callback();
  // Wipes the line if it is shown.
  void Clear();

 private:
  void Write(const char* text, std::size_t length);

  const int fd_;
  const bool terminal_;
  const double show_after_;
  ProgressClock clock_;
  double last_shown_ = -1.0;  // elapsed seconds at the last update, < 0 before the first
  std::size_t shown_length_ = 0;
};

}  // namespace kiv
