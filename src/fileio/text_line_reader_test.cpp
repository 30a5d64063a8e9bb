#include "fileio/text_line_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/board_facts.h"
#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/reference_line_reader.h"

namespace mossbell {
namespace {

using support::writeFile;

// One call on the reader and what it must give. `expect` is the line, the
// number in decimal, "true"/"false" for atEnd, or "FAIL".
struct Step {
  char call;  // 'L' readLine, 'N' readIntegerField, 'E' atEnd
  std::string expect;
};

struct ReaderCase {
  std::string name;
  std::string bytes;
  std::vector<Step> steps;
  friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

std::string perform(TextLineReader& reader, char call) {
  try {
    if (call == 'L') return reader.readLine();
    if (call == 'N') return std::to_string(reader.readIntegerField());
    return reader.atEnd() ? "true" : "false";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

using TextLineReaderTest = support::BoardCaseTest<ReaderCase>;

TEST_P(TextLineReaderTest, GivesItemsInOrder) {
  const ReaderCase& c = GetParam();
  writeFile("input.txt", c.bytes);
  TextLineReader reader(files_, "input.txt");
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    std::string got = perform(reader, c.steps[i].call);
    EXPECT_EQ(got, c.steps[i].expect) << "step " << i + 1 << " (" << c.steps[i].call << ")";
    if (got == "FAIL") break;  // the reader is not used after a failure
  }
  reader.close();
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

const std::string CR = "\r", LF = "\n", CRLF = "\r\n", EOT = "\x1a";
const std::string NUL(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Lines, TextLineReaderTest,
    ::testing::Values(
        ReaderCase{"Empty", "", {{'E', "true"}, {'L', "FAIL"}}},
        ReaderCase{"EmptyNumber", "", {{'N', "FAIL"}}},
        ReaderCase{"StartsWithEndOfText", EOT + "A" + CRLF, {{'E', "true"}, {'L', "FAIL"}}},
        ReaderCase{"TwoLines",
                   "A" + CRLF + "B" + CRLF,
                   {{'L', "A"}, {'E', "false"}, {'L', "B"}, {'E', "true"}, {'L', "FAIL"}}},
        ReaderCase{"LastLineWithoutEnd",
                   "A" + CRLF + "B",
                   {{'L', "A"}, {'L', "B"}, {'E', "true"}, {'L', "FAIL"}}},
        ReaderCase{"LastLineWithoutEndThenEndOfText",
                   "A" + CRLF + "B" + EOT,
                   {{'L', "A"}, {'L', "B"}, {'E', "true"}, {'L', "FAIL"}}},
        ReaderCase{
            "BareCarriageReturns", "A" + CR + "B" + CR, {{'L', "A"}, {'L', "B"}, {'E', "true"}}},
        ReaderCase{
            "DoubleCarriageReturn", "A" + CR + CRLF + "B", {{'L', "A"}, {'L', ""}, {'L', "B"}}},
        ReaderCase{"LineFeedsOnly", "A" + LF + "B" + LF, {{'L', "A\nB\n"}, {'E', "true"}}},
        ReaderCase{"CarriageReturnAfterLineFeed",
                   "A" + LF + CR + "B" + CRLF,
                   {{'L', "A\n\rB"}, {'E', "true"}}},
        ReaderCase{
            "LineFeedStartsNextLine", "A" + CRLF + LF + "B" + CRLF, {{'L', "A"}, {'L', "\nB"}}},
        ReaderCase{"ZeroBreaksLineFeedRun", "A" + LF + NUL + CR + "B", {{'L', "A\n"}, {'L', "B"}}},
        ReaderCase{"ZeroDropped", "A" + NUL + "B" + CRLF, {{'L', "AB"}}},
        ReaderCase{"OnlyZeros", NUL + NUL, {{'L', ""}, {'E', "true"}}},
        ReaderCase{"EndOfTextInLine",
                   "AB" + EOT + "CD" + CRLF,
                   {{'L', "AB"}, {'E', "true"}, {'L', "FAIL"}}},
        ReaderCase{"EndAfterCrLf", "X" + CRLF, {{'L', "X"}, {'E', "true"}}},
        ReaderCase{"EndAfterCr", "X" + CR, {{'L', "X"}, {'E', "true"}}},
        ReaderCase{"EndOfTextAfterLine", "X" + CRLF + EOT, {{'L', "X"}, {'E', "true"}}},
        ReaderCase{"TwoCarriageReturnsAtEnd",
                   "X" + CR + CR,
                   {{'L', "X"}, {'E', "false"}, {'L', ""}, {'E', "true"}}},
        ReaderCase{"SpacesAndTabsKept", " \tA \t" + CRLF, {{'L', " \tA \t"}}},
        ReaderCase{"HighAndEscapeBytesKept",
                   bytes({27, 255, 128, 9}) + CRLF,
                   {{'L', bytes({27, 255, 128, 9})}}},
        ReaderCase{"LongestLine",
                   std::string(32766, 'x') + CRLF,
                   {{'L', std::string(32766, 'x')}, {'E', "true"}}},
        ReaderCase{"LineTooLong", std::string(32767, 'x') + CRLF, {{'L', "FAIL"}}},
        // A lone LF belongs to the line: with it the line is one byte longer.
        ReaderCase{"LongestLineWithItsLf",
                   std::string(32765, 'x') + "\n",
                   {{'L', std::string(32765, 'x') + "\n"}, {'E', "true"}}},
        ReaderCase{"LineTooLongWithItsLf", std::string(32766, 'x') + "\n", {{'L', "FAIL"}}},
        ReaderCase{
            "LineTooLongWithItsLfBeforeCr", std::string(32766, 'x') + "\n" + CR, {{'L', "FAIL"}}},
        ReaderCase{"LongLineOfZerosIsEmpty", std::string(40000, '\0') + CRLF, {{'L', ""}}},
        ReaderCase{"ZerosUpToTheRawBound",
                   "A" + std::string(maxRawLineBytes - 2, '\0') + "B" + CRLF + "C",
                   {{'L', "AB"}, {'L', "C"}, {'E', "true"}}},
        ReaderCase{"ZerosPastTheRawBound",
                   "A" + std::string(maxRawLineBytes - 1, '\0') + "B" + CRLF + "C",
                   {{'L', "FAIL"}}},
        ReaderCase{"ZerosToTheEndPastTheRawBound",
                   std::string(maxRawLineBytes + 1, '\0'),
                   {{'L', "FAIL"}}},
        ReaderCase{"LineFeedRunsAndZerosPastTheRawBound",
                   std::string(20000, '\n') + std::string(maxRawLineBytes, '\0') + CRLF,
                   {{'L', "FAIL"}}},
        ReaderCase{"LongFileAcrossBlocks",
                   std::string(5000, 'a') + CRLF + std::string(5000, 'b'),
                   {{'L', std::string(5000, 'a')}, {'L', std::string(5000, 'b')}}}),
    support::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Fields, TextLineReaderTest,
    ::testing::Values(
        ReaderCase{"CommasAndLines",
                   "1,2,3" + CRLF + "4" + CRLF + "5" + CRLF,
                   {{'N', "1"}, {'N', "2"}, {'N', "3"}, {'N', "4"}, {'N', "5"}, {'E', "true"}}},
        ReaderCase{"SpacesThenComma", "7  ,8", {{'N', "7"}, {'N', "8"}}},
        ReaderCase{"SpaceThenText", "15 x" + CRLF + "T" + CRLF, {{'N', "15"}, {'L', "x"}}},
        ReaderCase{
            "CommaThenLineEnd", "15," + CRLF + "T" + CRLF, {{'N', "15"}, {'L', ""}, {'L', "T"}}},
        ReaderCase{"SpacesThenLineEnd", "15   " + CRLF + "T" + CRLF, {{'N', "15"}, {'L', "T"}}},
        ReaderCase{"SpacesThenEnd", "15   ", {{'N', "15"}, {'E', "true"}}},
        ReaderCase{"TrailingText", "12abc" + CRLF + "9", {{'N', "12"}, {'N', "9"}}},
        ReaderCase{"EmptyLineIsZero", CRLF + "5" + CRLF, {{'N', "0"}, {'N', "5"}}},
        ReaderCase{"TwoCommas", ",,", {{'N', "0"}, {'N', "0"}, {'E', "true"}}},
        ReaderCase{"LeadingSpaces", "   42" + CRLF, {{'N', "42"}}},
        ReaderCase{"OnlySpaces", "    ", {{'N', "FAIL"}}},
        ReaderCase{"TabBeforeDigit", "\t7" + CRLF, {{'N', "7"}}},
        ReaderCase{"LineFeedJoinsDigits", "7" + LF + "14" + CRLF, {{'N', "714"}}},
        ReaderCase{"LineFeedEndedLinesOverflow", "9" + LF + "15" + LF + "14" + LF, {{'N', "FAIL"}}},
        ReaderCase{"CarriageReturnAfterLineFeedDropped", "1" + LF + CR + "2" + CRLF, {{'N', "12"}}},
        ReaderCase{"ZeroInField", "1" + NUL + "2,", {{'N', "12"}}},
        ReaderCase{"NumberAtEnd", "7", {{'N', "7"}, {'N', "FAIL"}}},
        ReaderCase{"ZerosInFieldUpToTheRawBound",
                   "7" + std::string(maxRawLineBytes - 2, '\0') + "," + CRLF,
                   {{'N', "7"}, {'L', ""}}},
        ReaderCase{"ZerosInFieldPastTheRawBound",
                   "7" + std::string(maxRawLineBytes - 1, '\0') + "," + CRLF,
                   {{'N', "FAIL"}}},
        ReaderCase{"FieldOfZerosToTheEnd", std::string(maxRawLineBytes + 1, '\0'), {{'N', "FAIL"}}},
        ReaderCase{"OutOfRange", "40000" + CRLF, {{'N', "FAIL"}}},
        ReaderCase{"BadMark", "2.5%" + CRLF, {{'N', "FAIL"}}},
        ReaderCase{"EndOfTextEndsField", "12" + EOT + "34", {{'N', "12"}, {'E', "true"}}},
        ReaderCase{"CarriageReturnThenOther", "5" + CR + "6" + CR, {{'N', "5"}, {'N', "6"}}}),
    support::CaseName());

// A path that opens no reader: a missing file, an empty path, a directory.
struct OpenFailureCase {
  std::string name;
  std::string path;
  friend void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }
};

using ReaderOpenFailureTest = support::BoardCaseTest<OpenFailureCase>;

TEST_P(ReaderOpenFailureTest, FailsAndLeavesNothingOpen) {
  ASSERT_TRUE(std::filesystem::create_directory("adir"));
  EXPECT_THROW(TextLineReader(files_, GetParam().path), StageFailure);
  EXPECT_EQ(files_.openFiles(), 0u);
  EXPECT_FALSE(support::fileExists("missing.txt"));
}

INSTANTIATE_TEST_SUITE_P(Paths, ReaderOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"Missing", "missing.txt"},
                                           OpenFailureCase{"EmptyPath", ""},
                                           OpenFailureCase{"Directory", "adir"}),
                         support::CaseName());

using TextLineReaderOpen = support::BoardTest;

TEST_F(TextLineReaderOpen, ReadErrorFailsAndReleasesTheFile) {
  writeFile("input.txt", "A\r\n");
  files_.failOn("read", 1, platform::ErrorKind::deviceError);
  {
    TextLineReader reader(files_, "input.txt");
    EXPECT_THROW(reader.readLine(), StageFailure);
  }
  EXPECT_EQ(files_.openFiles(), 0u);
}

TEST_F(TextLineReaderOpen, RefusedCloseFails) {
  writeFile("input.txt", "A\r\n");
  files_.failOn("close", 1);
  TextLineReader reader(files_, "input.txt");
  EXPECT_EQ(reader.readLine(), "A");
  EXPECT_THROW(reader.close(), StageFailure);
}

}  // namespace
}  // namespace mossbell

