#include "gui/window/kiv_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/fast_solver.h"
#include "gui/window/about_dlg.h"
#include "gui/window/command_progress.h"
#include "gui/window/dialog_units.h"
#include "gui/window/window_geometry.h"
#include "model/circuit_reader.h"
#include "plot/commands.h"
#include "plot/frequency_plot.h"
#include "plot/waveform_plot.h"
#include "window_fakes.h"
#include "model/new_circuit_model.h"

namespace kiv {
namespace {

using testing_support::CircuitFiles;
using testing_support::RecordingSink;
using testing_support::ScriptedChooser;
using testing_support::WhenShown;

constexpr QRgb WHITE = 0xFFFFFFFF;
constexpr QRgb BLACK = 0xFF000000;
constexpr QRgb GREY = 0xFFC0C0C0;

const std::string LOWPASS = std::string(KIV_EXAMPLES_DIR) + "/lowpass.kiv";

// Two resistors from the source to ground, output between them.
constexpr const char* DIVIDER =
    "begin element\nR 1 1 2\nR 1 2 0\nend\nbegin freq\noutput_node 2\nend\n";
// The same with every plot setting and no waveform: the waveform command
// refuses it, the frequency command draws it.
constexpr const char* DIVIDER_WITHOUT_WAVEFORM =
    "begin element\nR 1 1 2\nR 1 2 0\nend\nbegin freq\nf_min 1\nf_max 10\nY_max 20\n"
    "Y_memori 5\ngain_hosei 0\noutput_node 2\nend\n";

enum class Plot { kFrequency, kWaveform };

// The picture the plot gives after these files have been read in this order
// (a read keeps what the file does not set), drawn straight into an image of
// the given size.
QImage ExpectedPicture(Plot plot, const std::vector<std::string>& paths, QSize size) {
  auto model = NewCircuitModel();
  for (const std::string& path : paths) {
    EXPECT_EQ(ReadCircuitFile(path, *model).status, ReadStatus::kRead);
  }
  ImageSurface surface(size.width(), size.height());
  if (plot == Plot::kFrequency) {
    DrawFrequencyResponse(surface, *model, MakeAttenuationBatch(*model));
  } else {
    DrawWaveformResponse(surface, *model, MakeAttenuationBatch(*model));
  }
  return surface.Image();
}

int CountPixels(const QImage& image, const QRect& area, QRgb color) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) == color;
  }
  return count;
}

// Inside the panels of the waveform plot, off the grid lines.
const QRect UPPER_PANEL_INSIDE(51, 51, 999, 279);
const QRect LOWER_PANEL_INSIDE(51, 471, 999, 279);

class KivDlgTest : public ::testing::Test {
 protected:
  CircuitModelPtr model_ = NewCircuitModel();
  ScriptedChooser chooser_;
  RecordingSink messages_;
  CircuitFiles files_;
  CKivDlg window_{*model_, chooser_, messages_};

