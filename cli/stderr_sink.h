// Messages of the command line: each on standard error, whole, followed by a
// newline. A message about a file says where first, as compilers do:
//
//   circuit.kiv:7: *** node number error
//   R 50 1 1
//   circuit.kiv:7: note: both nodes are 1: an element joins two different nodes
//   circuit.kiv:3: warning: '1n' read as 1: numbers take no unit suffixes; write 1e-9
#pragma once

#include "plot/message_sink.h"

namespace kiv {

class StderrSink : public MessageSink {
 public:
  // quiet: warnings are not shown (messages always are).
  explicit StderrSink(bool quiet = false) : quiet_(quiet) {}

  void ShowMessage(const std::string& text) override;
  void ShowFileMessage(const FileMessage& message) override;
  bool WantsWarnings() const override { return !quiet_; }
  void ShowWarning(const FileMessage& warning) override;

  // How many warnings were shown so far.
  int warning_count() const { return warning_count_; }

 private:
  bool quiet_;
  int warning_count_ = 0;
};

// "FILE:LINE: " (or "FILE: " for line 0) and the text; a quoted line that
// holds only blanks, which would show as nothing, is named instead.
std::string LocatedText(const FileMessage& message);

}  // namespace kiv
