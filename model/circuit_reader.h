// Reads a circuit description file into the CircuitModel.
//
//   ReadResult r = ReadCircuitFile(path, model);
//   if (r.status != ReadStatus::kRead) { show r.message; ... }
//
// The file holds sections "begin element|freq|hakei" ... "end"; see the
// README for the format. The reader is strict: the first malformed line
// ends the read with a message and the exit status the program ends with.
// Only a complete read changes the model: a file that cannot be opened or
// read, or a malformed one, leaves it exactly as it was.
#pragma once

#include <string>
#include <string_view>

#include "model/circuit_model.h"
#include "model/line_reader.h"

namespace kiv {

enum class ReadStatus {
  kRead,       // read to its end; the model holds this file
  kOpenError,  // "file open error"; the command ends
  kReadError,  // "file read error"; the command ends
  kMalformed,  // a malformed line; the program ends with exit_status
};

struct ReadResult {
  ReadStatus status = ReadStatus::kRead;
  std::string message;  // the whole text to show; empty after kRead
  int exit_status = 0;  // for kMalformed (always 1)
};

// Which files a read may open. The command line reads whatever it is given
// (/dev/stdin, a pipe, <(...)); the window must never wait on a FIFO
// without a writer or a terminal, so it takes only regular files (and
// directories, which fail with "file read error" as before) and reports
// anything else as "file open error" without a blocking open.
enum class OpenPolicy { kAnyFile, kNeverBlock };

ReadResult ReadCircuitFile(const std::string& path, CircuitModel& model,
                           OpenPolicy policy = OpenPolicy::kAnyFile);
// The same on bytes already in memory (tests, fuzzing).
ReadResult ReadCircuitBytes(std::string_view bytes, CircuitModel& model);
// The same on any byte source.
ReadResult ReadCircuit(ByteSource source, CircuitModel& model);

}  // namespace kiv
