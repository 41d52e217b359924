#include "model/new_circuit_model.h"

#include <cstdlib>
#include <new>
#include <type_traits>

namespace kiv {

// calloc creates the model itself (an aggregate of numbers, an
// implicit-lifetime type); all-zero bytes are the value 0 of every field.
static_assert(std::is_aggregate_v<CircuitModel>);
static_assert(std::is_trivially_copyable_v<CircuitModel>);
static_assert(std::is_trivially_destructible_v<CircuitModel>);

void CircuitModelDeleter::operator()(CircuitModel* model) const { std::free(model); }

CircuitModelPtr NewCircuitModel() {
  void* memory = std::calloc(1, sizeof(CircuitModel));
  if (memory == nullptr) throw std::bad_alloc();
  return CircuitModelPtr(static_cast<CircuitModel*>(memory));
}

}  // namespace kiv
