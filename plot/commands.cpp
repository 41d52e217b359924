#include "plot/commands.h"

#include <cstdio>

#include "analysis/nodal_solver.h"
#include "model/circuit_reader.h"

namespace kiv {
namespace {

constexpr int TYPE_ERROR_EXIT_STATUS = 1;

std::string TypeErrorMessage(std::int32_t kind) {
  char text[32];
  std::snprintf(text, sizeof text, "type error %x", static_cast<unsigned>(kind));
  return text;
}

}  // namespace

CommandStep LoadCircuit(const std::string& path, CircuitModel& model, MessageSink& messages,
                        OpenPolicy policy) {
  const ReadResult read = ReadCircuitFile(path, model, policy);
  switch (read.status) {
    case ReadStatus::kRead:
      break;
    case ReadStatus::kOpenError:
    case ReadStatus::kReadError:
      messages.ShowMessage(read.message);
      return {CommandEnd::kStop, 0};
    case ReadStatus::kMalformed:
      messages.ShowMessage(read.message);
      return {CommandEnd::kExitProcess, read.exit_status};
  }
  if (const auto kind = FindUnknownElementKind(model)) {
    messages.ShowMessage(TypeErrorMessage(*kind));
    return {CommandEnd::kExitProcess, TYPE_ERROR_EXIT_STATUS};
  }
  return {};
}

CommandStep CheckWaveformInput(const CircuitModel& model, MessageSink& messages) {
  if (model.sample_count % 2 != 0) messages.ShowMessage(MESSAGE_ODD_SAMPLE_COUNT);
  if (model.sample_count == 0) {
    messages.ShowMessage(MESSAGE_NO_SAMPLES);
    return {CommandEnd::kStop, 0};
  }
  if (model.sampling_period == 0.0) {
    messages.ShowMessage(MESSAGE_NO_SAMPLING_PERIOD);
    return {CommandEnd::kStop, 0};
  }
  return {};
}

}  // namespace kiv

