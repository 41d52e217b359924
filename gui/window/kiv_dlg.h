// The main window: two buttons over the picture of the latest plot.
//
//   CKivDlg window(model, chooser, messages);   // file dialog and message box injected
//   window.exec();                              // until Esc or the close button
//
// "周波数特性" is the default button: Enter runs the frequency characteristic
// and never closes the window. Each command asks for a file, reads it into
// the model and draws into a new image of the client area, which becomes the
// retained picture the window paints from once the plot is complete:
// covering, minimising or resizing the window keeps the picture until the
// next command draws. The waveform plot shows its input panel while the
// output is computed. A command that ends early (a cancelled file dialog,
// a file that cannot be opened, a refused waveform, a computation stopped
// in its progress dialog) leaves the picture as it was. Closing the window
// while a command computes stops it and ends the program. After a message
// that ends the program the process exits with its status. The About entry
// is in the window's context menu and on F1. Beside it, "解析ビュー" (F2)
// opens the analysis view with the file the window plotted last; files
// dropped on the window open in the view too.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "gui/render/image_surface.h"
#include "model/circuit_model.h"
#include "plot/commands.h"

class QAction;
class QPushButton;

namespace kiv {

class CommandProgress;
class FileChooser;
class MessageSink;

constexpr const char* MAIN_CAPTION = "Kiv";
constexpr const char* FREQUENCY_BUTTON_TEXT = "周波数特性";
constexpr const char* WAVEFORM_BUTTON_TEXT = "波形応答";
constexpr const char* ABOUT_ENTRY_TEXT = "バージョン情報 Kiv(&A)...";
constexpr const char* ANALYSIS_VIEW_ENTRY_TEXT = "解析ビュー(&V)...";

class CKivDlg : public QDialog {
  Q_OBJECT

 public:
  CKivDlg(CircuitModel& model, FileChooser& files, MessageSink& messages,
          QWidget* parent = nullptr);

  QPushButton* FrequencyButton() const { return frequency_button_; }
  QPushButton* WaveformButton() const { return waveform_button_; }
  QAction* AboutAction() const { return about_action_; }
  QAction* AnalysisViewAction() const { return analysis_view_action_; }
  // The file of the latest plot; empty before the first one.
  const std::string& LastPlottedPath() const { return last_plotted_path_; }
  // The picture the window shows: the latest complete plot, or the part of
  // the next one shown while it is computed; a null image before the first.
  // At most the plot's size (window_geometry.h), whatever the window's.
  QImage Picture() const;
  // The command's progress while it computes, else nullptr.
  CommandProgress* RunningCommand() const { return running_; }

 public slots:
  void OnFrequencyResponse();
  void OnWaveformResponse();
  void OnAbout();
  void OnAnalysisView();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Reads the chosen file; false when the command ends here.
  bool LoadChosenFile();
  // False when the command ends here; exits the process for a fatal step.
  static bool GoesOn(const CommandStep& step);
  // A white picture of the current client size, cut to the plot's size
  // (window_geometry.h), to draw the next plot into; kept by
  // KeepNewPicture, dropped by DropNewPicture.
  ImageSurface& NewPicture();
  void KeepNewPicture();
  void DropNewPicture();
  const ImageSurface* ShownPicture() const;
  // The client size the shown picture was drawn for: white beyond its image.
  QSize ShownArea() const;
  // Runs a command; out of memory ends it with a message and the previous picture.
  void ReportingOutOfMemory(const std::function<void()>& command);
  void FrequencyResponse();
  void WaveformResponse();

  CircuitModel& model_;
  FileChooser& files_;
  MessageSink& messages_;
  QPushButton* frequency_button_;
  QPushButton* waveform_button_;
  QAction* about_action_;
  QAction* analysis_view_action_;
  std::optional<ImageSurface> picture_;      // the latest complete plot
  std::optional<ImageSurface> new_picture_;  // the plot being drawn
  QSize picture_area_;                       // the client sizes they were drawn for
  QSize new_picture_area_;
  bool showing_new_picture_ = false;         // its finished part is on the screen
  CommandProgress* running_ = nullptr;
  std::string chosen_path_;        // of the command under way
  std::string last_plotted_path_;  // of the picture shown
};

}  // namespace kiv
