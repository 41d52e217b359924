// The reader's warnings and line numbers, and the whole-file checks: what
// each says, where, and that none changes what the file means.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"
#include "model/number_warning.h"
#include "plot/circuit_diagnostics.h"
#include "test_circuit.h"

namespace kiv {
namespace {

std::vector<std::string> Texts(const std::vector<ReadWarning>& warnings) {
  std::vector<std::string> texts;
  for (const ReadWarning& w : warnings) texts.push_back(std::to_string(w.line) + ": " + w.text);
  return texts;
}

TEST(NumberWarning, NamesTheValueReadAndTheLikelyIntent) {
  struct Case {
    const char* token;
    NumberUse use;
    const char* expected;  // nullptr: no warning
  };
  const Case cases[] = {
      {"1e-9", NumberUse::kValue, nullptr},
      {"0x1p3", NumberUse::kValue, nullptr},
      {"inf", NumberUse::kValue, nullptr},
      {"1n", NumberUse::kValue, "'1n' read as 1: numbers take no unit suffixes; write 1e-9"},
      {"2.5uH", NumberUse::kValue, "'2.5uH' read as 2.5: numbers take no unit suffixes; write 2.5e-6"},
      {"4.7\xC2\xB5", NumberUse::kValue,
       "'4.7\xC2\xB5' read as 4.7: numbers take no unit suffixes; write 4.7e-6"},
      {"10MHz", NumberUse::kValue, "'10MHz' read as 10: numbers take no unit suffixes; write 1e7"},
      {"3meg", NumberUse::kValue, "'3meg' read as 3: numbers take no unit suffixes; write 3e6"},
      {"100Hz", NumberUse::kValue, "'100Hz' read as 100: numbers take no unit suffixes; write 100"},
      {"1e3k", NumberUse::kValue, "'1e3k' read as 1e3: 'k' ignored"},
      {"2,5e-6", NumberUse::kValue, "'2,5e-6' read as 2: the decimal point is '.'; write 2.5e-6"},
      {"50,", NumberUse::kValue, "'50,' read as 50: ',' ignored"},
      {"1,000", NumberUse::kValue,
       "'1,000' read as 1: numbers take no separators; write 1000, or 1.000 if the comma is a "
       "decimal point"},
      {"1,0005", NumberUse::kValue, "'1,0005' read as 1: the decimal point is '.'; write 1.0005"},
      {"0,", NumberUse::kSample,
       "'0,' read as 0: a sample line holds one number; write one sample per line"},
      {"3.7", NumberUse::kNode, "'3.7' read as node 3: node numbers are whole numbers"},
      {"3", NumberUse::kNode, nullptr},
      {"x3", NumberUse::kNode, "'x3' read as node 0: 'x3' ignored"},
      {"abc", NumberUse::kValue, "'abc' read as 0: 'abc' ignored"},
  };
  for (const Case& c : cases) {
    const auto got = NumberWarning(c.token, c.use);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got) << c.token << ": " << *got;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.expected) << c.token;
    }
  }
}

// A file with warnings and the same file written cleanly give the same model.
TEST(ReadWarnings, NeverChangeWhatIsRead) {
  struct Case {
    const char* warned;
    const char* clean;
  };
  const Case cases[] = {
      {"begin element\nR 10k 1 2 # load\nC 1n 2 0\nL 2,5e-6 2 3.7\nR 1 3 0\nend\n",
       "begin element\nR 10 1 2\nC 1 2 0\nL 2 2 3\nR 1 3 0\nend\n"},
      {"begin freq\nf_min 1 2\nf_max 10MHz\noutput_node 3.7\nend\nbegin freq\nY_max\nend\n",
       "begin freq\nf_min 1\nf_max 10\noutput_node 3\nY_max 0\nend\n"},
      {"begin hakei\nsampling_period 0.1us\n0, 1, -1, 0\n1,5\nend\n",
       "begin hakei\nsampling_period 0.1\n0\n1\nend\n"},
  };
  for (const Case& c : cases) {
    auto warned = NewCircuitModel();
    auto clean = NewCircuitModel();
    const ReadResult w = ReadCircuitBytes(c.warned, *warned);
    const ReadResult k = ReadCircuitBytes(c.clean, *clean);
    ASSERT_EQ(w.status, ReadStatus::kRead) << c.warned;
    ASSERT_EQ(k.status, ReadStatus::kRead) << c.clean;
    EXPECT_FALSE(w.warnings.empty()) << c.warned;
    EXPECT_TRUE(k.warnings.empty()) << Texts(k.warnings)[0];
    EXPECT_EQ(std::memcmp(warned.get(), clean.get(), sizeof(CircuitModel)), 0) << c.warned;
  }
}