  // Shows the window and gives it the keyboard, as a user's click would.
  void ShowActive() {
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
};

TEST_F(KivDlgTest, OpensWithCaptionTwoButtonsAndRoomForTheWholePlot) {
  EXPECT_EQ(window_.windowTitle(), "Kiv");
  EXPECT_EQ(window_.FrequencyButton()->text(), QString::fromUtf8("周波数特性"));
  EXPECT_EQ(window_.WaveformButton()->text(), QString::fromUtf8("波形応答"));
  EXPECT_TRUE(window_.FrequencyButton()->isDefault());
  EXPECT_FALSE(window_.WaveformButton()->isDefault());

  // The buttons at the template's places, side by side, the first one left.
  const DialogUnits units(window_.font());
  const QRect frequency = window_.FrequencyButton()->geometry();
  const QRect waveform = window_.WaveformButton()->geometry();
  EXPECT_EQ(frequency.topLeft(), QPoint(units.X(7), units.Y(7)));
  EXPECT_GE(frequency.width(), units.X(50));
  EXPECT_EQ(waveform.top(), frequency.top());
  EXPECT_GE(waveform.left(), units.X(65));
  EXPECT_GT(waveform.left(), frequency.right());

  // The plot reaches x = 1050; the caption line starts at y = 790.
  EXPECT_GE(window_.width(), PLOT_CLIENT_WIDTH);
  EXPECT_GE(window_.height(), PLOT_CLIENT_HEIGHT);
  EXPECT_GT(PLOT_CLIENT_WIDTH, 1050);
  EXPECT_GT(PLOT_CLIENT_HEIGHT, 790 + window_.fontMetrics().height());

  const Qt::WindowFlags flags = window_.windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_LT(window_.minimumWidth(), window_.maximumWidth()) << "resizable";

  const QList<QSize> icon_sizes = window_.windowIcon().availableSizes();
  EXPECT_TRUE(icon_sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(icon_sizes.contains(QSize(256, 256)));
  EXPECT_TRUE(window_.Picture().isNull()) << "nothing drawn before the first command";
}

TEST_F(KivDlgTest, FrequencyButtonDrawsTheAttenuationPlotOverThePreviousPicture) {
  chooser_.Answer(LOWPASS);
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.WaveformButton(), Qt::LeftButton);
  ASSERT_FALSE(window_.Picture().isNull());

  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_EQ(chooser_.asked(), 2);
  EXPECT_TRUE(messages_.shown.empty());
  const QImage picture = window_.Picture();
  EXPECT_EQ(picture, ExpectedPicture(Plot::kFrequency, {LOWPASS}, window_.size()))
      << "nothing of the waveform plot remains";
  EXPECT_EQ(picture.size(), window_.size());
  EXPECT_EQ(picture.pixel(50, 400), GREY);     // left edge of the grid
  EXPECT_EQ(picture.pixel(1060, 400), WHITE);  // right of the plot area
  // The curve crosses every column of the plot area.
  for (int x = 51; x < 1050; ++x) {
    ASSERT_GT(CountPixels(picture, QRect(x, 45, 1, 711), BLACK), 0) << "column " << x;
  }
}

TEST_F(KivDlgTest, EnterRunsTheFrequencyCommandAndNeverClosesTheWindow) {
  ShowActive();
  chooser_.Answer(LOWPASS);
  QTest::keyClick(&window_, Qt::Key_Return);
  EXPECT_EQ(chooser_.asked(), 1);
  EXPECT_EQ(window_.Picture(), ExpectedPicture(Plot::kFrequency, {LOWPASS}, window_.size()));
  EXPECT_TRUE(window_.isVisible());

  // Also with the other button focused, and with Enter on the keypad: a
  // file without samples, which the waveform command would refuse.
  const std::string divider = files_.Write("divider.kiv", DIVIDER_WITHOUT_WAVEFORM);
  chooser_.Answer(divider);
  window_.WaveformButton()->setFocus();
  QTest::keyClick(window_.WaveformButton(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(chooser_.asked(), 2);
  EXPECT_TRUE(messages_.shown.empty()) << "the waveform command ran";
  EXPECT_EQ(window_.Picture(),
            ExpectedPicture(Plot::kFrequency, {LOWPASS, divider}, window_.size()));
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(KivDlgTest, EscapeClosesTheWindow) {
  ShowActive();
  QTest::keyClick(&window_, Qt::Key_Escape);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_EQ(chooser_.asked(), 0);
}

TEST_F(KivDlgTest, CancellingTheFileDialogChangesNothing) {
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  QTest::mouseClick(window_.WaveformButton(), Qt::LeftButton);
  EXPECT_EQ(chooser_.asked(), 2);
  EXPECT_TRUE(window_.Picture().isNull());

  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  const QImage drawn = window_.Picture();
  const double f_max = model_->f_max;
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  QTest::mouseClick(window_.WaveformButton(), Qt::LeftButton);
  EXPECT_EQ(chooser_.asked(), 5);
  EXPECT_EQ(window_.Picture(), drawn);
  EXPECT_EQ(model_->f_max, f_max);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(KivDlgTest, WaveformButtonDrawsInputThenOutputPanel) {
  // Each time the window paints, note whether the input curve is there
  // without the output curve: the state between the two halves of the plot.
  struct PaintWatcher : QObject {
    const CKivDlg* window = nullptr;
    bool saw_input_alone = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        const QImage picture = window->Picture();
        if (!picture.isNull() && CountPixels(picture, UPPER_PANEL_INSIDE, BLACK) > 0 &&
            CountPixels(picture, LOWER_PANEL_INSIDE, BLACK) == 0) {
          saw_input_alone = true;
        }
      }
      return false;
    }
  } watcher;
  watcher.window = &window_;
  window_.installEventFilter(&watcher);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));

  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.WaveformButton(), Qt::LeftButton);
  window_.removeEventFilter(&watcher);
  EXPECT_TRUE(messages_.shown.empty());
  const QImage picture = window_.Picture();
  EXPECT_EQ(picture, ExpectedPicture(Plot::kWaveform, {LOWPASS}, window_.size()));
  EXPECT_EQ(picture.pixel(50, 330), GREY);    // input panel, bottom left corner
  EXPECT_EQ(picture.pixel(150, 400), WHITE);  // the band between the panels
  EXPECT_GT(CountPixels(picture, LOWER_PANEL_INSIDE, BLACK), 0);
  EXPECT_TRUE(watcher.saw_input_alone) << "the input panel was not shown before the transform";
}

