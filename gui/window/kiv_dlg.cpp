#include "gui/window/kiv_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QRegion>
#include <algorithm>
#include <functional>
#include <new>
#include <cstdlib>

#include "gui/analysis_view/analysis_entry.h"
#include "gui/analysis_view/analysis_window.h"
#include "gui/window/about_dlg.h"
#include "gui/window/app_icon.h"
#include "gui/window/command_progress.h"
#include "gui/window/dialog_units.h"
#include "gui/window/file_chooser.h"
#include "gui/window/window_geometry.h"
#include "plot/frequency_plot.h"
#include "plot/message_sink.h"
#include "plot/waveform_plot.h"

namespace kiv {
namespace {

// The buttons of the template, in dialog units.
constexpr int BUTTON_Y = 7, BUTTON_WIDTH = 50, BUTTON_HEIGHT = 14;
constexpr int FREQUENCY_BUTTON_X = 7;
constexpr int WAVEFORM_BUTTON_X = 65;
constexpr int BUTTON_GAP = 8;  // kept between the buttons when a text widens the first

// A button at its template rectangle, widened to its text where the font
// needs more room.
QPushButton* MakeButton(QWidget* parent, const char* text, const QRect& rect) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setAutoDefault(false);  // Enter always means the default button
  const QSize hint = button->sizeHint();
  button->setGeometry(rect.x(), rect.y(), std::max(rect.width(), hint.width()),
                      std::max(rect.height(), hint.height()));
  return button;
}

}  // namespace

