// kiv: the window without arguments, the command line with them. Qt is
// loaded only for the window and for picture files (gui_library.h).
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/gui_library.h"

int main(int argc, char** argv) {
  if (kiv::WantsCommandLine(argc)) return kiv::RunCommandLine(argc, argv);
  std::string error;
  const kiv::GuiEntryPoints* gui = kiv::LoadGui(error);
  if (gui == nullptr) {
    std::fprintf(stderr, "kiv: %s\n", error.c_str());
    return kiv::EXIT_COMMAND_FAILED;
  }
  return gui->run_window(argc, argv);
}
