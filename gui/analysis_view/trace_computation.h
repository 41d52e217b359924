// The long part of the analysis view's commands (open, reload, a new point
// count or axis): the traces' sweeps, band edges and waveforms, computed on
// a worker thread behind the progress dialog (command_progress.h).
//
//   std::vector<TraceTask> tasks = {{new_trace, true}, {shown_trace, false}};
//   CommandProgress progress(view, PROGRESS_SHOW_DELAY, texts);
//   try {
//     ComputeTraces(progress, tasks, points, scale);
//   } catch (const Cancelled&) { ... }   // nothing was put in place
//   shown_trace->SetSweep(std::move(tasks[1].sweep));
//
// A task with its waveform writes that trace (and its model's buffers), so
// it must be one the view does not show yet; a task without only reads its
// trace, and the sweep waits in the task until the caller puts it in place.
#pragma once

#include <vector>

#include "gui/analysis_view/analysis_trace.h"
#include "gui/window/command_progress.h"

namespace kiv {

struct TraceTask {
  AnalysisTrace* trace;
  bool waveform;     // a new trace: its waveform is computed into it
  TraceSweep sweep;  // the result, for the caller to put in place
};

// Forecasts the whole time from each circuit's cost model (so that a long
// run shows the dialog at once), reports one bar for all the tasks, weighted
// by their forecasts, and throws Cancelled when the user stops it.
void ComputeTraces(CommandProgress& progress, std::vector<TraceTask>& tasks, int points,
                   SweepScale scale);

}  // namespace kiv
