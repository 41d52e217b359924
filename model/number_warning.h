// What to tell the user about a number token the reader did not take whole:
// which value it read, what it ignored, and what they probably meant.
//
//   if (auto text = NumberWarning("1n", NumberUse::kValue)) ...
//       // "'1n' read as 1: numbers take no unit suffixes; write 1e-9"
//
// The reader keeps its value either way; this only words the warning.
#pragma once

#include <optional>
#include <string>

namespace kiv {

enum class NumberUse {
  kValue,   // an element value or a setting (ParseReal)
  kSample,  // a sample line's number (ParseReal)
  kNode,    // a node number or output_node (ParseInteger)
};

// The warning for a token whose number text stops before its end, or
// nullopt when the whole token is the number. An empty token is no number
// at all: see MissingNumberWarning.
std::optional<std::string> NumberWarning(const std::string& token, NumberUse use);

// "no WHAT: read as 0" for a number the line leaves out.
std::string MissingNumberWarning(const std::string& what);

}  // namespace kiv
