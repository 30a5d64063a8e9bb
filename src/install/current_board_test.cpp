#include "install/current_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "install/check_parts.h"
#include "support/board_test.h"

namespace mossbell::install {
namespace {

using support::writeFile;

// What each use opens of the board: every use opens the configuration and
// the history once; only the installer and --check open the exclusion
// list, once, and only --check is handed it still open.
struct UseCase {
  std::string name;
  BoardUse use;
  int listOpens;
  bool listHandedOn;
  friend void PrintTo(const UseCase& c, std::ostream* out) { *out << c.name; }
};

class ReadingForAUse : public support::BoardCaseTest<UseCase> {};

TEST_P(ReadingForAUse, OpensWhatItNeedsOnce) {
  const UseCase& c = GetParam();
  writeFile("MossBell.Cfg", configurationBytes(BoardChoices{}));
  writeFile("DONOT.INC", exclusionBytes({"SYSOP"}));
  writeFile("MOSSBELL.DAT", freshHistoryBytes());
  {
    BoardReading reading = readBoard(files_, *inspection_, c.use);
    EXPECT_TRUE(reading.configuration.complete());
    EXPECT_EQ(reading.history.lines.size(), historyLines);
    EXPECT_EQ(reading.exclusionList != nullptr, c.listHandedOn);
    EXPECT_EQ(files_.openFiles(), c.listHandedOn ? 1U : 0U);
  }
  const std::vector<std::string>& log = files_.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "open DONOT.INC"), c.listOpens);
  EXPECT_EQ(std::count(log.begin(), log.end(), "open MossBell.Cfg"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "open MOSSBELL.DAT"), 1);
  EXPECT_EQ(files_.openFiles(), 0U);
}

