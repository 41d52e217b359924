// The exported entry of libkiv_gui.so (see gui_library.h).
#include "cli/gui_library.h"
#include "gui/analysis_view/analysis_entry.h"
#include "gui/render/plot_file.h"
#include "gui/window/kiv_app.h"

extern "C" __attribute__((visibility("default"))) const kiv::GuiEntryPoints*
kiv_gui_entry_points() {
  static const kiv::GuiEntryPoints entry_points{&kiv::RunWindow, &kiv::RenderPlotPicture,
                                                &kiv::RunAnalysisView};
  return &entry_points;
}
