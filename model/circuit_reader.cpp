#include "model/circuit_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "model/malformed_cause.h"
#include "model/number_conversion.h"
#include "model/number_warning.h"

namespace kiv {
namespace {

constexpr int MALFORMED_EXIT_STATUS = 1;

enum class Section { kNone, kElement, kFreq, kHakei };
constexpr const char* SECTION_NAMES[] = {"", "element", "freq", "hakei"};  // [Section]

// Takes space/tab separated tokens from one line piece, left to right. The
// piece's text ends at its LF or at its first NUL byte.
class Tokenizer {
 public:
  explicit Tokenizer(const std::string& text) : text_(text) {}
  std::string Next() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) {
      ++position_;
    }
    const std::size_t start = position_;
    while (position_ < text_.size() && text_[position_] != ' ' && text_[position_] != '\t' &&
           text_[position_] != '\n') {
      ++position_;
    }
    return text_.substr(start, position_ - start);
  }
  // What follows the tokens taken so far, without blanks around it or the LF.
  std::string Rest() const {
    const std::size_t start = text_.find_first_not_of(" \t", position_);
    if (start == std::string::npos) return {};
    const std::size_t end = text_.find_last_not_of(" \t\n");
    return end < start ? std::string() : text_.substr(start, end - start + 1);
  }

 private:
  const std::string& text_;
  std::size_t position_ = 0;
};

struct StagedElement {
  std::int32_t kind;
  double value;
  std::int32_t node_a;
  std::int32_t node_b;
};

// Everything one read collects before it is written into the model, so that
// a read that fails half-way changes nothing.
struct StagedRead {
  int line = 0;  // the physical line being judged
  std::vector<ReadWarning> warnings;
  long long unlisted_warnings = 0;
  CircuitLines lines;
  int section_line[4] = {};   // [Section] the line of its first "begin"
  int open_section_line = 0;  // the "begin" of the section the reader is in
  std::vector<StagedElement> elements;
  std::vector<double> samples;
  int highest_node = 0;
  std::optional<double> gain_hosei, f_max, f_min, Y_max, Y_memori, sampling_period;
  std::optional<std::int32_t> output_node;
};

ReadResult Failed(ReadStatus status, std::string message, int exit_status = 0) {
  ReadResult result;
  result.status = status;
  result.message = std::move(message);
  result.exit_status = exit_status;
  return result;
}

ReadResult Malformed(const std::string& headline, const std::string& quoted) {
  ReadResult result = Failed(ReadStatus::kMalformed, headline + quoted, MALFORMED_EXIT_STATUS);
  result.quoted = quoted;
  return result;
}

void Warn(StagedRead& staged, std::string text) {
  if (staged.warnings.size() < MAX_READ_WARNINGS) {
    staged.warnings.push_back({staged.line, std::move(text)});
  } else {
    ++staged.unlisted_warnings;
  }
}

// The number of a token, with a warning when part of the token or the whole
// number is missing. The value is the same as without the warning.
double TakeReal(Tokenizer& tokens, StagedRead& staged, const std::string& what, NumberUse use) {
  const std::string token = tokens.Next();
  if (token.empty())
    Warn(staged, MissingNumberWarning(what));
  else if (auto text = NumberWarning(token, use))
    Warn(staged, *text);
  return ParseReal(token);
}

long long TakeInteger(Tokenizer& tokens, StagedRead& staged, const std::string& what) {
  const std::string token = tokens.Next();
  if (token.empty())
    Warn(staged, MissingNumberWarning(what));
  else if (auto text = NumberWarning(token, NumberUse::kNode))
    Warn(staged, *text);
  return ParseInteger(token);
}

// Tokens after the last one the line uses are ignored: say so.
void WarnRest(const Tokenizer& tokens, StagedRead& staged, const std::string& after) {
  const std::string rest = tokens.Rest();
  if (!rest.empty()) Warn(staged, "ignored after " + after + ": '" + rest + "'");
}

