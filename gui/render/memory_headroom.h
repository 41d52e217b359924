// Room in the address space, made sure of before handing work to code that
// does not check its allocations: Qt's painting (a failed allocation in a
// painter path is a crash) and fontconfig (a font scan that runs out of
// memory is written to the system's font cache as "no fonts here", and every
// program on the machine loses its fonts).
//
//   EnsureMemoryHeadroom();   // throws std::bad_alloc when there is not that much
#pragma once

#include <cstddef>

namespace kiv {

// More than the largest picture takes to draw (100000 samples as a PDF) and
// than fontconfig and Qt take to set up the fonts.
constexpr std::size_t MEMORY_HEADROOM_BYTES = std::size_t{32} << 20;

void EnsureMemoryHeadroom();

}  // namespace kiv
