// Why the reader refused a line, in words. The classic messages ("error :
// LINE", "*** syntax error", ...) name the line but not what is wrong with
// it; the command line and the analysis view show this sentence beside them,
// while the classic window shows its message alone.
//
//   MalformedLine line{piece, 12, "hakei", 10};
//   std::string why = MalformedCause(line);
//       // "a sample starts with a digit or '-': write '.5' as 0.5"
//
// Node number errors are explained where the nodes are read (NodeErrorCause).
#pragma once

#include <string>
#include <string_view>

namespace kiv {

struct MalformedLine {
  std::string_view text;     // the line as judged, with its LF if it has one
  int number = 0;            // its physical line, from 1
  std::string_view section;  // the section it is in: "", "element", "freq" or "hakei"
  int section_line = 0;      // where that section began; 0 outside a section
};

// The cause of a line the reader judged malformed, or "" when there is
// nothing to add to the classic message.
std::string MalformedCause(const MalformedLine& line);

struct ElementNode {
  std::string_view token;  // as the line writes it; empty when the line stops before it
  long long number = 0;    // as the reader took it
};

// Why the nodes of an element line are refused ("*** node number error").
std::string NodeErrorCause(const ElementNode& a, const ElementNode& b);

}  // namespace kiv
