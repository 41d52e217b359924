#include "cli/out_of_memory_end.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace kiv {
namespace {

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
  if (!memory && runtime_terminate != nullptr) runtime_terminate();
  static const char message[] = "kiv: out of memory\n";
  (void)!write(STDERR_FILENO, message, sizeof message - 1);
  std::_Exit(1);
}

}  // namespace

void InstallOutOfMemoryEnd() {
  const std::terminate_handler previous = std::set_terminate(EndOutOfMemory);
  if (previous != EndOutOfMemory) runtime_terminate = previous;
}

}  // namespace kiv