namespace mossbell {
namespace {

// Random bytes shaped like text files: words, digits and field delimiters,
// with the bytes that end or change a line (0, 10, 13, 26) mixed in, now
// and then runs long enough to pass the line limit, and sizes on both
// sides of the reader's blocks.
std::string randomText(std::mt19937& random) {
  static const std::string plain = "abcXYZ 0123456789,.&H%!#-+eED";
  static const char special[] = {13, 13, 13, 10, 10, 0, 26, 32, 44};
  std::size_t size = random() % 4 == 0 ? 200'000 + random() % 400'000 : random() % 3000;
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    unsigned pick = random() % 1000;
    if (pick < 2) {
      text.append(32'700 + random() % 100, 'L');  // a line at the limit, or just over
    } else if (pick < 250) {
      char byte = special[random() % sizeof special];
      if (byte != 26 || random() % 50 == 0) text.push_back(byte);
    } else {
      text.push_back(plain[random() % plain.size()]);
    }
  }
  return text;
}

// What one call gives: the line or number, "true"/"false", or "FAIL".
template <typename Reader>
std::string step(Reader& reader, char call) {
  try {
    if (call == 'L') return "L" + reader.readLine();
    if (call == 'N') return "N" + std::to_string(reader.readIntegerField());
    return reader.atEnd() ? "true" : "false";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

// The bulk reader gives exactly what the byte-at-a-time reference gives, for
// every call, over many random files.
TEST(TextLineReaderDifferential, AgreesWithTheReferenceOnRandomFiles) {
  support::BoardDir dir;
  support::FaultyFileSystem files;
  std::mt19937 random(20261222);
  int calls = 0;
  for (int file = 0; file < 300; ++file) {
    writeFile("input.txt", randomText(random));
    TextLineReader reader(files, "input.txt");
    support::ReferenceLineReader reference(files, "input.txt");
    for (int i = 0; i < 100'000; ++i) {
      unsigned pick = random() % 10;
      char call = pick < 7 ? 'L' : pick < 9 ? 'N' : 'E';
      std::string got = step(reader, call);
      std::string expected = step(reference, call);
      ++calls;
      ASSERT_EQ(got, expected) << "file " << file << ", call " << i << " (" << call << ")";
      if (got == "FAIL" || got == "true") break;
    }
  }
  EXPECT_GT(calls, 10'000);
}

// What reading line after line until the end tells of `name`, by the
// reference: listed, not listed, or a failure.
std::string listedByReference(support::FaultyFileSystem& files, const std::string& name) {
  try {
    support::ReferenceLineReader reference(files, "input.txt");
    bool listed = false;
    do {
      listed = reference.readLine() == name || listed;
    } while (!reference.atEnd());
    return listed ? "listed" : "not listed";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

std::string listedByReader(support::FaultyFileSystem& files, const std::string& name) {
  try {
    TextLineReader reader(files, "input.txt");
    return reader.holdsLine(name) ? "listed" : "not listed";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

// holdsLine answers as reading every line would, for names taken from the
// file itself (so many are listed) and for names that are not.
TEST(TextLineReaderDifferential, HoldsLineAgreesWithReadingEveryLine) {
  support::BoardDir dir;
  support::FaultyFileSystem files;
  std::mt19937 random(1222);
  int listed = 0;
  for (int file = 0; file < 300; ++file) {
    std::string text = randomText(random);
    writeFile("input.txt", text);
    std::size_t at = text.empty() ? 0 : random() % text.size();
    std::size_t end = text.find('\r', at);
    std::string name =
        text.substr(at, end == std::string::npos ? 12 : std::min<std::size_t>(end - at, 40));
    for (const std::string& candidate : {name, std::string("abc"), std::string()}) {
      std::string expected = listedByReference(files, candidate);
      ASSERT_EQ(listedByReader(files, candidate), expected) << "file " << file;
      listed += expected == "listed";
    }
  }
  EXPECT_GT(listed, 50);
  // Lines at the limit and just over it, alone and among others.
  for (std::size_t length : {maxLineLength, maxLineLength + 1}) {
    for (const std::string& text :
         {std::string(length, 'L') + "\r\nx\r\n", "x\r\n" + std::string(length, 'L') + "\r\n",
          "x\r\n" + std::string(length, 'L') + "\ry\r"}) {
      writeFile("input.txt", text);
      EXPECT_EQ(listedByReader(files, "y"), listedByReference(files, "y")) << length;
    }
  }
}

// Lists as boards keep them: mostly plain CR LF lines of a small alphabet
// (so that names nearly match often), now and then a CR alone, a zero byte,
// a LF alone, a line near the line limit or a byte 26, over sizes that cross
// the reader's first block and its later ones.
std::string randomList(std::mt19937& random, std::vector<std::string>& lines) {
  std::size_t size = random() % 3 == 0 ? 260'000 + random() % 300'000 : random() % 9000;
  std::string text;
  lines.clear();
  while (text.size() < size) {
    std::string line;
    std::size_t length = random() % 100 == 0 ? 32'760 + random() % 10 : random() % 12;
    for (std::size_t i = 0; i < length; ++i) line.push_back("ab "[random() % 3]);
    lines.push_back(line);
    text += line;
    unsigned odd = random() % 400;
    if (odd == 0) text.push_back('\0');
    if (odd == 1) text.push_back('\n');
    if (odd == 2 && random() % 20 == 0) text.push_back('\x1a');
    text += odd == 3 ? "\r" : "\r\n";
  }
  return text;
}

// holdsLine answers as reading every line would on such lists, for names
// that are lines of the list, parts of them, and names of other lengths.
TEST(TextLineReaderDifferential, HoldsLineAgreesOnListsOfPlainLines) {
  support::BoardDir dir;
  support::FaultyFileSystem files;
  std::mt19937 random(20);
  int listed = 0;
  int compared = 0;
  std::vector<std::string> lines;
  for (int file = 0; file < 150; ++file) {
    writeFile("input.txt", randomList(random, lines));
    std::string line = lines[random() % lines.size()];
    std::vector<std::string> names = {line, line + "a", "b" + line, "ab", "a b a", "bbbbbbbb"};
    if (line.size() > 1) names.push_back(line.substr(1));
    if (line.size() > 1) names.push_back(line.substr(0, line.size() - 1));
    for (const std::string& name : names) {
      std::string expected = listedByReference(files, name);
      ASSERT_EQ(listedByReader(files, name), expected) << "file " << file << " name " << name;
      listed += expected == "listed";
      ++compared;
    }
  }
  EXPECT_GT(listed, compared / 10);
  EXPECT_LT(listed, compared * 9 / 10);
}

// A name whose line starts or ends right at a block's edge, or whose line
// end is split across the edge, is found; a line of another length there
// is not taken for it.
TEST(TextLineReaderDifferential, HoldsLineFindsNamesAtBlockEdges) {
  support::BoardDir dir;
  support::FaultyFileSystem files;
  const std::string name = "JOHN DOE";
  for (std::size_t edge : {std::size_t{4096}, std::size_t{4096 + 262144}}) {
    for (std::size_t shift = 0; shift < 24; ++shift) {
      for (const std::string& line : {name, name + "X", name.substr(1)}) {
        std::string text;
        std::size_t at = edge > shift + 4 ? edge - shift : 0;
        while (text.size() + 12 < at) text += "SOMEONE E\r\n";
        text += std::string(at - text.size(), 'x') + "\r\n" + line + "\r\nLAST\r\n";
        writeFile("input.txt", text);
        EXPECT_EQ(listedByReader(files, name), listedByReference(files, name))
            << edge << " " << shift << " " << line;
        EXPECT_EQ(listedByReader(files, name), line == name ? "listed" : "not listed");
      }
    }
  }
}

// At the raw bound: lines and fields of zero bytes, line feeds and spaces
// just under, at and just over it, starting at several places in a block,
// read by every kind of call, give what the reference gives.
TEST(TextLineReaderDifferential, AgreesAtTheRawBound) {
  support::BoardDir dir;
  support::FaultyFileSystem files;
  const std::string calls[] = {"LLLE", "NNLE", "ELEL", "NLNL"};
  for (std::size_t lead : {std::size_t{0}, std::size_t{3}, std::size_t{65533}}) {
    for (std::size_t length = maxRawLineBytes - 4; length <= maxRawLineBytes + 1; ++length) {
      for (const std::string& filler : {std::string(1, '\0'), std::string("\n\0", 2),
                                        std::string(" "), std::string("\0 ", 2)}) {
        std::string run;
        while (run.size() < length) run += filler;
        run.resize(length);
        std::string text = std::string(lead, 'a') + "\r\n" + "7" + run + ",8\r" + run + "\r\nz";
        writeFile("input.txt", text);
        for (const std::string& order : calls) {
          TextLineReader reader(files, "input.txt");
          support::ReferenceLineReader reference(files, "input.txt");
          for (char call : order) {
            std::string expected = step(reference, call);
            ASSERT_EQ(step(reader, call), expected)
                << lead << " " << length << " " << order << " " << call;
            if (expected == "FAIL") break;
          }
        }
        EXPECT_EQ(listedByReader(files, "z"), listedByReference(files, "z"));
      }
    }
  }
}

}  // namespace
}  // namespace mossbell

namespace mossbell {
namespace {

// The answering form: the items of `calls` ('L' a line, 'N' a number
// field) all read but the last, which fails with `failure`; every item
// after a failure fails with it too.
struct FailureCase {
  std::string name;
  std::string bytes;
  std::string calls;
  ReadFailure failure;
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

using ReaderFailureTest = support::BoardCaseTest<FailureCase>;

bool take(TextLineReader& reader, char call) {
  Text line;
  NumberField field;
  return call == 'L' ? reader.nextLine(line) : reader.nextNumberField(field);
}

TEST_P(ReaderFailureTest, KeepsTheFirstFailure) {
  const FailureCase& c = GetParam();
  writeFile("input.txt", c.bytes);
  TextLineReader reader(files_, "input.txt");
  for (std::size_t i = 0; i + 1 < c.calls.size(); ++i) {
    ASSERT_TRUE(take(reader, c.calls[i])) << "item " << i + 1;
    EXPECT_EQ(reader.failure(), ReadFailure::none);
  }
  EXPECT_FALSE(take(reader, c.calls.back()));
  EXPECT_EQ(reader.failure(), c.failure);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(take(reader, 'L'));
  EXPECT_FALSE(take(reader, 'N'));
  EXPECT_EQ(reader.failure(), c.failure);
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(files_.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ReaderFailureTest,
    ::testing::Values(
        FailureCase{"LineAfterTheLast", "A\r\nB", "LLL", ReadFailure::endOfData},
        FailureCase{"FieldAfterTheLast", "1,2", "NNN", ReadFailure::endOfData},
        FailureCase{"FieldAfterEndOfText",
                    "1\r\n\x1a"
                    "2\r\n",
                    "NN", ReadFailure::endOfData},
        FailureCase{"LineOverTheLimit", "A\r\n" + std::string(maxLineLength + 1, 'x'), "LL",
                    ReadFailure::overLong},
        FailureCase{"ZerosOverTheRawBound", std::string(maxRawLineBytes + 1, '\0') + "\r\n", "L",
                    ReadFailure::overLong},
        FailureCase{"FieldOverTheLimit", std::string(maxLineLength + 1, '1'), "N",
                    ReadFailure::overLong},
        FailureCase{"NumberOutOfRange", "7,40000", "NN", ReadFailure::numberOutOfRange},
        FailureCase{"TypeMarkBroken", "1.5%", "N", ReadFailure::numberOutOfRange}),
    support::CaseName());

TEST_F(TextLineReaderOpen, ARefusedReadIsKeptWithTheSystemsWords) {
  writeFile("input.txt", "A\r\n");
  files_.failOn("read", 1, platform::ErrorKind::deviceError);
  TextLineReader reader(files_, "input.txt");
  Text line;
  EXPECT_FALSE(reader.nextLine(line));
  EXPECT_EQ(reader.failure(), ReadFailure::unreadable);
  EXPECT_EQ(reader.systemStatus().kind, platform::ErrorKind::deviceError);
}

TEST_F(TextLineReaderOpen, ARefusedCloseIsKept) {
  writeFile("input.txt", "A\r\n");
  files_.failOn("close", 1);
  TextLineReader reader(files_, "input.txt");
  Text line;
  ASSERT_TRUE(reader.nextLine(line));
  EXPECT_FALSE(reader.finish());
  EXPECT_EQ(reader.failure(), ReadFailure::closeRefused);
}

// Each field's bytes as written, and whether its delimiter ended the line:
// a comma, spaces (a comma after them belongs to them), a line end.
TEST_F(TextLineReaderOpen, NumberFieldsTellTheirBytesAndWhetherTheLineEnded) {
  writeFile("input.txt", "1,2 3\r\n4 \r\n 5 , &H6\r\n\r\n7");
  TextLineReader reader(files_, "input.txt");
  std::vector<std::string> got;
  for (NumberField field; reader.nextNumberField(field);) {
    got.push_back(field.text + "=" + std::to_string(field.value) + (field.endsLine ? "|" : ""));
  }
  EXPECT_EQ(reader.failure(), ReadFailure::endOfData);
  EXPECT_EQ(
      got, (std::vector<std::string>{"1=1", "2=2", "3=3|", "4=4|", "5=5", "&H6=6|", "=0|", "7=7"}));
}

}  // namespace
}  // namespace mossbell
