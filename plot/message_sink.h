// Where the commands show their messages: a modal box in the window, standard
// error on the command line, a list in tests. ShowMessage returns only when
// the user has seen the text (the box is closed).
#pragma once

#include <string>

namespace kiv {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // The whole text, UTF-8 where the program wrote it; a line quoted from a
  // circuit file may hold any bytes, which the sink must show safely.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace kiv