CKivDlg::CKivDlg(CircuitModel& model, FileChooser& files, MessageSink& messages, QWidget* parent)
    : QDialog(parent), model_(model), files_(files), messages_(messages) {
  setWindowTitle(QString::fromUtf8(MAIN_CAPTION));
  // A main window rather than a dialog: on the taskbar, minimisable, resizable.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ApplicationIcon());

  const DialogUnits units(font());
  frequency_button_ =
      MakeButton(this, FREQUENCY_BUTTON_TEXT,
                 units.Rect(FREQUENCY_BUTTON_X, BUTTON_Y, BUTTON_WIDTH, BUTTON_HEIGHT));
  const int waveform_x = std::max(units.X(WAVEFORM_BUTTON_X),
                                  frequency_button_->geometry().right() + 1 + units.X(BUTTON_GAP));
  waveform_button_ = MakeButton(
      this, WAVEFORM_BUTTON_TEXT,
      QRect(waveform_x, units.Y(BUTTON_Y), units.X(BUTTON_WIDTH), units.Y(BUTTON_HEIGHT)));
  frequency_button_->setDefault(true);
  frequency_button_->setFocus();
  connect(frequency_button_, &QPushButton::clicked, this, &CKivDlg::OnFrequencyResponse);
  connect(waveform_button_, &QPushButton::clicked, this, &CKivDlg::OnWaveformResponse);

  // The window manager owns the window menu, so the About entry goes where
  // a user finds it: the window's context menu (right click) and F1.
  about_action_ = new QAction(QString::fromUtf8(ABOUT_ENTRY_TEXT), this);
  about_action_->setShortcut(QKeySequence(Qt::Key_F1));
  about_action_->setShortcutContext(Qt::WindowShortcut);
  connect(about_action_, &QAction::triggered, this, &CKivDlg::OnAbout);
  addAction(about_action_);
  analysis_view_action_ = new QAction(QString::fromUtf8(ANALYSIS_VIEW_ENTRY_TEXT), this);
  analysis_view_action_->setShortcut(QKeySequence(Qt::Key_F2));
  analysis_view_action_->setShortcutContext(Qt::WindowShortcut);
  connect(analysis_view_action_, &QAction::triggered, this, &CKivDlg::OnAnalysisView);
  addAction(analysis_view_action_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  setAcceptDrops(true);

  // The plots draw in fixed pixels out to x = 1050 and below the caption
  // line at y = 790: the whole of them fits at start.
  resize(PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT);
}

QImage CKivDlg::Picture() const {
  const ImageSurface* shown = ShownPicture();
  return shown != nullptr ? shown->Image() : QImage();
}

namespace {

// running = &progress for as long as the command computes.
class RunningScope {
 public:
  RunningScope(CommandProgress*& running, CommandProgress& progress) : running_(running) {
    running_ = &progress;
  }
  ~RunningScope() { running_ = nullptr; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  CommandProgress*& running_;
};

}  // namespace

void CKivDlg::OnFrequencyResponse() {
  ReportingOutOfMemory([this] { FrequencyResponse(); });
}

void CKivDlg::OnWaveformResponse() {
  ReportingOutOfMemory([this] { WaveformResponse(); });
}

void CKivDlg::ReportingOutOfMemory(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    // The command ends and the window stays, with the picture it had.
    DropNewPicture();
    messages_.ShowMessage(MESSAGE_OUT_OF_MEMORY);
  }
}

void CKivDlg::FrequencyResponse() {
  if (!LoadChosenFile()) return;
  FrequencyPlotSummary summary;
  try {
    CommandProgress progress(this);
    const RunningScope running(running_, progress);
    summary = DrawFrequencyResponse(NewPicture(), model_, progress.Batch(model_));
  } catch (const Cancelled&) {
    DropNewPicture();
    return;
  }
  last_plotted_path_ = chosen_path_;
  KeepNewPicture();
  // A grid without a curve is explained rather than left to puzzle over.
  if (summary.notice) messages_.ShowMessage(*summary.notice);
}

void CKivDlg::WaveformResponse() {
  if (!LoadChosenFile()) return;
  if (!GoesOn(CheckWaveformInput(model_, messages_))) return;
  WaveformPlotSummary summary;
  try {
    CommandProgress progress(this);
    const RunningScope running(running_, progress);
    // The input panel shows while the output is being computed.
    summary = DrawWaveformResponse(NewPicture(), model_, progress.Batch(model_), [this] {
      showing_new_picture_ = true;
      repaint();
    });
  } catch (const Cancelled&) {
    DropNewPicture();  // nothing half-done stays: the previous plot comes back
    return;
  }
  last_plotted_path_ = chosen_path_;
  KeepNewPicture();
  // An empty output panel is explained rather than left to puzzle over.
  if (summary.notice) messages_.ShowMessage(*summary.notice);
}

void CKivDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CKivDlg::OnAnalysisView() {
  // The view runs beside this window, as its child: the window's modal
  // loop would block any other top-level window.
  InstallViewTranslations(false);
  QStringList paths;
  if (!last_plotted_path_.empty()) paths << QFile::decodeName(last_plotted_path_.c_str());
  ShowAnalysisView(paths, this);
}

void CKivDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedLocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CKivDlg::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedLocalFiles(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  InstallViewTranslations(false);
  ShowAnalysisView(paths, this);
}

void CKivDlg::paintEvent(QPaintEvent*) {
  // The dialog's background is already filled; what lies beyond the picture
  // (the window was enlarged after the plot) stays background.
  const ImageSurface* shown = ShownPicture();
  if (shown == nullptr) return;
  QPainter painter(this);
  painter.drawImage(0, 0, shown->Image());
  // The plot's white background reached as far as the window did when it
  // was drawn; beyond the plot it is painted rather than kept as pixels.
  const QRect image(QPoint(0, 0), shown->Image().size());
  const QRegion white = QRegion(QRect(QPoint(0, 0), ShownArea())) - QRegion(image);
  for (const QRect& rect : white) painter.fillRect(rect, Qt::white);
}

void CKivDlg::closeEvent(QCloseEvent* event) {
  // The computation stops within moments; the command then returns into
  // the ended window loop, and the program ends.
  if (running_ != nullptr) running_->Cancel();
  QDialog::closeEvent(event);
}

bool CKivDlg::LoadChosenFile() {
  const std::optional<std::string> path = files_.ChooseFile();
  if (!path) return false;
  chosen_path_ = *path;
  // A FIFO or a device chosen in the dialog must not freeze the window.
  return GoesOn(LoadCircuit(*path, model_, messages_, CheckedUse::kAny, OpenPolicy::kNeverBlock));
}

bool CKivDlg::GoesOn(const CommandStep& step) {
  // The message has been shown and closed; a malformed file ends the program.
  if (step.end == CommandEnd::kExitProcess) std::exit(step.exit_status);
  return step.end == CommandEnd::kContinue;
}

ImageSurface& CKivDlg::NewPicture() {
  // Never larger than the plot: a window enlarged to the size of a wall
  // keeps a picture of the plot's size, not gigabytes of white.
  new_picture_.reset();
  new_picture_.emplace(std::min(width(), PLOT_CLIENT_WIDTH), std::min(height(), PLOT_CLIENT_HEIGHT));
  new_picture_area_ = size();
  showing_new_picture_ = false;
  // Qt answers a failed allocation with a null image.
  if (new_picture_->Image().isNull() && width() > 0 && height() > 0) throw std::bad_alloc();
  return *new_picture_;
}

void CKivDlg::KeepNewPicture() {
  picture_ = std::move(new_picture_);
  picture_area_ = new_picture_area_;
  DropNewPicture();
}

void CKivDlg::DropNewPicture() {
  new_picture_.reset();
  showing_new_picture_ = false;
  update();
}

const ImageSurface* CKivDlg::ShownPicture() const {
  if (new_picture_ && showing_new_picture_) return &*new_picture_;
  return picture_ ? &*picture_ : nullptr;
}

QSize CKivDlg::ShownArea() const {
  return new_picture_ && showing_new_picture_ ? new_picture_area_ : picture_area_;
}

}  // namespace kiv
