#include "gui/window/kiv_dlg.h"

#include <QAction>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include "analysis/fast_solver.h"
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
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // The plots draw in fixed pixels out to x = 1050 and below the caption
  // line at y = 790: the whole of them fits at start.
  resize(PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT);
}

QImage CKivDlg::Picture() const { return picture_ ? picture_->Image() : QImage(); }

void CKivDlg::OnFrequencyResponse() {
  if (!LoadChosenFile()) return;
  FrequencyPlotSummary summary;
  {
    CommandProgress progress(this);
    const AttenuationBatch batch = MakeAttenuationBatch(model_, progress.Callback());
    summary = DrawFrequencyResponse(NewPicture(), model_, batch);
  }
  update();
  // A grid without a curve is explained rather than left to puzzle over.
  if (summary.notice) messages_.ShowMessage(*summary.notice);
}

void CKivDlg::OnWaveformResponse() {
  if (!LoadChosenFile()) return;
  if (!GoesOn(CheckWaveformInput(model_, messages_))) return;
  WaveformPlotSummary summary;
  {
    CommandProgress progress(this);
    const AttenuationBatch batch = MakeAttenuationBatch(model_, progress.Callback());
    // The input panel shows while the output is being computed.
    summary = DrawWaveformResponse(NewPicture(), model_, batch, [this] { repaint(); });
  }
  update();
  // An empty output panel is explained rather than left to puzzle over.
  if (summary.notice) messages_.ShowMessage(*summary.notice);
}

void CKivDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CKivDlg::paintEvent(QPaintEvent*) {
  // The dialog's background is already filled; what lies beyond the picture
  // (the window was enlarged after the plot) stays background.
  if (!picture_) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture_->Image());
}

bool CKivDlg::LoadChosenFile() {
  const std::optional<std::string> path = files_.ChooseFile();
  if (!path) return false;
  return GoesOn(LoadCircuit(*path, model_, messages_));
}

bool CKivDlg::GoesOn(const CommandStep& step) {
  // The message has been shown and closed; a malformed file ends the program.
  if (step.end == CommandEnd::kExitProcess) std::exit(step.exit_status);
  return step.end == CommandEnd::kContinue;
}

ImageSurface& CKivDlg::NewPicture() {
  picture_.emplace(width(), height());
  return *picture_;
}

}  // namespace kiv
