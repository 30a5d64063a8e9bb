#include "install/byte_scan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "core/board_facts.h"
#include "fileio/text_line_reader.h"
#include "support/board_test.h"
#include "support/zero_holes.h"

namespace mossbell::install {

// The facts as a failure prints them.
void PrintTo(const ByteFacts& f, std::ostream* out) {
  *out << "size " << f.size << ", first " << (f.firstByte ? int(*f.firstByte) : -1) << ", bare LF "
       << f.bareLineFeed << " on " << f.bareLineFeedLine << ", 26 at " << f.endOfText.value_or(-1)
       << " on " << f.endOfTextLine << ", zero " << f.zeroInData << ", bare end "
       << f.bareLineEndInData << ", odd on " << f.oddDataLine << ", raw long on " << f.rawLongLine;
}

namespace {

using support::writeFile;

// Opens `path` through `files`, reads `lines` lines of it through the scan
// (all of them when negative), and finishes the scan.
std::optional<ByteFacts> scanned(platform::FileSystem& files, int lines, platform::Status& status) {
  platform::FileHandle file;
  status = files.openExisting("input.txt", platform::OpenMode::readOnly, file);
  if (!status.ok()) return std::nullopt;
  ScannedFile scan(std::move(file));
  {
    TextLineReader reader(scan.reader());
    Text line;
    for (int i = 0; (lines < 0 || i < lines) && !reader.atEnd() && reader.nextLine(line); ++i) {
    }
    (void)reader.finish();
  }
  return scan.finish(status);
}

// Text with the bytes the facts are about (10, 13, 26, zero bytes) and runs
// of zero bytes short and long, some past the raw bound.
std::string randomText(std::mt19937& random) {
  static const char bytes[] = {'a', 'b', ' ', 13, 13, 10, 10, 26, 0};
  std::string text;
  for (std::size_t pieces = random() % 30; pieces > 0; --pieces) {
    unsigned pick = random() % 12;
    if (pick == 0) {
      std::size_t length =
          random() % 30 == 0 ? maxRawLineBytes - 2 + random() % 4 : 1000 + random() % 200'000;
      text.append(length, '\0');
    } else {
      char byte = bytes[random() % sizeof bytes];
      if (byte != 26 || random() % 6 == 0) text.push_back(byte);
    }
  }
  return text;
}

using Scan = support::BoardTest;

// However far a reader reads, and whether the zero runs are holes or read,
// the facts are those of scanning every byte with no reader; every byte is
// read once.
TEST_F(Scan, FactsDoNotDependOnTheReaderOrOnHoles) {
  support::ZeroRunsAsHoles holes(files_);
  std::mt19937 random(77);
  for (int file = 0; file < 200; ++file) {
    std::string text = randomText(random);
    writeFile("input.txt", text);
    platform::Status status;
    std::optional<ByteFacts> alone = scanned(files_, 0, status);
    ASSERT_TRUE(alone) << status.errorText;
    EXPECT_EQ(alone->size, static_cast<std::int64_t>(text.size()));
    int lines = static_cast<int>(random() % 6) - 1;
    support::FaultyFileSystem counted;
    std::optional<ByteFacts> read = scanned(counted, lines, status);
    EXPECT_EQ(read, alone) << "file " << file << ", " << lines << " lines read";
    if (alone->rawLongLine == 0) {
      EXPECT_EQ(counted.bytesRead("input.txt"), alone->size) << "file " << file;
    }
    EXPECT_EQ(scanned(holes, lines, status), alone) << "file " << file << " with holes";
  }
  EXPECT_GT(holes.skipped(), std::int64_t{10} << 20);
}

// The raw bound: a stretch of exactly maxRawLineBytes without a 13 (the LF
// after a 13 counted) is scanned on (the bare LF after it is seen); one
// byte more stops the scan on its line. The stretch's zero bytes are read, or skipped as holes.
TEST_F(Scan, StopsOnlyPastTheRawBound) {
  support::ZeroRunsAsHoles holes(files_);
  for (const std::string lead : {"", "A", "\r\nA"}) {
    std::size_t since = lead.size() - (lead.rfind('\r') + 1);  // bytes since the last 13
    for (std::size_t over : {0, 1}) {
      std::string text = lead + std::string(maxRawLineBytes - since + over, '\0') + "\r\n\n";
      writeFile("input.txt", text);
      std::int64_t line = lead.find('\n') == std::string::npos ? 1 : 2;
      for (platform::FileSystem* files : {static_cast<platform::FileSystem*>(&files_),
                                          static_cast<platform::FileSystem*>(&holes)}) {
        platform::Status status;
        std::optional<ByteFacts> facts = scanned(*files, 0, status);
        ASSERT_TRUE(facts);
        SCOPED_TRACE(std::to_string(lead.size()) + " " + std::to_string(over));
        EXPECT_EQ(facts->rawLongLine, over == 1 ? line : 0);
        EXPECT_EQ(facts->bareLineFeed, over == 0);
        EXPECT_EQ(facts->bareLineFeedLine, over == 0 ? line + 1 : 0);
        EXPECT_EQ(facts->size, static_cast<std::int64_t>(text.size()));
      }
    }
  }
}

// Any operation the system refuses, the reader's or the scan's own, is the
// answer of finish: nothing, and the first refusal.
struct RefusalCase {
  std::string name;
  std::string operation;
  int nth;
  int lines;  // read through the scan first
  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

using ScanRefusal = support::BoardCaseTest<RefusalCase>;

TEST_P(ScanRefusal, IsTheAnswer) {
  const RefusalCase& c = GetParam();
  // Lines, then a hole's worth of zero bytes, then more lines.
  writeFile("input.txt", "A\r\nB\r\n" + std::string(300'000, '\0') + "\r\nC\r\n");
  files_.failOn(c.operation, c.nth, platform::ErrorKind::deviceError);
  platform::Status status;
  EXPECT_EQ(scanned(files_, c.lines, status), std::nullopt);
  EXPECT_EQ(status.kind, platform::ErrorKind::deviceError);
  EXPECT_EQ(status.errorText, "injected");
  EXPECT_EQ(files_.openFiles(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Operations, ScanRefusal,
                         ::testing::Values(RefusalCase{"ReadOfTheReader", "read", 1, 1},
                                           RefusalCase{"ReadOfTheScan", "read", 1, 0},
                                           RefusalCase{"LaterReadOfTheScan", "read", 2, 1},
                                           RefusalCase{"HoleQuestionOfTheReader", "data", 1, -1},
                                           RefusalCase{"HoleQuestionOfTheScan", "data", 1, 0},
                                           RefusalCase{"Close", "close", 1, 1}),
                         support::CaseName());

}  // namespace
}  // namespace mossbell::install
