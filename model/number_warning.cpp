#include "model/number_warning.h"

#include <charconv>
#include <cstddef>
#include <string_view>

#include "model/number_conversion.h"

namespace kiv {
namespace {

struct Suffix {
  std::string_view text;
  int exponent;
};

// Multipliers people write after numbers, longest first where one begins another.
constexpr Suffix kPrefixes[] = {
    {"meg", 6}, {"MEG", 6}, {"f", -15}, {"p", -12}, {"n", -9},  {"u", -6}, {"\xC2\xB5", -6},
    {"\xCE\xBC", -6}, {"m", -3}, {"k", 3}, {"K", 3}, {"M", 6}, {"G", 9}, {"T", 12}, {"", 0},
};

// Units people write after numbers (hertz, henries, farads, ohms, seconds, decibels).
constexpr std::string_view kUnits[] = {"Hz", "hz", "H", "F", "ohms", "ohm", "Ohm", "\xCE\xA9",
                                       "s", "dB", ""};

// The shortest text that reads back as the value, exponent without '+' or
// leading zeros ("1e-09" becomes "1e-9").
std::string ShortestText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string exponent = text.substr(e + 1);
  std::string sign;
  if (exponent[0] == '+' || exponent[0] == '-') {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return text.substr(0, e + 1) + sign + exponent;
}

// The number the user meant when rest is a multiplier and/or a unit, as
// text to write instead; nullopt when rest is something else.
std::optional<std::string> SuffixIntent(const std::string& number, const std::string& rest) {
  const bool has_exponent = number.find_first_of("eExXpPiInN") != std::string::npos;
  for (const Suffix& prefix : kPrefixes) {
    if (rest.compare(0, prefix.text.size(), prefix.text) != 0) continue;
    const std::string_view unit = std::string_view(rest).substr(prefix.text.size());
    for (std::string_view known : kUnits) {
      if (unit != known) continue;
      if (prefix.exponent == 0) return number;
      if (has_exponent) return std::nullopt;
      // The user's digits with an exponent, or the shortest text of the
      // value when that is shorter ("10MHz": 1e7 rather than 10e6).
      const std::string scaled = number + "e" + std::to_string(prefix.exponent);
      const std::string shortest = ShortestText(ParseReal(scaled));
      return shortest.size() < scaled.size() ? shortest : scaled;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> NumberWarning(const std::string& token, NumberUse use) {
  const std::size_t used =
      use == NumberUse::kNode ? IntegerTextLength(token) : RealTextLength(token);
  if (token.empty() || used == token.size()) return std::nullopt;
  const std::string number = token.substr(0, used);
  const std::string rest = token.substr(used);
  const std::string read = used == 0 ? "0" : number;
  const std::string head = "'" + token + "' read as " + (use == NumberUse::kNode ? "node " : "") +
                           read + ": ";

  if (use == NumberUse::kNode) {
    if (rest[0] == '.' || rest[0] == ',') return head + "node numbers are whole numbers";
    return head + "'" + rest + "' ignored";
  }
  if (used > 0 && rest[0] == ',') {
    const bool digit_follows = rest.size() > 1 && rest[1] >= '0' && rest[1] <= '9';
    if (rest.size() == 1 && use == NumberUse::kSample) {
      return head + "a sample line holds one number; write one sample per line";
    }
    std::string dotted = token;
    dotted[used] = '.';
    if (digit_follows && RealTextLength(dotted) == dotted.size()) {
      // "1,000" may group thousands as well as mark a decimal.
      const bool grouped = rest.size() == 4 && number.find_first_not_of("0123456789") ==
                                                    std::string::npos &&
                           rest.find_first_not_of("0123456789", 1) == std::string::npos;
      if (grouped) {
        return head + "numbers take no separators; write " + number + rest.substr(1) + ", or " +
               dotted + " if the comma is a decimal point";
      }
      return head + "the decimal point is '.'; write " + dotted;
    }
    return head + "'" + rest + "' ignored";
  }
  if (used > 0) {
    if (auto intent = SuffixIntent(number, rest)) {
      return head + "numbers take no unit suffixes; write " + *intent;
    }
  }
  return head + "'" + rest + "' ignored";
}

std::string MissingNumberWarning(const std::string& what) { return "no " + what + ": read as 0"; }

}  // namespace kiv
