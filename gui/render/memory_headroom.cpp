#include "gui/render/memory_headroom.h"

#include <cstdlib>
#include <new>

namespace kiv {

void EnsureMemoryHeadroom() {
  // Allocated and given back at once: a block this large is mapped and
  // unmapped, so the address space is free again for the work that follows.
  void* room = std::malloc(MEMORY_HEADROOM_BYTES);
  if (room == nullptr) throw std::bad_alloc();
  std::free(room);
}

}  // namespace kiv
