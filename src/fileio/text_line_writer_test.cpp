/*
 * Pins the exact bytes that TextLineWriter leaves in a file and the moments at which it hands them
 * over. A case places the old file, opens the writer one way or the other, writes, closes and
 * reads the file back. The failure tests arm the file system with failOn before the writer makes
 * the call to be refused, then check the bytes kept, the open files and whether the failure was
 * thrown or left in LateClose.
 */
#include "fileio/text_line_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell {
namespace {

using support::readFile;
using support::writeFile;

struct WriterCase {
  std::string name;
  std::optional<std::string> before;  // the file's bytes before; nothing: missing
  bool append;
  std::function<void(TextLineWriter&)> write;
  std::string after;
  friend void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }
};

using TextLineWriterTest = support::BoardCaseTest<WriterCase>;

TEST_P(TextLineWriterTest, LeavesExactBytes) {
  const WriterCase& c = GetParam();
  // Nothing in `before` leaves the file missing, so that opening has to create it; an empty string
  // places an empty file, which is a case of its own.
  if (c.before) writeFile("out.txt", *c.before);
  LateClose late;
  TextLineWriter writer(files_, late);
  if (c.append) {
    writer.openAppend("out.txt");
  } else {
    writer.openTruncate("out.txt");
  }
  c.write(writer);
  // A short text may still wait in the buffer, so the file is read only after the close.
  writer.close();
  EXPECT_EQ(readFile("out.txt"), c.after);
  EXPECT_EQ(files_.openFiles(), 0u);
}

// The text is captured by value because the returned function is run long after this call has
// ended.
auto line(std::string text) {
  return [text](TextLineWriter& w) { w.writeLine(text); };
}

// The append cases turn on the window of 128 bytes. In "AB", 26, "CDEFG" the CR LF lands on the
// marker and on the C, so DEFG stays. A marker at offset 1 of 202 bytes lies before the window,
// which starts at 74, so the text goes to the end. With 128 bytes the marker is the first byte of
// the window and is still found. Literals are split after \x1a where a letter such as C would be
// read as another hex digit, and those holding a zero byte carry their length.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLineWriterTest,
    ::testing::Values(
        WriterCase{"EmptyLine", std::nullopt, false, line(""), "\r\n"},
        WriterCase{"PiecesMakeOneLine", std::nullopt, false,
                   [](TextLineWriter& w) {
                     // write adds no line end, so these four bytes and the empty line after them
                     // come out as one line.
                     w.write("\x1b[2J");
                     w.writeLine("");
                   },
                   "\x1b[2J\r\n"},
        WriterCase{"LongLineUnwrapped", std::nullopt, false, line(std::string(137, 'x')),
                   std::string(137, 'x') + "\r\n"},
        WriterCase{"ControlBytesKept", std::nullopt, false, line(std::string("a\0b\rc\x1a", 6)),
                   std::string("a\0b\rc\x1a\r\n", 8)},
        WriterCase{"TruncatesOldContent", std::string(2000, 'z'), false, line("A"), "A\r\n"},
        WriterCase{"TruncateAndCloseLeavesEmpty", std::string("old"), false, [](TextLineWriter&) {},
                   ""},
        WriterCase{"BeyondOneBuffer", std::nullopt, false, line(std::string(1500, 'q')),
                   std::string(1500, 'q') + "\r\n"},
        WriterCase{"AppendCreatesMissing", std::nullopt, true, line("X"), "X\r\n"},
        WriterCase{"AppendOverLastByteMarker", std::string("AB\x1a"), true, line(""), "AB\r\n"},
        WriterCase{"AppendOverMarkerKeepsTail",
                   std::string("AB\x1a"
                               "CDEFG"),
                   true, line(""), "AB\r\nDEFG"},
        WriterCase{"AppendAtEndWhenMarkerIsEarly", std::string("A\x1a") + std::string(200, 'b'),
                   true, line("C"), std::string("A\x1a") + std::string(200, 'b') + "C\r\n"},
        WriterCase{"AppendFirstMarkerInWindow", std::string(300, 'a') + "\x1a" + "bb\x1a", true,
                   line(""), std::string(300, 'a') + "\r\nb\x1a"},
        WriterCase{"AppendToEmpty", std::string(), true, line("Y"), "Y\r\n"},
        WriterCase{"MarkerAt128FromEnd", std::string("\x1a") + std::string(127, 'c'), true,
                   line(""), std::string("\r\n") + std::string(126, 'c')}),
    support::CaseName());

using TextLineWriterFailure = support::BoardTest;

TEST_F(TextLineWriterFailure, EmptyPathFails) {
  LateClose late;
  TextLineWriter writer(files_, late);
  EXPECT_THROW(writer.openTruncate(""), StageFailure);
  EXPECT_THROW(writer.openAppend(""), StageFailure);
}

