/*
 * Tests for the circuit reader, which fills a circuit model from text in three kinds of section:
 * element (kind, value, two nodes), freq (named settings) and hakei (a sampling period, then one
 * sample per line). Input arrives as bytes (ReadCircuitBytes), as a file path (ReadCircuitFile) or
 * from a callback that fills a buffer (ReadCircuit). Each result carries a status and a message,
 * and malformed input also carries exit status 1. The tests pin down which line variants read
 * alike, the exact error text, C-library-style number conversion, the 1023-byte line pieces and
 * what a model keeps between reads.
 */
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace kiv {
namespace {

CircuitModelPtr NewModel() { return NewCircuitModel(); }

// Lines starting with '#' are comments; nodes 1 to 3 are used and 0 is ground, so a good read
// gives a node_count of 3, the highest node named.
const char* const kWorkedExample =
    "#LC low-pass filter, 50 ohm source and load\n"
    "begin element\n"
    "R 50 1 2\n"
    "C 1e-9 2 0\n"
    "L 2.5e-6 2 3\n"
    "C 1e-9 3 0\n"
    "R 50 3 0\n"
    "end\n"
    "\n"
    "begin freq\n"
    "  f_min      1000\n"
    "  f_max      1e7\n"
    "  Y_max      60\n"
    "  Y_memori   10\n"
    "  gain_hosei 6.02\n"
    "  output_node 3\n"
    "end\n"
    "begin hakei\n"
    "sampling_period 0.1\n"
    "0\n"
    "1\n"
    "-1\n"
    "0\n"
    "end\n";

// Elements land in parallel arrays indexed in file order, so index 2 is the inductor between nodes
// 2 and 3.
TEST(CircuitReader, ReadsTheWorkedExampleIntoTheModel) {
  auto model = NewModel();
  const ReadResult result = ReadCircuitBytes(kWorkedExample, *model);
  ASSERT_EQ(result.status, ReadStatus::kRead) << result.message;
  ASSERT_EQ(model->element_count, 5);
  const int kinds[] = {'R', 'C', 'L', 'C', 'R'};
  const double values[] = {50, 1e-9, 2.5e-6, 1e-9, 50};
  const int node_a[] = {1, 2, 2, 3, 3};
  const int node_b[] = {2, 0, 3, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(model->element_kind[i], kinds[i]) << i;
    EXPECT_EQ(model->element_value[i], values[i]) << i;
    EXPECT_EQ(model->element_node_a[i], node_a[i]) << i;
    EXPECT_EQ(model->element_node_b[i], node_b[i]) << i;
  }
  EXPECT_EQ(model->node_count, 3);
  EXPECT_EQ(model->f_min, 1000);
  EXPECT_EQ(model->f_max, 1e7);
  EXPECT_EQ(model->Y_max, 60);
  EXPECT_EQ(model->Y_memori, 10);
  EXPECT_EQ(model->gain_hosei, 6.02);
  EXPECT_EQ(model->output_node, 3);
  EXPECT_EQ(model->sampling_period, 0.1);
  ASSERT_EQ(model->sample_count, 4);
  EXPECT_EQ(model->samples[0], 0);
  EXPECT_EQ(model->samples[1], 1);
  EXPECT_EQ(model->samples[2], -1);
  EXPECT_EQ(model->samples[3], 0);
}

// Files that must read exactly like the worked example.
TEST(CircuitReader, LineEndsCtrlZIndentationAndMissingEndReadAlike) {
  // Each LF gets a CR before it, so every line ends in CR LF, as a text-mode file would.
  std::string crlf;
  for (char c : std::string(kWorkedExample)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string tabs = kWorkedExample;
  // Inserts blanks and a tab after each LF that precedes "R ", indenting both resistor lines; the
  // search restarts at at + 3 so it skips the text it just inserted.
  for (std::size_t at = tabs.find("\nR "); at != std::string::npos; at = tabs.find("\nR ", at + 3)) {
    tabs.insert(at + 1, " \t ");
  }
  std::string base = kWorkedExample;
  // Dropping the last four bytes leaves the hakei section unclosed, so the read must end inside a
  // section without error.
  const std::string without_final_end = base.substr(0, base.size() - 4);              // no "end\n"
  const std::string without_final_lf = base.substr(0, base.size() - 1);               // no final LF
  // Bytes after the 0x1A byte would be a malformed line, so this variant only reads if reading
  // stops at that byte.
  const std::string ctrl_z = base + std::string("\x1a") + "garbage that is never read\n";

  auto expected = NewModel();
  ASSERT_EQ(ReadCircuitBytes(kWorkedExample, *expected).status, ReadStatus::kRead);
  // Each variant is compared field by field against the model read from the unmodified example.
  for (const std::string& variant : {crlf, tabs, without_final_end, without_final_lf, ctrl_z}) {
    auto model = NewModel();
    const ReadResult result = ReadCircuitBytes(variant, *model);
    ASSERT_EQ(result.status, ReadStatus::kRead) << result.message;
    EXPECT_EQ(model->element_count, expected->element_count);
    EXPECT_EQ(model->sample_count, expected->sample_count);
    EXPECT_EQ(model->element_value, expected->element_value);
    EXPECT_EQ(model->element_node_a, expected->element_node_a);
    EXPECT_EQ(model->element_node_b, expected->element_node_b);
    EXPECT_EQ(model->samples, expected->samples);
    EXPECT_EQ(model->output_node, 3);
    EXPECT_EQ(model->gain_hosei, 6.02);
  }
}

// name becomes the test's suffix through the lambda closing the instantiation; message is the
// whole expected text, including any echoed line and its LF.
struct MalformedCase {
  const char* name;
  std::string file;
  std::string message;
};

class MalformedLine : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLine, EndsTheReadWithItsMessageAndStatusOne) {
  auto model = NewModel();
  // A fresh model has element_count and node_count 0, so the checks below also show that no
  // element of the bad file was kept.
  model->f_min = 123;  // a failed read must leave the model alone
  const ReadResult result = ReadCircuitBytes(GetParam().file, *model);
  EXPECT_EQ(result.status, ReadStatus::kMalformed);
  EXPECT_EQ(result.message, GetParam().message);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(model->element_count, 0);
  EXPECT_EQ(model->node_count, 0);
  EXPECT_EQ(model->f_min, 123);
}

// Repeats a valid resistor line count times so a case can reach or pass the 1000-element limit.
std::string Elements(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "R 1 1 2\n";
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    CircuitReader, MalformedLine,
    ::testing::Values(
        MalformedCase{"StrayEndOutsideSections", "end\n", "error : end\n"},
        MalformedCase{"BlanksThenHashOutside", "  # note\n", "error :   # note\n"},
        MalformedCase{"BlankLineOfSpaces", " \t \n", "error :  \t \n"},
        MalformedCase{"ByteOrderMark", "\xEF\xBB\xBF" "begin element\n",
                      "error : \xEF\xBB\xBF" "begin element\n"},
        MalformedCase{"NoFinalLineFeed", "R 1 1 2", "error : R 1 1 2"},
        MalformedCase{"BeginWithoutName", "begin\n", "*** element/freq/hakei need\nbegin\n"},
        MalformedCase{"BeginCapitalisedName", "begin Element\n",
                      "*** element/freq/hakei need\nbegin Element\n"},
        MalformedCase{"NestedBegin", "begin element\nbegin freq\n",
                      "*** L/C/R/end need\nbegin freq\n"},
        MalformedCase{"LowerCaseKind", "begin element\nr 1 1 2\n", "*** L/C/R/end need\nr 1 1 2\n"},
        MalformedCase{"NamedElement", "begin element\nR1 1 1 2\n",
                      "*** L/C/R/end need\nR1 1 1 2\n"},
        MalformedCase{"HashAfterBlanksInElement", "begin element\n #x\n",
                      "*** L/C/R/end need\n #x\n"},
        MalformedCase{"EndsIsNotEnd", "begin element\nends\n", "*** L/C/R/end need\nends\n"},
        MalformedCase{"NodeOf1000", "begin element\nR 1 1 1000\n",
                      "*** node number error\nR 1 1 1000\n"},
        MalformedCase{"NegativeNode", "begin element\nR 1 -1 2\n",
                      "*** node number error\nR 1 -1 2\n"},
        MalformedCase{"NodeBeyond32Bits", "begin element\nR 1 4294967298 1\n",
                      "*** node number error\nR 1 4294967298 1\n"},
        MalformedCase{"NodeBeyond64Bits", "begin element\nR 1 99999999999999999999999 1\n",
                      "*** node number error\nR 1 99999999999999999999999 1\n"},
        MalformedCase{"EqualNodes", "begin element\nC 1 5 5\n", "*** node number error\nC 1 5 5\n"},
        MalformedCase{"ThreeTokensToGround", "begin element\nR 1 0\n",
                      "*** node number error\nR 1 0\n"},
        MalformedCase{"ElementOverLimit", "begin element\n" + Elements(1001),
                      "*** number of element over 1000"},
        MalformedCase{"BadNodesBeatTheCount", "begin element\n" + Elements(1000) + "R 1 2 2\n",
                      "*** node number error\nR 1 2 2\n"},
        MalformedCase{"CapitalisedKey", "begin freq\nF_max 10\n", "*** syntax error\nF_max 10\n"},
        MalformedCase{"PeriodInFreq", "begin freq\nsampling_period 1\n",
                      "*** syntax error\nsampling_period 1\n"},
        MalformedCase{"PlusSample", "begin hakei\n+1\n", "*** syntax error\n+1\n"},
        MalformedCase{"PointSample", "begin hakei\n.5\n", "*** syntax error\n.5\n"},
        MalformedCase{"CommentAfterBlanksInHakei", "begin hakei\n\t# x\n",
                      "*** syntax error\n\t# x\n"},
        MalformedCase{"NulStartsTheLine", std::string("\0abc\n", 5), "error : "}),
    [](const auto& info) { return std::string(info.param.name); });

// The loop writes MAX_SAMPLES + 1 sample lines, one more than the reader accepts.
TEST(CircuitReader, TooManySamplesEndTheRead) {
  std::string file = "begin hakei\n";
  for (int i = 0; i <= MAX_SAMPLES; ++i) file += "1\n";
  auto model = NewModel();
  const ReadResult result = ReadCircuitBytes(file, *model);
  EXPECT_EQ(result.status, ReadStatus::kMalformed);
  EXPECT_EQ(result.message, "*** number of sample over 100000");
  EXPECT_EQ(result.exit_status, 1);

  // Removing the last "1\n" leaves exactly MAX_SAMPLES samples; the same model is reused after the
  // failed read, and this read succeeds.
  file.resize(file.size() - 2);  // exactly the capacity
  ASSERT_EQ(ReadCircuitBytes(file, *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->sample_count, MAX_SAMPLES);
}

// Node 999 is the highest accepted node (1000 is rejected above). Counts sum across sections: 1 +
// 998 + 1 = 1000 elements.
TEST(CircuitReader, AcceptsTheNodeLimitsAndExactlyAThousandElements) {
  auto model = NewModel();
  std::string file = "begin element\nR 1 999 0\nend\nbegin element\n" + Elements(998) +
                     "L 2 1\n";  // three tokens: node 1 to ground
  ASSERT_EQ(ReadCircuitBytes(file, *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->element_count, 1000);
  EXPECT_EQ(model->node_count, 999);
  EXPECT_EQ(model->element_kind[999], 'L');
  EXPECT_EQ(model->element_node_a[999], 1);
  EXPECT_EQ(model->element_node_b[999], 0);
}

// Values convert the way strtod would, and nodes and output_node are truncated toward zero. For
// example, "10k" stops at k and gives 10, "0x1p3" is 1 * 2^3 = 8, "1e-400" underflows to 0 and
// "-2.5e1x" gives -25.
TEST(CircuitReader, ConvertsNumbersLikeTheCLibrary) {
  auto model = NewModel();
  const ReadResult result = ReadCircuitBytes(
      "begin element\n"
      "R 10k 1 2.9\n"        // unit suffix ignored; node 2.9 is 2
      "C 2.2u 2\n"           // missing node is ground
      "L 0x1p3 3 1\n"        // hex float
      "R -0 3 4\n"
      "C 1e400 4 5\n"        // overflows to inf
      "L nan 5 6\n"
      "R abc 6 7\n"          // no number: 0
      "end\n"
      "begin freq\n"
      "f_min\n"              // key without value: 0
      "f_max 1,5\n"          // comma ends the number
      "output_node 3.7\n"
      "Y_max 1e-400\n"
      "end\n"
      "begin hakei\n"
      "-\n"                  // a lone minus is a sample of 0
      "7 8 9\n"              // only the first number counts
      "-2.5e1x\n"
      "end\n",
      *model);
  ASSERT_EQ(result.status, ReadStatus::kRead) << result.message;
  EXPECT_EQ(model->element_value[0], 10);
  EXPECT_EQ(model->element_node_b[0], 2);
  EXPECT_EQ(model->element_value[1], 2.2);
  EXPECT_EQ(model->element_node_b[1], 0);
  EXPECT_EQ(model->element_value[2], 8);
  EXPECT_TRUE(std::signbit(model->element_value[3]));
  EXPECT_EQ(model->element_value[4], HUGE_VAL);
  EXPECT_TRUE(std::isnan(model->element_value[5]));
  EXPECT_EQ(model->element_value[6], 0);
  EXPECT_EQ(model->f_min, 0);
  EXPECT_EQ(model->f_max, 1);
  EXPECT_EQ(model->output_node, 3);
  EXPECT_EQ(model->Y_max, 0);
  ASSERT_EQ(model->sample_count, 3);
  EXPECT_EQ(model->samples[0], 0);
  EXPECT_EQ(model->samples[1], 7);
  EXPECT_EQ(model->samples[2], -25);
}

// Each value, wrapped to 32 bits, would become a small node (2^32 + 2 would give 2), so the check
// shows the value is not wrapped into a valid index. The read itself still succeeds.
TEST(CircuitReader, OutputNodeBeyond32BitsStaysOutOfRange) {
  auto model = NewModel();
  for (const char* value : {"4294967298", "-4294967295", "99999999999999999999999"}) {
    const std::string file = std::string("begin freq\noutput_node ") + value + "\n";
    ASSERT_EQ(ReadCircuitBytes(file, *model).status, ReadStatus::kRead);
    EXPECT_FALSE(IsNodeIndex(model->output_node)) << value << " gave " << model->output_node;
  }
}

// A piece is at most 1023 bytes, LF included. "#" plus 1022 x is 1023 bytes, so the LF belongs to
// the next piece, which is empty.
TEST(CircuitReader, SplitsLinesLongerThan1023BytesExceptComments) {
  auto model = NewModel();
  // A comment of exactly 1023 bytes and its LF: one line, skipped.
  std::string file = "#" + std::string(1022, 'x') + "\n";
  ASSERT_EQ(ReadCircuitBytes(file + "begin freq\nf_min 5\n", *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->f_min, 5);

  // A comment runs to its LF however long: a tail that reads as an element
  // adds none.
  std::string tail_element = "begin element\nR 1 1 2\nR 1 2 0\n#";
  // If comments were split into pieces, "R 1e-3 3 0" would start a new piece and add a third
  // element; the count staying at 2 shows it is skipped.
  tail_element.append(1022, 'x').append("R 1e-3 3 0\n#").append(5000, 'y');
  tail_element.append("R 1 2 3\nend\n");
  ASSERT_EQ(ReadCircuitBytes(tail_element, *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->element_count, 2);
  // ... across CR LF, and up to the end of a file without a last LF.
  std::string crlf_and_end = "#";
  // The final comment has no LF, so the " f_min 7" after 2000 bytes is still comment and f_min
  // stays 6.
  crlf_and_end.append(3000, 'z').append("\r\nbegin freq\nf_min 6\n#").append(2000, 'w');
  crlf_and_end.append(" f_min 7");
  ASSERT_EQ(ReadCircuitBytes(crlf_and_end, *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->f_min, 6);

  // Any other line is judged in pieces of 1023 bytes: a setting padded so
  // that its value starts the second piece.
  const std::string padded = "begin freq\nf_max" + std::string(1018, ' ') + "77\n";
  const ReadResult split = ReadCircuitBytes(padded, *model);
  EXPECT_EQ(split.status, ReadStatus::kMalformed);
  EXPECT_EQ(split.message, "*** syntax error\n77\n");
  // A piece that starts with '#' only because a long line was cut there is
  // skipped alone; the piece after it is judged.
  std::string cut = "begin freq\nf_max";
  // The first piece ends after the spaces, the second is "#" plus 1022 x (1023 bytes, skipped),
  // and the third is "77\n".
  cut.append(1018, ' ').append("#").append(1022, 'x').append("77\n");
  const ReadResult after_cut = ReadCircuitBytes(cut, *model);
  EXPECT_EQ(after_cut.status, ReadStatus::kMalformed);
  EXPECT_EQ(after_cut.message, "*** syntax error\n77\n");
}

// Only the CR LF pair collapses to LF; any other CR stays in the line's bytes.
TEST(CircuitReader, CrLfAndLoneCrAreTheTextModeOnes) {
  auto model = NewModel();
  // A lone CR is an ordinary byte: here it ends up inside the key token.
  const ReadResult lone = ReadCircuitBytes("begin freq\rf_min 1\n", *model);
  EXPECT_EQ(lone.status, ReadStatus::kMalformed);
  EXPECT_EQ(lone.message, "*** element/freq/hakei need\nbegin freq\rf_min 1\n");
  // CR CR LF: the first CR stays, so the value token is "2\r".
  ASSERT_EQ(ReadCircuitBytes("begin freq\r\nf_min 2\r\r\n", *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->f_min, 2);
  // The CR LF pair is one LF, so a 1022-byte comment plus CR LF is one piece.
  const std::string comment = "#" + std::string(1021, 'x') + "\r\nbegin freq\r\nf_min 3\r\n";
  ASSERT_EQ(ReadCircuitBytes(comment, *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->f_min, 3);
}

// node_count is raised to the largest node seen (3, then 7) and never lowered. Element and sample
// counts restart with each read; freq settings change only when named.
TEST(CircuitReader, KeepsNodeCountAndUnnamedSettingsBetweenReads) {
  auto model = NewModel();
  ASSERT_EQ(ReadCircuitBytes(kWorkedExample, *model).status, ReadStatus::kRead);
  ASSERT_EQ(ReadCircuitBytes("begin element\nR 1 1 7\nend\n", *model).status,
            ReadStatus::kRead);
  EXPECT_EQ(model->node_count, 7);
  ASSERT_EQ(ReadCircuitBytes("begin element\nR 1 1 2\nR 2 2 0\nend\n"
                             "begin freq\nf_max 5\nf_max 6\nend\n",
                             *model).status,
            ReadStatus::kRead);
  EXPECT_EQ(model->node_count, 7);  // never lowered
  EXPECT_EQ(model->element_count, 2);
  EXPECT_EQ(model->sample_count, 0);         // counts belong to the latest read
  EXPECT_EQ(model->sampling_period, 0.1);    // settings not named are kept
  EXPECT_EQ(model->f_min, 1000);
  EXPECT_EQ(model->f_max, 6);                // the later value wins
  EXPECT_EQ(model->output_node, 3);
  EXPECT_EQ(model->samples[1], 1);           // old samples are not cleared, just not counted

  // A file with only comments and blank lines reads, and gives zero elements.
  ASSERT_EQ(ReadCircuitBytes("# only comments\n\n#\n", *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->element_count, 0);
  EXPECT_EQ(model->node_count, 7);
  EXPECT_EQ(model->f_max, 6);
}

// Sections of one kind append rather than replace: 4 then 6 samples give 10, valued 1 to 10 in
// file order.
TEST(CircuitReader, AppendsRepeatedSectionsInFileOrder) {
  auto model = NewModel();
  ASSERT_EQ(ReadCircuitBytes("begin hakei\n1\n2\n3\n4\nend\nbegin element\nR 1 1 2\nend\n"
                             "begin hakei\n5\n6\n7\n8\n9\n10\nend\n"
                             "begin element\nC 2 2 0\nend\n",
                             *model).status,
            ReadStatus::kRead);
  ASSERT_EQ(model->sample_count, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(model->samples[i], i + 1);
  ASSERT_EQ(model->element_count, 2);
  EXPECT_EQ(model->element_kind[1], 'C');
}

// Each failure below leaves f_min at 42, so no failed read commits anything.
TEST(CircuitReader, FileErrorsLeaveTheModelAsItWas) {
  auto model = NewModel();
  model->f_min = 42;
  const std::filesystem::path missing =
      std::filesystem::temp_directory_path() / "kiv-no-such-file.kiv";
  const ReadResult open = ReadCircuitFile(missing.string(), *model);
  EXPECT_EQ(open.status, ReadStatus::kOpenError);
  EXPECT_EQ(open.message, "file open error");

  // A directory opens but cannot be read.
  const ReadResult directory =
      ReadCircuitFile(std::filesystem::temp_directory_path().string(), *model);
  EXPECT_EQ(directory.status, ReadStatus::kReadError);
  EXPECT_EQ(directory.message, "file read error");

  // A source that fails after some good lines.
  int calls = 0;
  // The source is called with a buffer and its size and returns a byte count, or -1 for failure.
  // The lines it gave before failing are not applied.
  const ReadResult midway = ReadCircuit(
      [&calls](char* buffer, std::size_t) -> long {
        // The first call sees calls == 0 and delivers text; each later call fails.
        if (calls++ > 0) return -1;
        const std::string part = "begin element\nR 1 1 2\nend\nbegin freq\nf_min 9\n";
        std::copy(part.begin(), part.end(), buffer);
        return static_cast<long>(part.size());
      },
      *model);
  EXPECT_EQ(midway.status, ReadStatus::kReadError);
  EXPECT_EQ(model->f_min, 42);
  EXPECT_EQ(model->element_count, 0);
  EXPECT_EQ(model->node_count, 0);
}

TEST(CircuitReader, ReadsAFileFromDisk) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "kiv-reader-test.kiv";
  // Binary mode writes the LF bytes unchanged, so the file holds exactly the example.
  std::ofstream(path, std::ios::binary) << kWorkedExample;
  auto model = NewModel();
  EXPECT_EQ(ReadCircuitFile(path.string(), *model).status, ReadStatus::kRead);
  EXPECT_EQ(model->element_count, 5);
  // Removes the temporary file so repeated runs start without it.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kiv
