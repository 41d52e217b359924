#include "cli/stderr_sink.h"

#include <cstdio>

#include "cli/display_text.h"

namespace kiv {

void StderrSink::ShowMessage(const std::string& text) {
  const std::string shown = ToDisplayText(text);
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace kiv
