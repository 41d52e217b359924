#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace kiv {
namespace {

// A pseudo-terminal: kiv writes to the terminal side, the test reads what
// the screen would get.
class Terminal {
 public:
  Terminal() {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) return;
    terminal_ = open(ptsname(controller_), O_RDWR | O_NOCTTY);
    fcntl(controller_, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    if (terminal_ >= 0) close(terminal_);
    if (controller_ >= 0) close(controller_);
  }
  int fd() const { return terminal_; }
  std::string Screen() {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(controller_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  int controller_ = -1;
  int terminal_ = -1;
};

TEST(ProgressLineTest, RewritesOneLineInPlaceAndWipesItAtTheEnd) {
  Terminal terminal;
  ASSERT_GE(terminal.fd(), 0) << "no pseudo-terminal";
  ProgressLine line(terminal.fd(), 0.0);
  line.Report(250, 1000);
  const std::string first = terminal.Screen();
  EXPECT_EQ(first.rfind("\rkiv: 25% done, about ", 0), 0u) << first;
  EXPECT_EQ(first.find('\n'), std::string::npos) << "never a new line";
  line.Report(500, 1000);
  EXPECT_EQ(terminal.Screen(), "") << "not again within a quarter of a second";
  line.Report(1000, 1000);
  // Blanks over the whole line, the cursor back at its start.
  std::string blank(first.size() + 1, ' ');
  blank.front() = blank.back() = '\r';
  EXPECT_EQ(terminal.Screen(), blank);
}

TEST(ProgressLineTest, SaysNothingOffATerminalOrInTheFirstSecond) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  {
    ProgressLine line(pipe_fds[1], 0.0);
    line.Report(1, 10);
  }
  close(pipe_fds[1]);
  char c;
  EXPECT_EQ(read(pipe_fds[0], &c, 1), 0) << "a pipe got a progress line";
  close(pipe_fds[0]);

  Terminal terminal;
  ASSERT_GE(terminal.fd(), 0);
  {
    ProgressLine line(terminal.fd());
    line.Report(1, 10);
  }
  EXPECT_EQ(terminal.Screen(), "");
}

}  // namespace
}  // namespace kiv
