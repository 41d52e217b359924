// Stand-ins for the user in the window tests: scripted answers to the file
// dialog, a record of the messages, circuit files in a temporary directory,
// and a watcher that handles a modal box once it is up.
#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/window/file_chooser.h"
#include "plot/message_sink.h"

namespace kiv::testing_support {

class ScriptedChooser final : public FileChooser {
 public:
  // nullopt stands for the user cancelling the dialog.
  void Answer(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
  std::optional<std::string> ChooseFile() override {
    ++asked_;
    if (answers_.empty()) return std::nullopt;
    std::optional<std::string> answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  int asked() const { return asked_; }

 private:
  std::deque<std::optional<std::string>> answers_;
  int asked_ = 0;
};

class RecordingSink final : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class CircuitFiles {
 public:
  // Writes the text to a file of that name and returns its path.
  std::string Write(const char* name, const std::string& text) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(text.data(), static_cast<qint64>(text.size()));
    return PathOf(name);
  }
  std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

 private:
  QTemporaryDir dir_;
};

// Polls for a visible top-level widget of type T (it appears inside a nested
// modal loop, so the test cannot wait for it directly) and hands it to act,
// which must close it. If none appears within the time limit, every modal
// widget is closed so the test fails instead of hanging.
template <typename T>
class WhenShown {
 public:
  explicit WhenShown(std::function<void(T*)> act, int limit_ms = 5000);
  bool seen() const { return *seen_; }

 private:
  std::shared_ptr<bool> seen_ = std::make_shared<bool>(false);
};

template <typename T>
WhenShown<T>::WhenShown(std::function<void(T*)> act, int limit_ms) {
  constexpr int POLL_MS = 10;
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  auto seen = seen_;
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<T*>(widget); found != nullptr && found->isVisible()) {
        timer->stop();
        timer->deleteLater();
        *seen = true;
        act(found);
        return;
      }
    }
    *waited += POLL_MS;
    if (*waited >= limit_ms) {
      timer->stop();
      timer->deleteLater();
      constexpr int MAX_CLOSED = 10;  // bounded: a box may refuse to close
      for (int i = 0; i < MAX_CLOSED; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      }
    }
  });
  timer->start(POLL_MS);
}

}  // namespace kiv::testing_support