TEST(ReadWarnings, SayWhereAndWhat) {
  auto model = NewCircuitModel();
  const ReadResult read = ReadCircuitBytes(
      "begin element extra\r\nR 50 1 2\r\nR 0 2 0\nend now\n#\n"
      "begin element\nend\nbegin hakei\n-1 0\nend\n",
      *model);
  ASSERT_EQ(read.status, ReadStatus::kRead);
  EXPECT_EQ(Texts(read.warnings),
            (std::vector<std::string>{
                "1: ignored after 'begin element': 'extra'",
                "3: element value '0' is not above 0",
                "4: ignored after 'end': 'now'",
                "6: second 'begin element' (the first is at line 1)",
                "9: ignored after the sample: '0'",
            }));
  EXPECT_EQ(read.lines.element, (std::vector<int>{2, 3}));
}

TEST(ReadWarnings, KeepTheFirstHundredAndCountTheRest) {
  std::string bytes = "begin freq\n";
  for (int i = 0; i < 150; ++i) bytes += "f_min 1k\n";
  auto model = NewCircuitModel();
  const ReadResult read = ReadCircuitBytes(bytes + "end\n", *model);
  ASSERT_EQ(read.status, ReadStatus::kRead);
  ASSERT_EQ(read.warnings.size(), MAX_READ_WARNINGS);
  EXPECT_EQ(read.warnings.back().line, 101);
  EXPECT_EQ(read.unlisted_warnings, 50);
}

TEST(ReadLines, CountPhysicalLines) {
  auto model = NewCircuitModel();
  // A lone CR is no line break; a long line's tail is judged on its own
  // but keeps its line's number.
  const std::string long_line = "R 50 1 2" + std::string(1100, ' ') + "x\n";
  struct Case {
    std::string bytes;
    int line;
    std::string quoted;
  };
  const Case cases[] = {
      {"begin element\r\nR 1 1 1\r\n", 2, "R 1 1 1\n"},
      {"#a\rb\nstray\n", 2, "stray\n"},
      {"begin element\n" + long_line, 2, std::string(1100 - (1023 - 8), ' ') + "x\n"},
      {"begin element\n" + long_line.substr(0, 1000) + "\nR 5 5 5\n", 3, "R 5 5 5\n"},
      {"begin freq\n\t \n", 2, "\t \n"},
      {"#" + std::string(3000, 'x') + "\nstray\n", 2, "stray\n"},
  };
  for (const Case& c : cases) {
    const ReadResult read = ReadCircuitBytes(c.bytes, *model);
    ASSERT_EQ(read.status, ReadStatus::kMalformed) << c.bytes;
    EXPECT_EQ(read.line, c.line) << c.bytes;
    EXPECT_EQ(read.quoted, c.quoted) << c.bytes;
    EXPECT_TRUE(read.message.ends_with(read.quoted));
  }
  EXPECT_TRUE(HoldsOnlyBlanks("\t \n"));
  EXPECT_FALSE(HoldsOnlyBlanks("\n x"));
  EXPECT_FALSE(HoldsOnlyBlanks(""));
}

TEST(CircuitDiagnostics, OutputNodeReach) {
  auto model = NewCircuitModel();
  CircuitLines lines;
  lines.output_node = 7;
  lines.f_min = lines.f_max = 0;
  model->f_min = 1;
  model->f_max = 2;
  struct Case {
    std::vector<test::Part> parts;
    int output;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{{'R', 1, 1, 2}, {'R', 1, 2, 0}}, 2, {}},
      {{{'R', 1, 1, 2}, {'R', 1, 2, 0}}, 1, {}},
      // Joined only through ground: node 1's voltage never reaches node 3.
      {{{'R', 1, 1, 0}, {'R', 1, 0, 3}, {'R', 1, 3, 2}},
       3,
       {"7: no chain of elements joins output node 3 to node 1 (other than through ground): "
        "no voltage reaches it"}},
      {{{'R', 1, 1, 2}, {'R', 1, 3, 0}}, 2, {}},
      {{{'R', 1, 1, 2}}, 4, {"7: no element touches output node 4: every value is nan"}},
      {{{'R', 1, 1, 2}}, 1000, {"7: output_node 1000 is no node number (0 to 999): every value is nan"}},
      {{{'R', 1, 1, 2}}, 0, {"7: output_node 0 is the ground row: the result is no voltage ratio"}},
  };
  for (const Case& c : cases) {
    test::PutElements(*model, c.parts, c.output);
    EXPECT_EQ(Texts(CheckCircuit(*model, lines, CheckedUse::kWaveform)), c.expected) << c.output;
  }
}

}  // namespace
}  // namespace kiv
