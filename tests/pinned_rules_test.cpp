// Rules of the POSIX file system as a whole run meets them: a configured
// path that ends in "/" names a directory, never the file before the
// slash; the history a run replaces keeps every permission bit of the old
// one, setgid and sticky too (as root, who may set them on any file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/program.h"

namespace mossbell {
namespace {

using support::fileExists;
using support::readFile;

// The usual board, with the stand-ins, in a fresh directory.
class PinnedBoard : public support::StandInBoard, public ::testing::Test {
 protected:
  PinnedBoard() { support::writeBoard({.history = support::oldHistory()}); }

  support::ProgramResult runMossbell() {
    support::ProgramResult result = support::run(mossbell(), std::chrono::seconds(20));
    EXPECT_FALSE(result.timedOut);
    return result;
  }
};

// "USER.BBS/" is a directory USER.BBS, which the caller record is not: the
// stage fails as for a missing directory, and the record, the history and
// the bulletin are as they were.
TEST_F(PinnedBoard, RecordPathEndingInASlashIsNotTheFile) {
  std::string record = readFile("USER.BBS");
  support::writeFile("MossBell.Cfg", support::configuration("My Board", "USER.BBS/", "LAST"));
  support::ProgramResult result = runMossbell();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, support::bannerLine + support::callerLines);
  EXPECT_EQ(readFile("USER.BBS"), record);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), support::oldHistory());
  EXPECT_FALSE(fileExists("LAST.ans"));
}

class HistoryMode : public PinnedBoard, public ::testing::WithParamInterface<mode_t> {};

TEST_P(HistoryMode, IsKeptWholeByARunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give any file the setgid bit";
  ASSERT_EQ(::chmod("MOSSBELL.DAT", GetParam()), 0);
  support::ProgramResult result = runMossbell();
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.out.ends_with(support::doneLine)) << result.out;
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
  struct stat info {};
  ASSERT_EQ(::stat("MOSSBELL.DAT", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, GetParam()) << std::oct << info.st_mode;
}

INSTANTIATE_TEST_SUITE_P(SpecialBits, HistoryMode, ::testing::Values(02660, 01660),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Mode0%o", info.param);
                           return std::string(name);
                         });

}  // namespace
}  // namespace mossbell
