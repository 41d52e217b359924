// kiv: the window without arguments, the command line with them. Qt is
// loaded only for the window and for picture files (gui_library.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "cli/command_line.h"
#include "cli/gui_library.h"
#include "plot/commands.h"

namespace {

int Run(int& argc, char** argv) {
  if (kiv::WantsCommandLine(argc)) return kiv::RunCommandLine(argc, argv);
  std::string error;
  const kiv::GuiEntryPoints* gui = kiv::LoadGui(error);
  if (gui == nullptr) {
    std::fprintf(stderr, "kiv: %s\n", error.c_str());
    return kiv::EXIT_COMMAND_FAILED;
  }
  return gui->run_window(argc, argv);
}

// When memory is so short that even the exception object for std::bad_alloc
// cannot be made, the runtime ends in std::terminate with no exception (or
// with the bad_alloc itself where a destructor ran out): still the same
// message and status. Any other reason keeps the runtime's own ending.
std::terminate_handler runtime_terminate = nullptr;

[[noreturn]] void EndOutOfMemory() {
  bool memory = true;
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      memory = false;
    }
  }
  if (!memory) runtime_terminate();
  static const char message[] = "kiv: out of memory\n";
  (void)!write(STDERR_FILENO, message, sizeof message - 1);
  std::_Exit(kiv::EXIT_COMMAND_FAILED);
}

}  // namespace

int main(int argc, char** argv) {
  runtime_terminate = std::set_terminate(EndOutOfMemory);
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
