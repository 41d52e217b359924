#include "io/display_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <utility>

namespace kiv {
namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
constexpr char32_t DELETE = 0x7F;
constexpr char CARET_OFFSET = 0x40;  // ^@ for NUL, ^A for 1, ..., ^[ for ESC

struct Utf8Char {
  std::size_t length;  // bytes of the sequence, 1 to 4
  char32_t code_point;
};

// The well-formed UTF-8 sequence at the start of text, if there is one:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<Utf8Char> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Utf8Char{1, lead};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;  // below it the sequence would be overlong
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < smallest || code_point > MAX_CODE_POINT) return std::nullopt;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  return Utf8Char{length, code_point};
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto c = DecodeUtf8(text);
    if (!c) return false;
    text.remove_prefix(c->length);
  }
  return true;
}

// Characters that change how the text around them is laid out, or that
// show nothing at all, so that a quoted line could look like another one.
bool IsHiddenFormatCharacter(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) ||      // C1 controls (U+009B is a terminal's CSI)
         c == 0x200E || c == 0x200F ||    // left-to-right and right-to-left marks
         c == 0x2028 || c == 0x2029 ||    // line and paragraph separators
         (c >= 0x202A && c <= 0x202E) ||  // bidirectional embeddings and overrides
         (c >= 0x2066 && c <= 0x2069) ||  // bidirectional isolates
         c == 0xFEFF;                     // zero-width no-break space, a byte-order mark
}

// The CP932 user-defined characters (lead bytes 0xF0-0xF9) decode into the
// private use area, which has no glyph anywhere: they count as undecodable.
bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

enum class Origin { kUtf8, kCp932 };

// Appends UTF-8 text, making controls and hidden characters visible (and,
// should a byte not be UTF-8 after all, showing it as U+FFFD).
void AppendVisible(std::string& out, std::string_view valid_utf8, Origin origin = Origin::kUtf8) {
  while (!valid_utf8.empty()) {
    const std::optional<Utf8Char> decoded = DecodeUtf8(valid_utf8);
    if (!decoded) {
      out += REPLACEMENT_CHARACTER;
      valid_utf8.remove_prefix(1);
      continue;
    }
    const Utf8Char c = *decoded;
    if (c.code_point == '\n' || c.code_point == '\t') {
      out += static_cast<char>(c.code_point);
    } else if (c.code_point < 0x20) {
      out += '^';
      out += static_cast<char>(c.code_point + CARET_OFFSET);
    } else if (c.code_point == DELETE) {
      out += "^?";
    } else if (IsHiddenFormatCharacter(c.code_point) ||
               (origin == Origin::kCp932 && IsPrivateUse(c.code_point))) {
      out += REPLACEMENT_CHARACTER;
    } else {
      out.append(valid_utf8.substr(0, c.length));
    }
    valid_utf8.remove_prefix(c.length);
  }
}

// CP932 to UTF-8 through the C library's iconv. Without the converter (a
// system without its gconv modules) nothing decodes and every byte that is
// not UTF-8 shows as U+FFFD. The converter is opened at the first line
// that needs it: opening it loads a module, which text in UTF-8 (nearly
// every file and message) never needs.
class Cp932Decoder {
 public:
  Cp932Decoder() = default;
  ~Cp932Decoder() {
    if (opened_ && converter_ != kNone) iconv_close(converter_);
  }
  Cp932Decoder(const Cp932Decoder&) = delete;
  Cp932Decoder& operator=(const Cp932Decoder&) = delete;

  // The UTF-8 text of bytes when all of them are valid CP932.
  std::optional<std::string> Decode(std::string_view bytes) {
    if (!Available()) return std::nullopt;
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);  // initial state
    std::string out;
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write here
    std::size_t in_left = bytes.size();
    char chunk[256];
    while (in_left > 0) {
      char* chunk_end = chunk;
      std::size_t chunk_left = sizeof chunk;
      const std::size_t done = iconv(converter_, &in, &in_left, &chunk_end, &chunk_left);
      out.append(chunk, static_cast<std::size_t>(chunk_end - chunk));
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
    }
    return out;
  }

  // Bytes of the CP932 character that starts text, if it is one: a lead
  // byte 0x81-0x9F or 0xE0-0xFC with its trail byte (which may be ASCII),
  // or a single half-width katakana 0xA1-0xDF.
  std::optional<std::pair<std::size_t, std::string>> DecodeOne(std::string_view text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    const std::size_t length = double_byte ? 2 : 1;
    if (text.size() < length) return std::nullopt;
    if (auto decoded = Decode(text.substr(0, length))) return std::pair{length, *decoded};
    return std::nullopt;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  bool Available() {
    if (!opened_) {
      converter_ = iconv_open("UTF-8", "CP932");
      opened_ = true;
    }
    return converter_ != kNone;
  }

  iconv_t converter_ = kNone;
  bool opened_ = false;
};

// A line that is neither UTF-8 nor CP932 as a whole: each character on its
// own, UTF-8 first.
void AppendMixed(std::string& out, std::string_view line, Cp932Decoder& cp932) {
  while (!line.empty()) {
    if (const auto c = DecodeUtf8(line)) {
      AppendVisible(out, line.substr(0, c->length));
      line.remove_prefix(c->length);
    } else if (const auto sjis = cp932.DecodeOne(line)) {
      AppendVisible(out, sjis->second, Origin::kCp932);
      line.remove_prefix(sjis->first);
    } else {
      out += REPLACEMENT_CHARACTER;
      line.remove_prefix(1);
    }
  }
}

}  // namespace

std::string ToDisplayText(std::string_view bytes) {
  Cp932Decoder cp932;
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t line_feed = bytes.find('\n');
    const std::size_t length = line_feed == std::string_view::npos ? bytes.size() : line_feed + 1;
    const std::string_view line = bytes.substr(0, length);
    bytes.remove_prefix(length);
    if (IsValidUtf8(line)) {
      AppendVisible(out, line);
    } else if (const auto decoded = cp932.Decode(line)) {
      AppendVisible(out, *decoded, Origin::kCp932);
    } else {
      AppendMixed(out, line, cp932);
    }
  }
  return out;
}

std::string DisplayName(std::string_view bytes) {
  const std::string shown = ToDisplayText(bytes);
  std::string out;
  out.reserve(shown.size());
  for (const char c : shown) {
    if (c == '\n' || c == '\t') {
      out += '^';
      out += static_cast<char>(c + CARET_OFFSET);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kiv