TEST_F(KivDlgTest, WaveformChecksShowTheirMessagesInOrder) {
  struct Case {
    const char* name;
    std::string circuit;  // empty: the file does not exist
    std::vector<std::string> messages;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"odd_without_period",
       "begin hakei\n1\n2\n3\nend\n",
       {MESSAGE_ODD_SAMPLE_COUNT, MESSAGE_NO_SAMPLING_PERIOD},
       false},
      {"no_samples", DIVIDER, {MESSAGE_NO_SAMPLES}, false},
      {"odd_with_period",
       std::string(DIVIDER) + "begin hakei\nsampling_period 2\n1\n0\n-1\nend\n",
       {MESSAGE_ODD_SAMPLE_COUNT},
       true},
      {"missing_file", "", {"file open error"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = NewCircuitModel();
    ScriptedChooser chooser;
    RecordingSink messages;
    CKivDlg window(*model, chooser, messages);
    chooser.Answer(c.circuit.empty() ? files_.PathOf("none.kiv") : files_.Write(c.name, c.circuit));
    QTest::mouseClick(window.WaveformButton(), Qt::LeftButton);
    EXPECT_EQ(messages.shown, c.messages);
    EXPECT_EQ(!window.Picture().isNull(), c.drawn);
  }
}

TEST_F(KivDlgTest, FileThatCannotBeOpenedKeepsThePicture) {
  chooser_.Answer(LOWPASS);
  chooser_.Answer(files_.PathOf("none.kiv"));
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  const QImage drawn = window_.Picture();
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"file open error"});
  EXPECT_EQ(window_.Picture(), drawn);
}

