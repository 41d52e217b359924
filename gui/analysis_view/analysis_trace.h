// One open file of the analysis view: its own model, read fresh, and what
// the view shows of it.
//
//   CircuitLoad load = LoadCircuitForView(path);      // never ends the program
//   if (!load.model) show load.messages;             // "FILE:LINE: message"
//   AnalysisTrace trace{path, color, std::move(load.model)};
//   trace.Sweep(points, SweepScale::kLogarithmic);     // fills sweep and edges
//   trace.ComputeWaveform();                           // fills the waveform, if any
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

#include "analysis/frequency_response.h"
#include "model/new_circuit_model.h"

namespace kiv {

struct CircuitLoad {
  CircuitModelPtr model;  // null when the file cannot be shown
  QStringList messages;   // for the message bar, each naming the file
};

// Reads the file into a freshly zeroed model, with the command line's own
// checks. A malformed file gives its message and no model.
CircuitLoad LoadCircuitForView(const QString& path);

// The unwrapped phase of the sweep point nearest the frequency: the branch
// a solve between sweep points continues on.
double NearestSweepPhase(const std::vector<ResponsePoint>& sweep, double frequency_hz);

struct AnalysisTrace {
  QString path;  // as the user gave it
  QColor color;
  CircuitModelPtr model;
  bool visible = true;

  std::vector<ResponsePoint> sweep;
  BandEdges edges;

  bool has_waveform = false;
  std::vector<double> time_s, input, output;  // output: real part
  QStringList waveform_notes;                 // why there is none, or the odd-count warning

  QString Name() const;  // the file name, for the legend and the title
  // Recomputes the sweep over the file's f_min..f_max; a logarithmic sweep
  // needs 0 < f_min < f_max and falls back to linear otherwise.
  void Sweep(int points, SweepScale scale);
  // The waveform as `kiv wave` computes it; its messages (odd sample count,
  // no samples...) go to waveform_notes, named by the file.
  void ComputeWaveform();
};

}  // namespace kiv
