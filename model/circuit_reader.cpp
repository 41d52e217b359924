#include "model/circuit_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "model/number_conversion.h"

namespace kiv {
namespace {

constexpr int MALFORMED_EXIT_STATUS = 1;

enum class Section { kNone, kElement, kFreq, kHakei };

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
  std::vector<StagedElement> elements;
  std::vector<double> samples;
  int highest_node = 0;
  std::optional<double> gain_hosei, f_max, f_min, Y_max, Y_memori, sampling_period;
  std::optional<std::int32_t> output_node;
};

ReadResult Malformed(std::string message) {
  return {ReadStatus::kMalformed, std::move(message), MALFORMED_EXIT_STATUS};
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
  const double value = ParseReal(tokens.Next());
  const long long node_a = ParseInteger(tokens.Next());
  const long long node_b = ParseInteger(tokens.Next());
  if (!IsValidNode(node_a) || !IsValidNode(node_b) || node_a == node_b) {
    return Malformed("*** node number error\n" + line);
  }
  if (staged.elements.size() >= static_cast<std::size_t>(MAX_ELEMENTS)) {
    return Malformed("*** number of element over " + std::to_string(MAX_ELEMENTS));
  }
  staged.elements.push_back({static_cast<std::int32_t>(kind_token[0]), value,
                             static_cast<std::int32_t>(node_a), static_cast<std::int32_t>(node_b)});
  staged.highest_node = std::max({staged.highest_node, static_cast<int>(node_a),
                                  static_cast<int>(node_b)});
  return std::nullopt;
}

// Returns true when the token is one of the six setting keys (and stores it).
bool ReadSettingLine(const std::string& key, Tokenizer& tokens, StagedRead& staged) {
  std::optional<double>* real = nullptr;
  if (key == "gain_hosei") real = &staged.gain_hosei;
  else if (key == "f_max") real = &staged.f_max;
  else if (key == "f_min") real = &staged.f_min;
  else if (key == "Y_max") real = &staged.Y_max;
  else if (key == "Y_memori") real = &staged.Y_memori;
  if (real != nullptr) {
    *real = ParseReal(tokens.Next());
    return true;
  }
  if (key == "output_node") {
    staged.output_node = SaturateToInt32(ParseInteger(tokens.Next()));
    return true;
  }
  return false;
}

bool IsSampleToken(const std::string& token) {
  return !token.empty() && ((token[0] >= '0' && token[0] <= '9') || token[0] == '-');
}

// Judges one line piece; returns a result only when the read must end.
std::optional<ReadResult> ReadLine(const std::string& line, Section& section,
                                   StagedRead& staged) {
  // Only a '#' or an LF as the very first byte makes a line skipped.
  if (!line.empty() && (line[0] == '#' || line[0] == '\n')) return std::nullopt;
  Tokenizer tokens(line);
  const std::string first = tokens.Next();
  switch (section) {
    case Section::kNone: {
      if (first != "begin") return Malformed("error : " + line);
      const std::string name = tokens.Next();
      if (name == "element") section = Section::kElement;
      else if (name == "freq") section = Section::kFreq;
      else if (name == "hakei") section = Section::kHakei;
      else return Malformed("*** element/freq/hakei need\n" + line);
      return std::nullopt;
    }
    case Section::kElement:
      if (first == "L" || first == "C" || first == "R") {
        return ReadElementLine(line, first, tokens, staged);
      }
      if (first == "end") {
        section = Section::kNone;
        return std::nullopt;
      }
      return Malformed("*** L/C/R/end need\n" + line);
    case Section::kFreq:
      if (ReadSettingLine(first, tokens, staged)) return std::nullopt;
      if (first == "end") {
        section = Section::kNone;
        return std::nullopt;
      }
      return Malformed("*** syntax error\n" + line);
    case Section::kHakei:
      if (first == "sampling_period") {
        staged.sampling_period = ParseReal(tokens.Next());
        return std::nullopt;
      }
      if (IsSampleToken(first)) {
        if (staged.samples.size() >= static_cast<std::size_t>(MAX_SAMPLES)) {
          return Malformed("*** number of sample over " + std::to_string(MAX_SAMPLES));
        }
        staged.samples.push_back(ParseReal(first));
        return std::nullopt;
      }
      if (first == "end") {
        section = Section::kNone;
        return std::nullopt;
      }
      return Malformed("*** syntax error\n" + line);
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

}  // namespace

ReadResult ReadCircuit(ByteSource source, CircuitModel& model) {
  LineReader lines(std::move(source));
  StagedRead staged;
  Section section = Section::kNone;
  std::string piece;
  for (;;) {
    const LineReader::Result got = lines.Next(piece);
    if (got == LineReader::kEnd) break;
    if (got == LineReader::kError) return {ReadStatus::kReadError, "file read error", 0};
    // A comment runs to its LF however long: its tail is no line of its own.
    if (lines.PieceStartsLine() && piece[0] == '#') lines.SkipRestOfLine();
    // The line's text ends at its first NUL byte, as a C string would.
    piece.erase(std::min(piece.find('\0'), piece.size()));
    if (auto ended = ReadLine(piece, section, staged)) return *ended;
  }
  Commit(staged, model);
  return {};
}

ReadResult ReadCircuitBytes(std::string_view bytes, CircuitModel& model) {
  return ReadCircuit(MemoryByteSource(bytes), model);
}

ReadResult ReadCircuitFile(const std::string& path, CircuitModel& model) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
  if (!file) return {ReadStatus::kOpenError, "file open error", 0};
  return ReadCircuit(FileByteSource(file.get()), model);
}

}  // namespace kiv
