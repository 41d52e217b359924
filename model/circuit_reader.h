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
#include <vector>

#include "model/circuit_model.h"
#include "model/line_reader.h"

namespace kiv {

enum class ReadStatus {
  kRead,       // read to its end; the model holds this file
  kOpenError,  // "file open error"; the command ends
  kReadError,  // "file read error"; the command ends
  kMalformed,  // a malformed line; the program ends with exit_status
};

constexpr std::size_t MAX_READ_WARNINGS = 100;

// Something the reader took in a way the user may not have meant. It never
// changes what the file means: the model holds the same values with or
// without it.
struct ReadWarning {
  int line = 0;  // physical line of the file, from 1; 0 for the file as a whole
  std::string text;
};

// Where the file set what the whole-file checks look at (circuit_diagnostics.h):
// physical lines from 1, 0 where the file never set it.
struct CircuitLines {
  int output_node = 0;       // the last output_node line
  int f_min = 0;             // the last f_min line
  int f_max = 0;             // the last f_max line
  int hakei = 0;             // the first 'begin hakei' line
  int sampling_period = 0;   // the last sampling_period line
  int first_section = 0;     // the first 'begin' line of any section
  int line_count = 0;        // lines the file has (0: no byte at all)
  std::vector<int> element;  // [element] its line
  std::vector<char> second_node_left_out;  // [element] its line stops before the second node
};

struct ReadResult {
  ReadStatus status = ReadStatus::kRead;
  std::string message;  // the whole text to show; empty after kRead
  int exit_status = 0;  // for kMalformed (always 1)
  // For kMalformed: the physical line judged malformed (a long line's later
  // pieces are judged on their own but keep its number), and the text of it
  // that message quotes at its end (empty when it quotes none).
  int line = 0;
  std::string quoted;
  // For kMalformed: what is wrong with the line, in words, for the front
  // ends that say more than the classic message ("" when it says it all).
  std::string cause;
  // In line order, up to where the read ended; at most MAX_READ_WARNINGS,
  // so that memory stays bounded whatever the file, and a count of the rest.
  // A file that ends inside a section is always listed, last.
  std::vector<ReadWarning> warnings;
  long long unlisted_warnings = 0;
  CircuitLines lines;                 // after kRead
};

// True when a quoted line shows nothing: only blanks (and its line feed).
bool HoldsOnlyBlanks(const std::string& text);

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
