// Where the commands show their messages: a modal box in the window, standard
// error on the command line, a list in tests. ShowMessage returns only when
// the user has seen the text (the box is closed).
#pragma once

#include <string>

namespace kiv {

// A message or warning about a circuit file, and where in it.
struct FileMessage {
  std::string file;    // the name the user gave for the file
  int line = 0;        // physical line from 1; 0 for the file as a whole
  std::string text;    // the whole text, as the window shows it
  std::string quoted;  // the end of text that quotes the file's line, or ""
  // What is wrong, in words, where text names the line but not the cause;
  // the command line and the analysis view show it after text, the window
  // does not (its texts stay as they always were).
  std::string note{};
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // The whole text, UTF-8 where the program wrote it; a line quoted from a
  // circuit file may hold any bytes, which the sink must show safely.
  virtual void ShowMessage(const std::string& text) = 0;
  // A message about a file. The window shows its text alone; the command
  // line says where, and adds the note.
  virtual void ShowFileMessage(const FileMessage& message) { ShowMessage(message.text); }
  // Warnings go only to a front end that asks for them, never to the
  // window's message boxes; WantsWarnings saves working them out otherwise.
  virtual bool WantsWarnings() const { return false; }
  virtual void ShowWarning(const FileMessage& /*warning*/) {}
};

}  // namespace kiv
