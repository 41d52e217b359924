// Messages of the command line: each on standard error, whole, followed by a
// newline.
#pragma once

#include "plot/message_sink.h"

namespace kiv {

class StderrSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override;
};

}  // namespace kiv
