#include "history/caller_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "core/stage_failure.h"
#include "platform/forwarding.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell {
namespace {

using support::emptyHistory;
using support::FileCase;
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

// A freshly installed history in a fresh board directory.
class HistoryUpdate : public support::BoardTest {
 protected:
  HistoryUpdate() { writeFile("MOSSBELL.DAT", emptyHistory()); }

  LateClose late_;
};

TEST_F(HistoryUpdate, FirstCallerOnAFreshHistory) {
  CallerHistory history = updateCallerHistory(files_, caller("A"), late_);
  EXPECT_EQ(readFile("MOSSBELL.DAT"),
            lines({"A", "Hometown  ", "12:00", "", "", "", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(history.entries[0], caller("A"));
  EXPECT_EQ(history.entries[4], (CallerEntry{"", "", ""}));
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_EQ(files_.openFiles(), 0u);
}

TEST_F(HistoryUpdate, SixCallersDropTheFirst) {
  for (const char* name : {"A", "B", "C", "D", "E"})
    updateCallerHistory(files_, caller(name), late_);
  std::string five;
  for (const char* name : {"E", "D", "C", "B", "A"}) five += lines({name, "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), five);
  CallerHistory history = updateCallerHistory(files_, caller("F"), late_);
  std::string six;
  for (const char* name : {"F", "E", "D", "C", "B"}) six += lines({name, "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), six);
  EXPECT_EQ(history.entries[4].name, "B");
}

TEST_F(HistoryUpdate, SameCallerTwiceFillsTwoEntries) {
  updateCallerHistory(files_, caller("A"), late_);
  CallerHistory history = updateCallerHistory(files_, caller("A"), late_);
  EXPECT_EQ(history.entries[0], caller("A"));
  EXPECT_EQ(history.entries[1], caller("A"));
}

// Numbered lines "L<first>" to "L<last>", each ended by `lineEnd`.
std::string numberedLines(int first, int last, const std::string& lineEnd = "\r\n") {
  std::string text;
  for (int i = first; i <= last; ++i) text += "L" + std::to_string(i) + lineEnd;
  return text;
}

// A history file that is not fifteen CR LF lines, and the exact file that
// one more caller leaves.
struct OddHistoryCase {
  std::string name;
  std::string before;
  std::string after;
  friend void PrintTo(const OddHistoryCase& c, std::ostream* out) { *out << c.name; }
};

using OddHistoryTest = support::BoardCaseTest<OddHistoryCase>;

TEST_P(OddHistoryTest, IsReadAsFifteenLines) {
  writeFile("MOSSBELL.DAT", GetParam().before);
  LateClose late;
  updateCallerHistory(files_, caller("N"), late);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), GetParam().after);
  EXPECT_EQ(files_.openFiles(), 0u);
}

// The new caller and the first twelve lines: what survives of every case.
const std::string shiftedTwelve = lines({"N", "Hometown  ", "12:00"}) + numberedLines(1, 12);

// Only lines 1 to 12 survive the shift, so the fifteenth line itself never
// shows; the cases pin that each file reads as fifteen lines, not fewer.
INSTANTIATE_TEST_SUITE_P(
    Files, OddHistoryTest,
    ::testing::Values(
        OddHistoryCase{"TwentyLines", numberedLines(1, 20), shiftedTwelve},
        OddHistoryCase{"LastLineWithoutEndThenEndOfText", numberedLines(1, 14) + "L15\x1a",
                       shiftedTwelve},
        OddHistoryCase{"BytesAfterTheEndOfText", numberedLines(1, 15) + "\x1aL16\r\nL17\r\nL18\r\n",
                       shiftedTwelve},
        OddHistoryCase{"CarriageReturnLineEnds", numberedLines(1, 15, "\r"), shiftedTwelve}),
    support::CaseName());

TEST_F(HistoryUpdate, ControlBytesInFieldsAreStoredAsSpaces) {
  CallerEntry odd{
      "A\rB\nC\x1a"
      "D",
      std::string("ab\0\0\r\n\x1a"
                  "xyz",
                  10),
      std::string("\0\0\0\0\0", 5)};
  CallerHistory history = updateCallerHistory(files_, odd, late_);
  CallerEntry stored{"A B C D", "ab     xyz", "     "};
  EXPECT_EQ(history.entries[0], stored);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), lines({"A B C D", "ab     xyz", "     ", "", "", "", "", "",
                                             "", "", "", "", "", "", ""}));
  // The next run reads every field back whole and in its place.
  CallerHistory next = updateCallerHistory(files_, caller("Z"), late_);
  EXPECT_EQ(next.entries[1], stored);
  EXPECT_EQ(readFile("MOSSBELL.DAT").size(), 7u + 10 + 5 + 1 + 10 + 5 + 30);
}

using BadHistoryTest = support::BoardCaseTest<FileCase>;

TEST_P(BadHistoryTest, FailsAndChangesNothing) {
  const std::optional<std::string>& bytes = GetParam().bytes;
  support::placeFile("MOSSBELL.DAT", GetParam());
  LateClose late;
  EXPECT_THROW(updateCallerHistory(files_, caller("A"), late), StageFailure);
  if (bytes) {
    EXPECT_EQ(readFile("MOSSBELL.DAT"), *bytes);
  } else {
    EXPECT_FALSE(fileExists("MOSSBELL.DAT"));
  }
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_EQ(files_.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadHistoryTest,
    ::testing::Values(FileCase{"Missing", std::nullopt}, FileCase{"Empty", ""},
                      FileCase{"FourteenLines", numberedLines(1, 14)},
                      FileCase{"FourteenLinesThenEndOfText", numberedLines(1, 14) + "\x1aL15"},
                      FileCase{"EndOfTextFirst", "\x1a" + numberedLines(1, 15)}),
    support::CaseName());

TEST_F(HistoryUpdate, LeftoverTemporaryFileIsReplaced) {
  writeFile("MOSSBELL.NEW", "half-written junk");
  updateCallerHistory(files_, caller("A"), late_);
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 3), "A\r\n");
}

struct HistoryFault {
  std::string operation;
  int nth;
  bool shortWrite;
  std::string name() const { return operation + std::to_string(nth) + (shortWrite ? "Short" : ""); }
  friend void PrintTo(const HistoryFault& c, std::ostream* out) { *out << c.name(); }
};

using HistoryFaultTest = support::BoardCaseTest<HistoryFault>;

// Whatever single operation fails while the history is replaced, the old file
// stays byte for byte and no temporary file is left.
TEST_P(HistoryFaultTest, OldHistoryStaysIntact) {
  std::string old;
  for (int i = 0; i < 5; ++i)
    old += lines({"Caller" + std::to_string(i), std::string(300, 'm'), "tt"});
  writeFile("MOSSBELL.DAT", old);
  LateClose late;
  files_.failOn(GetParam().operation, GetParam().nth, platform::ErrorKind::diskFull,
                GetParam().shortWrite);
  EXPECT_THROW(updateCallerHistory(files_, caller("A"), late), StageFailure);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), old);
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_EQ(files_.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, HistoryFaultTest,
    ::testing::Values(HistoryFault{"replace", 1, false}, HistoryFault{"read", 1, false},
                      HistoryFault{"close", 1, false}, HistoryFault{"newFile", 1, false},
                      HistoryFault{"write", 1, false}, HistoryFault{"write", 1, true},
                      HistoryFault{"write", 2, false}, HistoryFault{"write", 2, true},
                      HistoryFault{"write", 3, true}, HistoryFault{"flush", 1, false},
                      HistoryFault{"close", 2, false}, HistoryFault{"commit", 1, false}),
    support::CaseName());

// A file system whose history is replaced by another file just before the
// new one would be renamed over it, as a racing account might.
class SwappedBeforeCommit final : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  platform::Status openForReplace(std::string_view path, std::string_view tempName,
                                  std::unique_ptr<platform::Replacement>& r) override {
    platform::Status begun = FileSystemWrapper::openForReplace(path, tempName, r);
    if (begun.ok()) r = std::make_unique<Swapping>(std::move(r));
    return begun;
  }

 private:
  struct Swapping final : platform::ReplacementWrapper {
    using ReplacementWrapper::ReplacementWrapper;
    platform::Status commit() override {
      writeFile("swapped", "another file\r\n");
      std::error_code error;
      std::filesystem::rename("swapped", "MOSSBELL.DAT", error);
      if (error) {
        return platform::Status::failure(platform::ErrorKind::other, "swap", "not swapped");
      }
      return ReplacementWrapper::commit();
    }
  };
};

// The file replaced is the file that was read: one swapped in meanwhile is
// left as it is, and the new file is removed.
TEST_F(HistoryUpdate, HistorySwappedMeanwhileIsNotReplaced) {
  SwappedBeforeCommit files(files_);
  EXPECT_THROW(updateCallerHistory(files, caller("A"), late_), StageFailure);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), "another file\r\n");
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