TEST_F(TextLineWriterFailure, FailureSurfacesWhenTheBufferFillsAndKeepsAcceptedBytes) {
  LateClose late;
  // The second write call is refused with a full disk, after taking half of its bytes because the
  // last argument is true.
  files_.failOn("write", 2, platform::ErrorKind::diskFull, true);
  TextLineWriter writer(files_, late);
  writer.openTruncate("out.txt");
  // One byte less than bufferSize, so nothing is handed over yet.
  writer.write(std::string(511, 'a'));
  EXPECT_EQ(files_.count("write"), 0);  // still in the buffer
  writer.write("b");                    // fills the buffer: first hand-over
  EXPECT_EQ(files_.count("write"), 1);
  // With the "d" below this makes 512 bytes again; half of them is 256, all from the c's, and the
  // "d" is lost with the refused half.
  writer.write(std::string(511, 'c'));
  EXPECT_THROW(writer.write("d"), StageFailure);  // second hand-over, half accepted
  EXPECT_EQ(files_.openFiles(), 0u);              // closed at once
  EXPECT_EQ(readFile("out.txt"), std::string(511, 'a') + "b" + std::string(256, 'c'));
}

// A hand-over or close refused when the writer closes: the close fails, the
// file is released, and it keeps exactly the bytes the system accepted.
struct CloseFailureCase {
  std::string name;
  std::string operation;  // the one that is refused, on its first call
  std::string kept;
  friend void PrintTo(const CloseFailureCase& c, std::ostream* out) { *out << c.name; }
};

using TextLineWriterCloseFailure = support::BoardCaseTest<CloseFailureCase>;

TEST_P(TextLineWriterCloseFailure, FailsAndKeepsTheAcceptedBytes) {
  LateClose late;
  files_.failOn(GetParam().operation, 1);
  TextLineWriter writer(files_, late);
  writer.openTruncate("out.txt");
  writer.writeLine("A");
  EXPECT_THROW(writer.close(), StageFailure);
  EXPECT_EQ(readFile("out.txt"), GetParam().kept);
  EXPECT_EQ(files_.openFiles(), 0u);
  // An explicit close tells of its failure by throwing; `late` is for a writer destroyed while
  // still open.
  EXPECT_FALSE(late.failure.has_value());
}

// The three bytes wait in the buffer until the close, so a refused write keeps none of them. A
// refused close comes after the hand-over, so all three are in the file.
INSTANTIATE_TEST_SUITE_P(Operations, TextLineWriterCloseFailure,
                         ::testing::Values(CloseFailureCase{"WriteRefused", "write", ""},
                                           CloseFailureCase{"CloseRefused", "close", "A\r\n"}),
                         support::CaseName());

TEST_F(TextLineWriterFailure, AppendFailsWhenTheTailCannotBeRead) {
  writeFile("out.txt", "old");
  LateClose late;
  // Appending has to read the tail to look for byte 26, so this refusal strikes before anything is
  // written and the old bytes stay.
  files_.failOn("read", 1);
  TextLineWriter writer(files_, late);
  EXPECT_THROW(writer.openAppend("out.txt"), StageFailure);
  EXPECT_EQ(files_.openFiles(), 0u);
  EXPECT_EQ(readFile("out.txt"), "old");
}

using TextLineWriterEndOfRun = support::BoardTest;

TEST_F(TextLineWriterEndOfRun, DestroyedWriterKeepsBufferedBytes) {
  LateClose late;
  {
    // The inner block ends the writer without a close, so its destructor has run before the file
    // is read.
    TextLineWriter writer(files_, late);
    writer.openTruncate("out.txt");
    writer.write("unfinished");
  }
  EXPECT_EQ(readFile("out.txt"), "unfinished");
  EXPECT_FALSE(late.failure.has_value());
}

TEST_F(TextLineWriterEndOfRun, FailedCloseAtEndOfRunIsReported) {
  // Declared outside the block because the writer keeps a reference to it and fills it while being
  // destroyed.
  LateClose late;
  files_.failOn("write", 1, platform::ErrorKind::diskFull);
  {
    TextLineWriter writer(files_, late);
    writer.openTruncate("out.txt");
    writer.write("unfinished");
  }
  // ASSERT rather than EXPECT, as the next line reads the value and must not run without one.
  ASSERT_TRUE(late.failure.has_value());
  EXPECT_EQ(late.failure->kind, platform::ErrorKind::diskFull);
}

}  // namespace
}  // namespace mossbell

namespace mossbell {
namespace {

// A long line goes to the file in one hand-over, not 512 bytes at a time;
// the bytes are the same as through the buffer.
TEST(TextLineWriterLongText, IsHandedOverAtOnce) {
  support::BoardDir dir;
  support::FaultyFileSystem files;
  LateClose late;
  // The writer refers to `files` and `late`, so both are declared before it and outlive it.
  TextLineWriter writer(files, late);
  writer.openTruncate("out.txt");
  // These bytes are still waiting when the long line arrives; they must go out first to keep the
  // order.
  writer.write("head ");
  writer.writeLine(std::string(32766, 'L'));
  // The CR LF of the long line and this line make eight bytes, which wait for the close.
  writer.writeLine("tail");
  writer.close();
  EXPECT_EQ(support::readFile("out.txt"), "head " + std::string(32766, 'L') + "\r\ntail\r\n");
  EXPECT_EQ(files.count("write"), 3);  // the five bytes before it, the line, the rest at close
}

}  // namespace
}  // namespace mossbell
