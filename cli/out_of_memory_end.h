// The last way out when memory is so short that even the exception for it
// cannot be made: the C++ runtime then ends in std::terminate with no
// exception (or with the std::bad_alloc itself where a destructor ran out).
// Installed, that ending says "kiv: out of memory" and exits with status 1;
// any other reason for terminate keeps the runtime's own ending.
//
//   InstallOutOfMemoryEnd();   // once in main, and once in the window library,
//                              // which may carry a C++ runtime of its own
#pragma once

namespace kiv {

void InstallOutOfMemoryEnd();

}  // namespace kiv
