// The reader on sparse files of the real file system: a hole reads as the
// zero bytes it holds (dropped, and counted against the raw bound), and is
// skipped rather than read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/board_facts.h"
#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"
#include "support/board_test.h"
#include "support/reference_line_reader.h"
#include "support/sparse_file.h"

namespace mossbell {
namespace {

using support::gibibyte;
using support::mebibyte;
using support::Piece;

constexpr auto rawBound = static_cast<std::int64_t>(maxRawLineBytes);

// A sparse file (its size and what is written into it, the rest a hole),
// the calls made on it ('L' readLine, 'N' readIntegerField, 'E' atEnd) and
// what each gives: the line, the number, "true"/"false", or "FAIL".
struct HoleCase {
  std::string name;
  std::int64_t size;
  std::vector<Piece> pieces;
  std::vector<std::pair<char, std::string>> steps;
  friend void PrintTo(const HoleCase& c, std::ostream* out) { *out << c.name; }
};

template <typename Reader>
std::string perform(Reader& reader, char call) {
  try {
    if (call == 'L') return reader.readLine();
    if (call == 'N') return std::to_string(reader.readIntegerField());
    return reader.atEnd() ? "true" : "false";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

using ReaderAcrossHoles = support::BoardCaseTest<HoleCase>;

// Each call gives what the case says, which is what the byte-at-a-time
// reference gives reading the zeros; the reader asked where data resumes
// and read less than the hole it crossed.
TEST_P(ReaderAcrossHoles, GivesWhatTheZerosGive) {
  const HoleCase& c = GetParam();
  std::string why = support::makeSparseFile("input.txt", c.size, "", c.pieces);
  if (!why.empty()) GTEST_SKIP() << why;
  TextLineReader reader(files_, "input.txt");
  support::ReferenceLineReader reference(files_, "input.txt");
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const auto& [call, expected] = c.steps[i];
    EXPECT_EQ(perform(reference, call), expected) << "the reference, step " << i + 1;
    EXPECT_EQ(perform(reader, call), expected) << "step " << i + 1 << " (" << call << ")";
  }
  EXPECT_GE(files_.count("data"), 1);
}

const std::string CRLF = "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderAcrossHoles,
    ::testing::Values(
        // The CR ends the first block, the LF follows the hole: the zeros
        // between keep the LF from the line end, so it begins the next line.
        HoleCase{"CarriageReturnAHoleThenLineFeed",
                 mebibyte + 4,
                 {{4094, "A\r"}, {mebibyte, "\nB" + CRLF}},
                 {{'L', "A"}, {'L', "\nB"}, {'E', "true"}}},
        // The zeros end the run of 10s: the CR after them ends the line.
        HoleCase{"LineFeedAHoleThenCarriageReturn",
                 mebibyte + 4,
                 {{4094, "A\n"}, {mebibyte, "\rB" + CRLF}},
                 {{'L', "A\n"}, {'L', "B"}, {'E', "true"}}},
        HoleCase{"NumberFieldAcrossAHole",
                 mebibyte / 2 + 5,
                 {{0, "1"}, {mebibyte / 2, "2,3" + CRLF}},
                 {{'N', "12"}, {'N', "3"}, {'E', "true"}}},
        // Raw bound: "A", the zeros and "B" take up exactly 1 MiB, or one more.
        HoleCase{"LineUpToTheRawBound",
                 rawBound + 3,
                 {{0, "A"}, {rawBound - 1, "B" + CRLF + "C"}},
                 {{'L', "AB"}, {'L', "C"}, {'E', "true"}}},
        HoleCase{"LinePastTheRawBound",
                 rawBound + 4,
                 {{0, "A"}, {rawBound, "B" + CRLF + "C"}},
                 {{'L', "FAIL"}}},
        HoleCase{"FieldUpToTheRawBound",
                 rawBound + 2,
                 {{0, "7"}, {rawBound - 1, "," + CRLF}},
                 {{'N', "7"}, {'L', ""}, {'E', "true"}}},
        HoleCase{"FieldPastTheRawBound",
                 rawBound + 3,
                 {{0, "7"}, {rawBound, "," + CRLF}},
                 {{'N', "FAIL"}}},
        HoleCase{"EndOfTextAfterAHole",
                 mebibyte + 3,
                 {{0, "A" + CRLF},
                  {mebibyte,
                   "\x1a"
                   "B" +
                       CRLF}},
                 {{'L', "A"}, {'L', ""}, {'E', "true"}, {'L', "FAIL"}}},
        HoleCase{"TrailingHoleWithinTheRawBound",
                 512 * 1024,
                 {{0, "A" + CRLF + "B"}},
                 {{'L', "A"}, {'L', "B"}, {'E', "true"}}},
        HoleCase{"TrailingHolePastTheRawBound",
                 2 * mebibyte,
                 {{0, "A" + CRLF + "B"}},
                 {{'L', "A"}, {'L', "FAIL"}}},
        HoleCase{"NothingButAHole", 8 * gibibyte, {}, {{'E', "false"}, {'L', "FAIL"}}}),
    support::CaseName());

// A list of 1 GiB whose every MiB is a hole but for its CR LF ending costs
// a few KiB of reads per MiB, read line by line or searched for a name
// (which its last line holds); reading the holes would read all of it.
using SparseList = support::BoardTest;

TEST_F(SparseList, ReaderReadsNoHoleOfIt) {
  std::vector<Piece> pieces = support::lineEndEveryMebibyte(gibibyte);
  pieces.push_back({gibibyte - 6, "\r\nJO" + CRLF});
  std::string why = support::makeSparseFile("input.txt", gibibyte, "", pieces);
  if (!why.empty()) GTEST_SKIP() << why;
  constexpr std::int64_t islands = gibibyte / mebibyte;
  {
    TextLineReader reader(files_, "input.txt");
    EXPECT_TRUE(reader.holdsLine("JO"));
  }
  EXPECT_LE(files_.bytesRead("input.txt"), islands * 16 * 1024);
  EXPECT_LE(files_.count("read"), 3 * islands);
  TextLineReader reader(files_, "input.txt");
  Text line;
  std::int64_t lines = 0;
  while (!reader.atEnd() && reader.nextLine(line)) ++lines;
  EXPECT_EQ(reader.failure(), ReadFailure::none);
  EXPECT_EQ(lines, islands + 1);
  EXPECT_EQ(line, "JO");
  EXPECT_LE(files_.bytesRead("input.txt"), 2 * islands * 16 * 1024);
}

}  // namespace
}  // namespace mossbell
