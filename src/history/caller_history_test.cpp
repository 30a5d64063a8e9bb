#include "history/caller_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::emptyHistory;
using support::fileExists;
using support::readFile;
using support::writeFile;

CallerEntry caller(const std::string& name) {
  return {name, "Hometown  ", "12:00"};
}

std::string lines(std::initializer_list<std::string> fields) {
  std::string text;
  for (const std::string& f : fields) text += f + "\r\n";
  return text;
}

TEST(CallerHistory, FirstCallerOnAFreshHistory) {
  BoardDir dir;
  writeFile("MOSSBELL.DAT", emptyHistory());
  support::FaultyFileSystem files;
  LateClose late;
  CallerHistory history = updateCallerHistory(files, caller("A"), late);
  EXPECT_EQ(readFile("MOSSBELL.DAT"),
            lines({"A", "Hometown  ", "12:00", "", "", "", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(history.entries[0], caller("A"));
  EXPECT_EQ(history.entries[4], (CallerEntry{"", "", ""}));
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_EQ(files.openFiles(), 0u);
}

TEST(CallerHistory, SixCallersDropTheFirst) {
  BoardDir dir;
  writeFile("MOSSBELL.DAT", emptyHistory());
  support::FaultyFileSystem files;
  LateClose late;
  for (const char* name : {"A", "B", "C", "D", "E"}) updateCallerHistory(files, caller(name), late);
  std::string five;
  for (const char* name : {"E", "D", "C", "B", "A"}) five += lines({name, "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), five);
  CallerHistory history = updateCallerHistory(files, caller("F"), late);
  std::string six;
  for (const char* name : {"F", "E", "D", "C", "B"}) six += lines({name, "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), six);
  EXPECT_EQ(history.entries[4].name, "B");
}

TEST(CallerHistory, SameCallerTwiceFillsTwoEntries) {
  BoardDir dir;
  writeFile("MOSSBELL.DAT", emptyHistory());
  support::FaultyFileSystem files;
  LateClose late;
  updateCallerHistory(files, caller("A"), late);
  CallerHistory history = updateCallerHistory(files, caller("A"), late);
  EXPECT_EQ(history.entries[0], caller("A"));
  EXPECT_EQ(history.entries[1], caller("A"));
}

TEST(CallerHistory, OddFilesAreReadAsFifteenLines) {
  BoardDir dir;
  support::FaultyFileSystem files;
  LateClose late;
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "L" + std::to_string(i) + "\r\n";
  writeFile("MOSSBELL.DAT", twenty);
  updateCallerHistory(files, caller("N"), late);
  std::string expected = lines({"N", "Hometown  ", "12:00"});
  for (int i = 1; i <= 12; ++i) expected += "L" + std::to_string(i) + "\r\n";
  EXPECT_EQ(readFile("MOSSBELL.DAT"), expected);

  // A last line without its line end, then an end-of-text byte: read normally.
  writeFile("MOSSBELL.DAT", emptyHistory().substr(0, 28) + "last\x1a");
  updateCallerHistory(files, caller("M"), late);
  EXPECT_EQ(readFile("MOSSBELL.DAT").size(), std::string("M").size() + 15 + 30);
}

TEST(CallerHistory, ControlBytesInFieldsAreStoredAsSpaces) {
  BoardDir dir;
  writeFile("MOSSBELL.DAT", emptyHistory());
  support::FaultyFileSystem files;
  LateClose late;
  CallerEntry odd{
      "A\rB\nC\x1a"
      "D",
      std::string("ab\0\0\r\n\x1a"
                  "xyz",
                  10),
      std::string("\0\0\0\0\0", 5)};
  CallerHistory history = updateCallerHistory(files, odd, late);
  CallerEntry stored{"A B C D", "ab     xyz", "     "};
  EXPECT_EQ(history.entries[0], stored);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), lines({"A B C D", "ab     xyz", "     ", "", "", "", "", "",
                                             "", "", "", "", "", "", ""}));
  // The next run reads every field back whole and in its place.
  CallerHistory next = updateCallerHistory(files, caller("Z"), late);
  EXPECT_EQ(next.entries[1], stored);
  EXPECT_EQ(readFile("MOSSBELL.DAT").size(), 7u + 10 + 5 + 1 + 10 + 5 + 30);
}

TEST(CallerHistory, MissingOrShortHistoryFailsAndChangesNothing) {
  BoardDir dir;
  support::FaultyFileSystem files;
  LateClose late;
  EXPECT_THROW(updateCallerHistory(files, caller("A"), late), StageFailure);
  EXPECT_FALSE(fileExists("MOSSBELL.DAT"));
  for (const std::string& bad :
       {std::string(), emptyHistory().substr(0, 28), std::string("\x1a")}) {
    writeFile("MOSSBELL.DAT", bad);
    EXPECT_THROW(updateCallerHistory(files, caller("A"), late), StageFailure);
    EXPECT_EQ(readFile("MOSSBELL.DAT"), bad);
    EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  }
}

TEST(CallerHistory, KeepsPermissionsAndReplacesALinkTarget) {
  BoardDir dir;
  ASSERT_EQ(::mkdir("data", 0755), 0);
  writeFile("data/history.dat", emptyHistory());
  ASSERT_EQ(::chmod("data/history.dat", 0640), 0);
  ASSERT_EQ(::symlink("data/history.dat", "MOSSBELL.DAT"), 0);
  support::FaultyFileSystem files;
  LateClose late;
  updateCallerHistory(files, caller("A"), late);
  struct stat info {};
  ASSERT_EQ(::lstat("MOSSBELL.DAT", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat("data/history.dat", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile("data/history.dat").substr(0, 3), "A\r\n");
  EXPECT_FALSE(fileExists("data/MOSSBELL.NEW"));
}

TEST(CallerHistory, LeftoverTemporaryFileIsReplaced) {
  BoardDir dir;
  writeFile("MOSSBELL.DAT", emptyHistory());
  writeFile("MOSSBELL.NEW", "half-written junk");
  support::FaultyFileSystem files;
  LateClose late;
  updateCallerHistory(files, caller("A"), late);
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 3), "A\r\n");
}

struct HistoryFault {
  std::string operation;
  int nth;
  bool shortWrite;
};

class HistoryFaultTest : public ::testing::TestWithParam<HistoryFault> {};

// Whatever single operation fails while the history is replaced, the old file
// stays byte for byte and no temporary file is left.
TEST_P(HistoryFaultTest, OldHistoryStaysIntact) {
  BoardDir dir;
  std::string old;
  for (int i = 0; i < 5; ++i)
    old += lines({"Caller" + std::to_string(i), std::string(300, 'm'), "tt"});
  writeFile("MOSSBELL.DAT", old);
  support::FaultyFileSystem files;
  LateClose late;
  files.failOn(GetParam().operation, GetParam().nth, platform::ErrorKind::diskFull,
               GetParam().shortWrite);
  EXPECT_THROW(updateCallerHistory(files, caller("A"), late), StageFailure);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), old);
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_EQ(files.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, HistoryFaultTest,
    ::testing::Values(HistoryFault{"open", 1, false}, HistoryFault{"read", 1, false},
                      HistoryFault{"close", 1, false}, HistoryFault{"resolve", 1, false},
                      HistoryFault{"open", 2, false}, HistoryFault{"close", 2, false},
                      HistoryFault{"remove", 1, false}, HistoryFault{"open", 3, false},
                      HistoryFault{"write", 1, false}, HistoryFault{"write", 1, true},
                      HistoryFault{"write", 2, false}, HistoryFault{"write", 2, true},
                      HistoryFault{"write", 3, true}, HistoryFault{"flush", 1, false},
                      HistoryFault{"close", 3, false}, HistoryFault{"permissions", 1, false},
                      HistoryFault{"rename", 1, false}),
    [](const auto& info) {
      return info.param.operation + std::to_string(info.param.nth) +
             (info.param.shortWrite ? "Short" : "");
    });

TEST(CallerHistory, DirectoryFlushFailureComesAfterTheNewFileIsInPlace) {
  BoardDir dir;
  writeFile("MOSSBELL.DAT", emptyHistory());
  support::FaultyFileSystem files;
  LateClose late;
  files.failOn("flushDirectory", 1);
  EXPECT_THROW(updateCallerHistory(files, caller("A"), late), StageFailure);
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 3), "A\r\n");
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

TEST(CallerHistory, UnwritableHistoryFailsAfterReadingAndStaysAsItWas) {
  BoardDir dir;
  writeFile("MOSSBELL.DAT", emptyHistory());
  support::FaultyFileSystem files;
  LateClose late;
  files.failOn("open", 2, platform::ErrorKind::accessDenied);  // the write probe
  EXPECT_THROW(updateCallerHistory(files, caller("A"), late), StageFailure);
  EXPECT_EQ(files.count("read"), 1);  // all fifteen lines were read first
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
  EXPECT_FALSE(files.touched("MOSSBELL.NEW"));
}

}  // namespace
}  // namespace mossbell
