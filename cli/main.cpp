// kiv: the window without arguments, the analysis view with circuit files
// only, the command line otherwise. Qt is loaded only for the windows and
// for picture files (gui_library.h).
#include <cstdio>
#include <new>
#include <string>

#include "cli/command_line.h"
#include "cli/gui_library.h"
#include "cli/out_of_memory_end.h"
#include "plot/commands.h"

namespace {

int Run(int& argc, char** argv) {
  const auto view_files = kiv::AnalysisViewFiles(argc, argv);
  if (!view_files && kiv::WantsCommandLine(argc)) return kiv::RunCommandLine(argc, argv);
  std::string error;
  const kiv::GuiEntryPoints* gui = kiv::LoadGui(error);
  if (gui == nullptr) {
    std::fprintf(stderr, "kiv: %s\n", error.c_str());
    return kiv::EXIT_COMMAND_FAILED;
  }
  return view_files ? gui->run_analysis_view(argc, argv, *view_files) : gui->run_window(argc, argv);
}

// Before every initialiser of static objects: some of the libraries' (the
// multiprecision numbers' limits and constants) allocate, and under a tight
// address-space limit that can fail before main. It then ends as any other
// out-of-memory does. (101 is the first priority left to programs.)
__attribute__((constructor(101))) void InstallOutOfMemoryEndFirst() {
  kiv::InstallOutOfMemoryEnd();
}

}  // namespace

int main(int argc, char** argv) {
  kiv::InstallOutOfMemoryEnd();
  // Every allocation that fails, in the core, in a solver thread, inside
  // FFTW (fft_batch.h) or in Qt, arrives here as std::bad_alloc. Outputs are
  // written only once complete, so nothing half-made is left behind.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kiv: %s\n", kiv::MESSAGE_OUT_OF_MEMORY);
    return kiv::EXIT_COMMAND_FAILED;
  }
}