// A node number outside 0..999 has no slot; values beyond the 64-bit range
// arrive saturated, so none wraps into the valid range.
bool IsValidNode(long long node) { return IsNodeIndex(node); }

// output_node is stored as a 32-bit number; a value outside that range is
// kept outside 0..999 instead of wrapping onto a real node.
std::int32_t SaturateToInt32(long long value) {
  return static_cast<std::int32_t>(std::clamp<long long>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<ReadResult> ReadElementLine(const std::string& line, const std::string& kind_token,
                                          Tokenizer& tokens, StagedRead& staged) {
  const std::string value_token = tokens.Next();
  const double value = ParseReal(value_token);
  if (value_token.empty())
    Warn(staged, MissingNumberWarning("element value"));
  else if (auto text = NumberWarning(value_token, NumberUse::kValue))
    Warn(staged, *text);
  const std::string node_a_token = tokens.Next();
  if (node_a_token.empty())
    Warn(staged, MissingNumberWarning("first node"));
  else if (auto text = NumberWarning(node_a_token, NumberUse::kNode))
    Warn(staged, *text);
  const long long node_a = ParseInteger(node_a_token);
  // A missing second node is ground, as written down for users: no warning.
  const std::string node_b_token = tokens.Next();
  if (auto text = NumberWarning(node_b_token, NumberUse::kNode)) Warn(staged, *text);
  const long long node_b = ParseInteger(node_b_token);
  if (!IsValidNode(node_a) || !IsValidNode(node_b) || node_a == node_b) {
    ReadResult error = Malformed("*** node number error\n", line);
    error.cause = NodeErrorCause({node_a_token, node_a}, {node_b_token, node_b});
    return error;
  }
  if (staged.elements.size() >= static_cast<std::size_t>(MAX_ELEMENTS)) {
    return Malformed("*** number of element over " + std::to_string(MAX_ELEMENTS), "");
  }
  WarnRest(tokens, staged, "the element");
  if (!(value > 0.0) && !value_token.empty()) {
    Warn(staged, "element value '" + value_token + "' is not above 0");
  }
  staged.lines.element.push_back(staged.line);
  staged.lines.second_node_left_out.push_back(node_b_token.empty());
  staged.elements.push_back({static_cast<std::int32_t>(kind_token[0]), value,
                             static_cast<std::int32_t>(node_a), static_cast<std::int32_t>(node_b)});
  staged.highest_node =
      std::max({staged.highest_node, static_cast<int>(node_a), static_cast<int>(node_b)});
  return std::nullopt;
}

// Returns true when the token is one of the six setting keys (and stores it).
bool ReadSettingLine(const std::string& key, Tokenizer& tokens, StagedRead& staged) {
  std::optional<double>* real = nullptr;
  if (key == "gain_hosei")
    real = &staged.gain_hosei;
  else if (key == "f_max")
    real = &staged.f_max;
  else if (key == "f_min")
    real = &staged.f_min;
  else if (key == "Y_max")
    real = &staged.Y_max;
  else if (key == "Y_memori")
    real = &staged.Y_memori;
  if (real != nullptr) {
    *real = TakeReal(tokens, staged, key + " value", NumberUse::kValue);
    if (real == &staged.f_min) staged.lines.f_min = staged.line;
    if (real == &staged.f_max) staged.lines.f_max = staged.line;
    WarnRest(tokens, staged, "the value of " + key);
    return true;
  }
  if (key == "output_node") {
    staged.output_node = SaturateToInt32(TakeInteger(tokens, staged, "output_node value"));
    staged.lines.output_node = staged.line;
    WarnRest(tokens, staged, "the value of output_node");
    return true;
  }
  return false;
}

bool IsSampleToken(const std::string& token) {
  return !token.empty() && ((token[0] >= '0' && token[0] <= '9') || token[0] == '-');
}

std::optional<ReadResult> EndSection(const Tokenizer& tokens, Section& section,
                                     StagedRead& staged) {
  section = Section::kNone;
  WarnRest(tokens, staged, "'end'");
  return std::nullopt;
}

// Judges one line piece; returns a result only when the read must end.
std::optional<ReadResult> ReadLine(const std::string& line, Section& section, StagedRead& staged) {
  // Only a '#' or an LF as the very first byte makes a line skipped.
  if (!line.empty() && (line[0] == '#' || line[0] == '\n')) return std::nullopt;
  Tokenizer tokens(line);
  const std::string first = tokens.Next();
  switch (section) {
    case Section::kNone: {
      if (first != "begin") return Malformed("error : ", line);
      const std::string name = tokens.Next();
      if (name == "element")
        section = Section::kElement;
      else if (name == "freq")
        section = Section::kFreq;
      else if (name == "hakei")
        section = Section::kHakei;
      else
        return Malformed("*** element/freq/hakei need\n", line);
      int& began = staged.section_line[static_cast<int>(section)];
      staged.open_section_line = staged.line;
      if (staged.lines.first_section == 0) staged.lines.first_section = staged.line;
      if (section == Section::kHakei && staged.lines.hakei == 0) staged.lines.hakei = staged.line;
      if (began != 0) {
        Warn(staged,
             "second 'begin " + name + "' (the first is at line " + std::to_string(began) + ")");
      } else {
        began = staged.line;
      }
      WarnRest(tokens, staged, "'begin " + name + "'");
      return std::nullopt;
    }
    case Section::kElement:
      if (first == "L" || first == "C" || first == "R") {
        return ReadElementLine(line, first, tokens, staged);
      }
      if (first == "end") return EndSection(tokens, section, staged);
      return Malformed("*** L/C/R/end need\n", line);
    case Section::kFreq:
      if (ReadSettingLine(first, tokens, staged)) return std::nullopt;
      if (first == "end") return EndSection(tokens, section, staged);
      return Malformed("*** syntax error\n", line);
    case Section::kHakei:
      if (first == "sampling_period") {
        staged.sampling_period =
            TakeReal(tokens, staged, "sampling_period value", NumberUse::kValue);
        staged.lines.sampling_period = staged.line;
        WarnRest(tokens, staged, "the value of sampling_period");
        return std::nullopt;
      }
      if (IsSampleToken(first)) {
        if (staged.samples.size() >= static_cast<std::size_t>(MAX_SAMPLES)) {
          return Malformed("*** number of sample over " + std::to_string(MAX_SAMPLES), "");
        }
        if (auto text = NumberWarning(first, NumberUse::kSample)) Warn(staged, *text);
        WarnRest(tokens, staged, "the sample");
        staged.samples.push_back(ParseReal(first));
        return std::nullopt;
      }
      if (first == "end") return EndSection(tokens, section, staged);
      return Malformed("*** syntax error\n", line);
  }
  return std::nullopt;
}

template <typename T>
void Apply(const std::optional<T>& staged, T& field) {
  if (staged) field = *staged;
}

void Commit(const StagedRead& staged, CircuitModel& model) {
  for (std::size_t i = 0; i < staged.elements.size(); ++i) {
    model.element_kind[i] = staged.elements[i].kind;
    model.element_value[i] = staged.elements[i].value;
    model.element_node_a[i] = staged.elements[i].node_a;
    model.element_node_b[i] = staged.elements[i].node_b;
  }
  std::copy(staged.samples.begin(), staged.samples.end(), model.samples.begin());
  model.element_count = static_cast<std::int32_t>(staged.elements.size());
  model.sample_count = static_cast<std::int32_t>(staged.samples.size());
  model.node_count = std::max(model.node_count, static_cast<std::int32_t>(staged.highest_node));
  Apply(staged.gain_hosei, model.gain_hosei);
  Apply(staged.f_max, model.f_max);
  Apply(staged.f_min, model.f_min);
  Apply(staged.Y_max, model.Y_max);
  Apply(staged.Y_memori, model.Y_memori);
  Apply(staged.output_node, model.output_node);
  Apply(staged.sampling_period, model.sampling_period);
}

// A section still open at the end of the file: the reading rule takes what
// came, but a copy cut short looks just like that, so say it. Listed
// whatever the count before it: it may explain all the others.
void WarnUnended(Section section, bool last_line_ended, StagedRead& staged) {
  const std::string name = SECTION_NAMES[static_cast<int>(section)];
  std::string text = "the file ends inside 'begin " + name + "', which has no 'end'";
  if (!last_line_ended) {
    text += ", in the middle of its last line (" + std::to_string(staged.line) + ")";
  }
  text += ": the file may be cut short; what is there was read";
  // In line order with the others, at the section's begin.
  const auto after =
      std::upper_bound(staged.warnings.begin(), staged.warnings.end(), staged.open_section_line,
                       [](int line, const ReadWarning& warning) { return line < warning.line; });
  staged.warnings.insert(after, {staged.open_section_line, std::move(text)});
}

}  // namespace

ReadResult ReadCircuit(ByteSource source, CircuitModel& model) {
  LineReader lines(std::move(source));
  StagedRead staged;
  Section section = Section::kNone;
  std::string piece;
  bool last_line_ended = true;
  for (;;) {
    const LineReader::Result got = lines.Next(piece);
    if (got == LineReader::kEnd) break;
    if (got == LineReader::kError) return Failed(ReadStatus::kReadError, "file read error");
    last_line_ended = piece.back() == '\n';
    // A long line comes in pieces; each is judged on its own but carries
    // the number of the line it belongs to.
    if (lines.PieceStartsLine()) ++staged.line;
    // A comment runs to its LF however long: its tail is no line of its own.
    if (lines.PieceStartsLine() && piece[0] == '#') lines.SkipRestOfLine();
    // The line's text ends at its first NUL byte, as a C string would.
    piece.erase(std::min(piece.find('\0'), piece.size()));
    if (auto ended = ReadLine(piece, section, staged)) {
      if (ended->cause.empty() && !ended->quoted.empty()) {
        ended->cause = MalformedCause({piece, staged.line, SECTION_NAMES[static_cast<int>(section)],
                                       staged.open_section_line});
      }
      ended->line = staged.line;
      ended->warnings = std::move(staged.warnings);
      ended->unlisted_warnings = staged.unlisted_warnings;
      return *ended;
    }
  }
  if (section != Section::kNone) WarnUnended(section, last_line_ended, staged);
  staged.lines.line_count = staged.line;
  Commit(staged, model);
  ReadResult result;
  result.warnings = std::move(staged.warnings);
  result.unlisted_warnings = staged.unlisted_warnings;
  result.lines = std::move(staged.lines);
  return result;
}

bool HoldsOnlyBlanks(const std::string& text) {
  return !text.empty() && text.find_first_not_of(" \t\r\v\f\n") == std::string::npos;
}

namespace {

bool NeverBlocks(const struct stat& status) {
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

// Looks before it opens (opening some devices has effects of its own), then
// opens without waiting and looks again at what was opened, in case the
// name was replaced in between. nullptr for anything that could block.
std::FILE* OpenWithoutBlocking(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !NeverBlocks(status)) return nullptr;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &status) != 0 || !NeverBlocks(status) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

ReadResult ReadCircuitBytes(std::string_view bytes, CircuitModel& model) {
  return ReadCircuit(MemoryByteSource(bytes), model);
}

ReadResult ReadCircuitFile(const std::string& path, CircuitModel& model, OpenPolicy policy) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(policy == OpenPolicy::kNeverBlock
                                                           ? OpenWithoutBlocking(path)
                                                           : std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return Failed(ReadStatus::kOpenError, "file open error");
  return ReadCircuit(FileByteSource(file.get()), model);
}

}  // namespace kiv
