// The history on a POSIX system: what a replacement keeps of the file it
// replaces (its permission bits) and a history reached through a symbolic
// link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "history/caller_history.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell {
namespace {

using support::fileExists;
using support::readFile;

// A freshly installed history in a fresh board directory.
class HistoryUpdateOnPosix : public support::BoardTest {
 protected:
  HistoryUpdateOnPosix() { support::writeFile("MOSSBELL.DAT", support::emptyHistory()); }

  LateClose late_;
};

TEST_F(HistoryUpdateOnPosix, KeepsPermissionsAndReplacesALinkTarget) {
  ASSERT_EQ(::mkdir("data", 0755), 0);
  ASSERT_EQ(::rename("MOSSBELL.DAT", "data/history.dat"), 0);
  ASSERT_EQ(::chmod("data/history.dat", 0640), 0);
  ASSERT_EQ(::symlink("data/history.dat", "MOSSBELL.DAT"), 0);
  updateCallerHistory(files_, {"A", "Hometown  ", "12:00"}, late_);
  struct stat info {};
  ASSERT_EQ(::lstat("MOSSBELL.DAT", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat("data/history.dat", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile("data/history.dat").substr(0, 3), "A\r\n");
  EXPECT_FALSE(fileExists("data/MOSSBELL.NEW"));
}

}  // namespace
}  // namespace mossbell
