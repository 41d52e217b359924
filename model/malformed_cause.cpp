#include "model/malformed_cause.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "model/circuit_model.h"
#include "model/number_conversion.h"

namespace kiv {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 6> SETTINGS = {"f_min",    "f_max",      "Y_max",
                                                      "Y_memori", "gain_hosei", "output_node"};
constexpr std::array<std::string_view, 3> SECTIONS = {"element", "freq", "hakei"};
constexpr std::string_view SETTING_LIST =
    "the settings are f_min, f_max, Y_max, Y_memori, gain_hosei and output_node";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line's first two words, as the reader splits them.
std::vector<std::string> Words(std::string_view text, std::size_t count) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (words.size() < count) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != '\n') ++i;
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Quoted(std::string_view word) {
  std::string quoted(1, '\'');
  return quoted.append(word).append(1, '\'');
}

std::string WrongCase(std::string_view written, std::string_view meant) {
  return Quoted(written) + " is not " + Quoted(meant) +
         ": the words of a circuit file are case-sensitive; write " + Quoted(meant);
}

std::string SectionCause(std::string_view name) {
  if (name.empty()) return "'begin' needs a section name: element, freq or hakei";
  for (std::string_view section : SECTIONS) {
    if (SameIgnoringCase(name, section)) return WrongCase(name, section);
  }
  return Quoted(name) + " is no section: the sections are 'begin element', 'begin freq' and " +
         "'begin hakei'";
}

std::string OutsideCause(const std::vector<std::string>& words) {
  const std::string& first = words[0];
  if (SameIgnoringCase(first, "begin")) return WrongCase(first, "begin");
  if (first == "end") return "'end' outside a section: no 'begin' before it is still open";
  return "outside a section a line must be 'begin element', 'begin freq' or 'begin hakei' (or a "
         "comment, with '#' in the first column)";
}

std::string ElementCause(const std::string& first) {
  if (first.size() == 1 && std::string_view("lcr").find(first[0]) != std::string_view::npos) {
    const char kind[] = {static_cast<char>(std::toupper(static_cast<unsigned char>(first[0]))),
                         '\0'};
    return WrongCase(first, kind);
  }
  return Quoted(first) + " is no element: a line of 'begin element' starts with R, L or C " +
         "(one capital letter, then a blank), or is 'end'";
}

std::string SettingCause(const std::string& first) {
  for (std::string_view setting : SETTINGS) {
    if (SameIgnoringCase(first, setting)) return WrongCase(first, setting);
  }
  return Quoted(first) + " is no setting of 'begin freq': " + std::string(SETTING_LIST);
}

std::string SampleCause(const std::string& first) {
  if (SameIgnoringCase(first, "sampling_period")) return WrongCase(first, "sampling_period");
  const std::size_t length = RealTextLength(first);
  const bool finite_number = length > 0 && (first[0] == '+' || first[0] == '.');
  if (finite_number) {
    const std::string number = first.substr(first[0] == '+' ? 1 : 0);
    const std::string meant = number[0] == '.' ? std::string("0").append(number) : number;
    return "a sample starts with a digit or '-': write " + Quoted(first) + " as " + meant;
  }
  return Quoted(first) + " is neither a sample nor 'sampling_period': a sample is a number " +
         "that starts with a digit or '-'";
}

}  // namespace

std::string MalformedCause(const MalformedLine& line) {
  const std::string_view text = line.text;
  if (line.number == 1 && text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
    return "the file begins with a byte-order mark (the bytes EF BB BF), which is read as part "
           "of the first word: save the file without it";
  }
  const std::vector<std::string> words = Words(text, 2);
  const std::string& first = words[0];
  if (first.empty()) {
    return "the line holds only blanks: only a line with nothing at all on it is skipped";
  }
  if (first[0] == '#') {
    return "a comment must start in the first column: this line's '#' comes after blanks";
  }
  if (line.section.empty()) {
    if (first == "begin") return SectionCause(words[1]);
    return OutsideCause(words);
  }
  const std::string open =
      "'begin " + std::string(line.section) + "' (line " + std::to_string(line.section_line) + ")";
  if (first == "begin") return "'begin' inside " + open + ", which has no 'end' before it";
  if (SameIgnoringCase(first, "end")) return WrongCase(first, "end");
  if (line.section == "element") return ElementCause(first);
  if (line.section == "freq") return SettingCause(first);
  return SampleCause(first);
}

std::string NodeErrorCause(const ElementNode& a, const ElementNode& b) {
  // As written, not as read: a huge number saturates on the way in.
  for (const ElementNode* node : {&a, &b}) {
    if (!IsNodeIndex(node->number)) {
      return "node " + Quoted(node->token) + " is outside 0 to " + std::to_string(MAX_NODES - 1);
    }
  }
  const std::string joins = ": an element joins two different nodes";
  if (a.token.empty()) return "the line gives no nodes, so both are 0" + joins;
  if (b.token.empty()) return "the first node is 0 and a missing second node is 0 too" + joins;
  return "both nodes are " + std::to_string(a.number) + joins;
}

}  // namespace kiv
