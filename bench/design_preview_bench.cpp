// The design dialog's redraw after a keystroke, at order 20: the design,
// the file read back, both sweeps (ideal and rounded) and the replot, as the
// dialog runs them, offscreen. Prints one line per response:
//   <response> <median seconds> <slowest seconds>
// bench/run compares the median with the 50 ms a keystroke may take.
#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "gui/analysis_view/design_dialog.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  kiv::DesignDialog dialog;
  dialog.resize(1100, 700);
  dialog.show();
  dialog.OrderBox()->setValue(20);
  dialog.SeriesBox()->setCurrentText(QStringLiteral("E24"));  // both traces, and the report
  // Order 20 between 50 and 30 ohms: an even Chebyshev needs the mismatch.
  const char* names[] = {"butterworth", "chebyshev", "bessel", "elliptic", "legendre"};
  for (int response = 0; response < 5; ++response) {
    dialog.ResponseBox()->setCurrentIndex(response);
    // The elliptic one in its form c, between equal terminations.
    const bool elliptic = response == 3;
    dialog.FormBox()->setCurrentIndex(elliptic ? 2 : 0);
    dialog.RlBox()->setText(elliptic ? QStringLiteral("50") : QStringLiteral("30"));
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
      // A keystroke in the cut-off field: alternate two values, so each
      // one is a new design.
      const QString text = i % 2 == 0 ? QStringLiteral("1.5MHz") : QStringLiteral("1MHz");
      const auto start = std::chrono::steady_clock::now();
      dialog.CutoffBox()->setText(text);  // textChanged: design, sweeps, replot
      const auto end = std::chrono::steady_clock::now();
      seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%s %.6f %.6f %s\n", names[response], seconds[seconds.size() / 2], seconds.back(),
                dialog.Preview().ok() ? "ok" : dialog.Preview().error.c_str());
  }
  return 0;
}