TEST_F(KivDlgTest, FileThatCouldBlockIsAFileOpenErrorWithoutWaiting) {
  // A FIFO without a writer would hold a blocking open (and the window)
  // forever; /dev/zero would be read forever. A directory keeps its read error.
  const std::string fifo = files_.PathOf("fifo.kiv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = files_.PathOf("");
  const struct {
    std::string path;
    const char* message;
  } cases[] = {{fifo, "file open error"}, {"/dev/zero", "file open error"},
               {directory, "file read error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    messages_.shown.clear();
    chooser_.Answer(c.path);
    QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
    EXPECT_EQ(messages_.shown, std::vector<std::string>{c.message});
    EXPECT_TRUE(window_.Picture().isNull());
  }
}

TEST_F(KivDlgTest, RetainedPictureIsNoLargerThanThePlot) {
  // Never shown at this size: only the retained picture is measured.
  window_.resize(30000, 30000);
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  const QSize plot(PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT);
  EXPECT_EQ(window_.Picture().size(), plot);
  EXPECT_EQ(window_.Picture(), ExpectedPicture(Plot::kFrequency, {LOWPASS}, plot));

  // A smaller window draws a smaller picture, and the large one is gone.
  window_.resize(300, 200);
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_EQ(window_.Picture().size(), QSize(300, 200));

  // Beyond the plot, a window larger than the plot still shows the plot's
  // white background, painted rather than kept.
  window_.resize(PLOT_CLIENT_WIDTH + 60, PLOT_CLIENT_HEIGHT + 40);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_EQ(window_.Picture().size(), plot);
  const QImage shown = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.pixel(PLOT_CLIENT_WIDTH + 30, 400), WHITE);
  EXPECT_EQ(shown.pixel(500, PLOT_CLIENT_HEIGHT + 20), WHITE);
  EXPECT_EQ(shown.pixel(50, 400), GREY);  // the plot itself
}

TEST_F(KivDlgTest, PlotWithoutADrawableCurveSaysWhy) {
  // Node 3 is touched by no element: the attenuation is NaN everywhere.
  const std::string unconnected = files_.Write(
      "unconnected.kiv",
      "begin element\nR 1 1 2\nR 1 2 0\nend\nbegin freq\nf_min 1\nf_max 10\nY_max 20\n"
      "Y_memori 5\noutput_node 3\nend\n");
  chooser_.Answer(unconnected);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_EQ(window_.Picture(), ExpectedPicture(Plot::kFrequency, {unconnected}, window_.size()));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_THAT(messages_.shown[0], ::testing::StartsWith("no point of the curve can be drawn"));

  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_EQ(messages_.shown.size(), 1u) << "a drawn curve needs no explanation";
}

TEST_F(KivDlgTest, WaveformWithoutADrawableOutputSaysWhyAfterDrawing) {
  const std::string unconnected = files_.Write(
      "unconnected_wave.kiv",
      "begin element\nR 1 1 2\nR 1 2 0\nend\nbegin freq\noutput_node 3\nend\n"
      "begin hakei\nsampling_period 1\n1\n0\n-1\n0\nend\n");
  chooser_.Answer(unconnected);
  QTest::mouseClick(window_.WaveformButton(), Qt::LeftButton);
  EXPECT_EQ(window_.Picture(), ExpectedPicture(Plot::kWaveform, {unconnected}, window_.size()));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_THAT(messages_.shown[0], ::testing::StartsWith("no point of the output can be drawn"));
}

TEST_F(KivDlgTest, PictureSurvivesResizingAndRepainting) {
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  const QImage drawn = window_.Picture();

  window_.resize(300, 200);
  window_.showMinimized();
  window_.showNormal();
  window_.resize(PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT);
  EXPECT_EQ(window_.Picture(), drawn);

  // What the window paints, below the buttons, is the picture.
  const QImage shown = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int below_buttons = window_.FrequencyButton()->geometry().bottom() + 1;
  const QRect area(0, below_buttons, PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT - below_buttons);
  EXPECT_EQ(shown.copy(area), drawn.copy(area));
}

TEST_F(KivDlgTest, ContextMenuOffersTheAboutEntryWhichOpensTheAboutBox) {
  ShowActive();
  QStringList entries;
  QString caption;
  QStringList texts;
  bool has_icon = false;
  WhenShown<CAboutDlg> about([&](CAboutDlg* box) {
    caption = box->windowTitle();
    texts = {box->VersionLabel()->text(), box->DescriptionLabel()->text()};
    has_icon = !box->IconLabel()->pixmap().isNull();
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
  });
  WhenShown<QMenu> menu([&](QMenu* shown) {
    for (const QAction* action : shown->actions()) entries << action->text();
    QTest::keyClick(shown, Qt::Key_A);  // the entry's mnemonic
  });
  // What a right click on the window becomes.
  const QPoint inside(500, 500);
  QContextMenuEvent event(QContextMenuEvent::Mouse, inside, window_.mapToGlobal(inside));
  QApplication::sendEvent(&window_, &event);

  ASSERT_TRUE(menu.seen());
  EXPECT_EQ(entries, (QStringList{QString::fromUtf8("バージョン情報 Kiv(&A)..."),
                                  QString::fromUtf8("解析ビュー(&V)...")}));
  ASSERT_TRUE(about.seen());
  EXPECT_EQ(caption, QString::fromUtf8("バージョン情報 Kiv"));
  EXPECT_EQ(texts[0], "Kiv, Version 1.0");
  EXPECT_FALSE(texts[1].isEmpty());
  EXPECT_TRUE(has_icon);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(chooser_.asked(), 0);
}

TEST_F(KivDlgTest, F1OpensTheAboutBox) {
  ShowActive();
  WhenShown<CAboutDlg> about([](CAboutDlg* box) { QTest::keyClick(box, Qt::Key_Escape); });
  QTest::keyClick(&window_, Qt::Key_F1);
  EXPECT_TRUE(about.seen());
  EXPECT_TRUE(window_.isVisible());
}

// A star of 997 leaves around node 2: every row fills in, so that one
// frequency takes a good part of a second and a sweep minutes. With 2000
// samples the waveform command solves as many frequencies.
std::string LongStar(bool with_samples) {
  std::string text = "begin element\nR 50 1 2\nC 1e-9 2 0\n";
  for (int leaf = 3; leaf <= 999; ++leaf) text += "L 1e-6 2 " + std::to_string(leaf) + "\n";
  text += "R 75 999 0\nend\nbegin freq\nf_min 1e3\nf_max 1e7\nY_max 80\nY_memori 10\n"
          "output_node 999\nend\n";
  if (with_samples) {
    text += "begin hakei\nsampling_period 0.01\n";
    for (int n = 0; n < 2000; ++n) text += (n % 200 < 100) ? "1\n" : "-1\n";
    text += "end\n";
  }
  return text;
}

using Clock = std::chrono::steady_clock;
// Far longer than stopping may take on a loaded machine under the
// sanitizers, far shorter than the sweeps above.
constexpr auto STOP_LIMIT = std::chrono::seconds(3);

// Acts on the progress dialog of the window's running command once it is
// visible, and notes when.
class WhenProgressShown {
 public:
  WhenProgressShown(CKivDlg& window, std::function<void(QDialog*)> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=, &window, this] {
      CommandProgress* running = window.RunningCommand();
      if (running == nullptr || !running->Dialog()->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      acted_ = Clock::now();
      act(running->Dialog());
    });
    timer->start(10);
  }
  // Since the dialog was acted on.
  Clock::duration Since() const { return Clock::now() - acted_; }

 private:
  Clock::time_point acted_ = Clock::time_point::max();
};