// Each file a use opens is read once, whatever the use keeps of it: the
// bytes read are the file's size (the list's scan and its lines are one
// reading, and so are each file's items and its scan).
TEST_P(ReadingForAUse, ReadsEveryByteOnce) {
  const UseCase& c = GetParam();
  std::vector<std::string> names(3000, "SOMEONE ELSE");
  names.push_back("SYSOP");
  const std::vector<std::pair<std::string, std::string>> board = {
      {"MossBell.Cfg", configurationBytes(BoardChoices{})},
      {"DONOT.INC", exclusionBytes(names)},
      {"MOSSBELL.DAT", freshHistoryBytes() + "\r\nmore than a run reads\r\n"}};
  for (const auto& [name, bytes] : board) writeFile(name, bytes);
  BoardReading reading = readBoard(files_, *inspection_, c.use);
  if (reading.exclusionList) {
    check::Findings findings("/board");
    EXPECT_TRUE(
        check::checkExclusionList(std::move(reading.exclusionList), reading.exclusionFile, findings)
            .ok());
  }
  for (const auto& [name, bytes] : board) {
    bool opened = name != "DONOT.INC" || c.listOpens == 1;
    EXPECT_EQ(files_.bytesRead(name), opened ? static_cast<std::int64_t>(bytes.size()) : 0) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Uses, ReadingForAUse,
                         ::testing::Values(UseCase{"Install", BoardUse::install, 1, false},
                                           UseCase{"Check", BoardUse::check, 1, true},
                                           UseCase{"Preview", BoardUse::preview, 0, false}),
                         support::CaseName());

// A board file the system does not let the reading read or close as a
// whole is unread for every use, however far its items read: the
// configuration incomplete and the history failed, with the system's words,
// and the list's names not held.
struct RefusedCase {
  std::string name;
  std::string operation;
  std::string file;
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedReading : public support::BoardCaseTest<RefusedCase> {};

TEST_P(RefusedReading, LeavesTheFileUnread) {
  const RefusedCase& c = GetParam();
  writeFile("MossBell.Cfg", configurationBytes(BoardChoices{}));
  writeFile("DONOT.INC", exclusionBytes({"SYSOP"}));
  writeFile("MOSSBELL.DAT", freshHistoryBytes());
  files_.failPath(c.operation, c.file, platform::ErrorKind::deviceError);
  for (BoardUse use : {BoardUse::install, BoardUse::check, BoardUse::preview}) {
    BoardReading reading = readBoard(files_, *inspection_, use);
    EXPECT_EQ(reading.configuration.complete(), c.file != "MossBell.Cfg");
    EXPECT_EQ(reading.history.failure == ReadFailure::none, c.file != "MOSSBELL.DAT");
    if (c.file == "MossBell.Cfg") {
      EXPECT_EQ(reading.configuration.status.kind, platform::ErrorKind::deviceError);
    }
    if (use == BoardUse::install) {
      EXPECT_EQ(currentBoardOf(reading).exclusionRead, c.file != "DONOT.INC");
    }
    // The refused file's reading: the list is judged, and read, by --check.
    const BoardFileReading& file = c.file == "MossBell.Cfg" ? reading.configurationFile
                                   : c.file == "DONOT.INC"  ? reading.exclusionFile
                                                            : reading.historyFile;
    platform::Status refused = file.status;
    if (c.file == "DONOT.INC" && use == BoardUse::check) {
      check::Findings findings("/board");
      refused = check::checkExclusionList(std::move(reading.exclusionList), reading.exclusionFile,
                                          findings);
    }
    if (c.file == "DONOT.INC" && use == BoardUse::preview) continue;
    EXPECT_FALSE(file.bytes);
    EXPECT_EQ(refused.kind, platform::ErrorKind::deviceError);
    EXPECT_EQ(refused.operation, c.operation);
  }
  EXPECT_EQ(files_.openFiles(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedReading,
                         ::testing::Values(RefusedCase{"ConfigurationRead", "read", "MossBell.Cfg"},
                                           RefusedCase{"ConfigurationClose", "close",
                                                       "MossBell.Cfg"},
                                           RefusedCase{"ListRead", "read", "DONOT.INC"},
                                           RefusedCase{"ListClose", "close", "DONOT.INC"},
                                           RefusedCase{"HistoryRead", "read", "MOSSBELL.DAT"},
                                           RefusedCase{"HistoryClose", "close", "MOSSBELL.DAT"}),
                         support::CaseName());

// The installer holds the list's names up to its limits, empty lines not
// counted; past either limit it holds none and says why it cannot write
// them back.
struct NamesCase {
  std::string name;
  std::string list;
  bool held;
  std::size_t names;  // the names the installer's values hold
  friend void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }
};

std::string namesOf(std::size_t count, std::size_t size, const std::string& between = "") {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += std::string(size, 'N') + "\r\n" + between;
  return list;
}

class HeldNames : public support::BoardCaseTest<NamesCase> {};

TEST_P(HeldNames, StayWithinTheInstallersLimits) {
  const NamesCase& c = GetParam();
  writeFile("DONOT.INC", c.list);
  CurrentBoard board = currentBoardOf(readBoard(files_, *inspection_, BoardUse::install));
  EXPECT_TRUE(board.exclusionPresent);
  EXPECT_EQ(board.exclusionRead, c.held);
  EXPECT_EQ(board.values.excluded.size(), c.names);
  if (c.held) {
    EXPECT_EQ(board.namesNotHeld, std::nullopt);
  } else {
    EXPECT_EQ(board.namesNotHeld,
              (Problem{Problem::Level::problem, "DONOT.INC",
                       "holds more names than the installer keeps (10000, or 1 MiB in all); give "
                       "the whole list with --force --exclude, or edit the file itself; nothing "
                       "was written"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HeldNames,
    ::testing::Values(
        NamesCase{"AsManyAsItHolds", namesOf(maxHeldNames, 1), true, maxHeldNames},
        NamesCase{"EmptyLinesNotCounted", namesOf(maxHeldNames, 1, "\r\n"), true, maxHeldNames},
        NamesCase{"OneNameTooMany", namesOf(maxHeldNames + 1, 1), false, 0},
        NamesCase{"AllTheBytesItHolds", namesOf(64, maxHeldNameBytes / 64), true, 64},
        NamesCase{"OneByteTooMany", namesOf(64, maxHeldNameBytes / 64) + "N\r\n", false, 0}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
