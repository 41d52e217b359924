// Messages of the window: each in a modal message box with the whole text,
// no title of its own, no owner window and a single OK button. ShowMessage
// returns when the box has been closed.
#pragma once

#include "plot/message_sink.h"

namespace kiv {

class MessageBoxSink final : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override;
};

}  // namespace kiv