TEST_F(KivDlgTest, ALongSweepCanBeStoppedAndThePreviousPictureStays) {
  const std::vector<std::pair<const char*, std::function<void(CKivDlg&, QDialog*)>>> ways = {
      {"cancel button",
       [](CKivDlg&, QDialog* dialog) {
         QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
       }},
      {"escape on the window", [](CKivDlg& window, QDialog*) {
         QTest::keyClick(&window, Qt::Key_Escape);
       }},
  };
  const std::string star = files_.Write("star.kiv", LongStar(false));
  ShowActive();
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.WaveformButton(), Qt::LeftButton);
  const QImage drawn = window_.Picture();
  ASSERT_FALSE(drawn.isNull());
  for (const auto& [name, act] : ways) {
    SCOPED_TRACE(name);
    chooser_.Answer(star);
    WhenProgressShown shown(window_, [&](QDialog* dialog) { act(window_, dialog); });
    QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
    EXPECT_LT(shown.Since(), STOP_LIMIT) << "the sweep went on after it was stopped";
    EXPECT_EQ(window_.Picture(), drawn);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.RunningCommand(), nullptr);
  }
  EXPECT_TRUE(messages_.shown.empty());
  // The window is as usable as before.
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_EQ(window_.Picture(), ExpectedPicture(Plot::kFrequency, {LOWPASS}, window_.size()));
}

TEST_F(KivDlgTest, AStoppedWaveformDrawsNothingHalfDone) {
  const std::string star = files_.Write("star.kiv", LongStar(true));
  ShowActive();
  chooser_.Answer(LOWPASS);
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  const QImage drawn = window_.Picture();
  QImage while_computing;
  chooser_.Answer(star);
  WhenProgressShown shown(window_, [&](QDialog* dialog) {
    while_computing = window_.Picture();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QTest::mouseClick(window_.WaveformButton(), Qt::LeftButton);
  EXPECT_LT(shown.Since(), STOP_LIMIT);
  // The input panel showed while the output was computed, then went.
  EXPECT_GT(CountPixels(while_computing, UPPER_PANEL_INSIDE, BLACK), 0);
  EXPECT_EQ(CountPixels(while_computing, LOWER_PANEL_INSIDE, BLACK), 0);
  EXPECT_EQ(window_.Picture(), drawn);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(KivDlgTest, ClosingTheWindowStopsTheComputation) {
  const std::string star = files_.Write("star.kiv", LongStar(false));
  ShowActive();
  chooser_.Answer(star);
  WhenProgressShown shown(window_, [&](QDialog*) { window_.close(); });
  QTest::mouseClick(window_.FrequencyButton(), Qt::LeftButton);
  EXPECT_LT(shown.Since(), STOP_LIMIT);
  EXPECT_FALSE(window_.isVisible()) << "closed, which ends the program";
  EXPECT_TRUE(window_.Picture().isNull());
}

// A malformed file ends the whole program once its message has been seen,
// with the reader's status. The message goes to standard error here so the
// parent process can see it was shown first.
TEST(KivDlgDeathTest, MalformedFileEndsTheProcessWithItsStatusAfterTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CircuitFiles files;
  const std::string path = files.Write("bad.kiv", "begin element\nR 1 1 1000\nend\n");
  struct StderrRecorder : MessageSink {
    void ShowMessage(const std::string& text) override {
      std::fprintf(stderr, "[%s]\n", text.c_str());
    }
  };
  EXPECT_EXIT(
      {
        auto model = NewCircuitModel();
        ScriptedChooser chooser;
        StderrRecorder messages;
        CKivDlg window(*model, chooser, messages);
        chooser.Answer(path);
        QTest::mouseClick(window.FrequencyButton(), Qt::LeftButton);
        std::fprintf(stderr, "the command went on\n");
      },
      ::testing::ExitedWithCode(1), "\\[\\*\\*\\* node number error\nR 1 1 1000\n?\\]");
}

}  // namespace
}  // namespace kiv