TEST_F(HistoryUpdate, UnwritableHistoryFailsAfterReadingAndStaysAsItWas) {
  files_.failOn("newFile", 1, platform::ErrorKind::accessDenied);  // the write check
  EXPECT_THROW(updateCallerHistory(files_, caller("A"), late_), StageFailure);
  EXPECT_EQ(files_.count("read"), 1);  // all fifteen lines were read first
  EXPECT_EQ(files_.count("write"), 0);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

// Whether this account may still open `path` for writing (an account such
// as root may write any file); the file is left as it is.
bool stillWritable(const std::string& path) {
  return std::ofstream(path, std::ios::binary | std::ios::app).is_open();
}

// A read-only history (no write permission; on Windows the read-only
// attribute) is refused before anything is written. Only an account that
// may write any file (root, on a POSIX system) may find it replaced: as
// root, HistoryUpdateOnPosix.ReadOnlyHistoryIsRefusedToItsOwnOwner makes
// the same run as another account.
TEST_F(HistoryUpdate, ReadOnlyHistoryIsRefusedByTheRealCheck) {
  namespace fs = std::filesystem;
  fs::permissions("MOSSBELL.DAT",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  bool writableAnyway = stillWritable("MOSSBELL.DAT");
  bool refused = false;
  try {
    updateCallerHistory(files_, caller("A"), late_);
  } catch (const StageFailure&) {
    refused = true;
  }
  if (!refused && writableAnyway) {
    GTEST_SKIP() << "this account may write a read-only file (as root, "
                    "HistoryUpdateOnPosix.ReadOnlyHistoryIsRefusedToItsOwnOwner runs it as "
                    "another account)";
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

}  // namespace
}  // namespace mossbell
