// The history on a POSIX system: what a replacement keeps of the file it
// replaces (its permission bits), a history reached through a symbolic
// link, and a read-only history refused to its own owner.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/stage_failure.h"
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

// A read-only history is refused by the write check before anything is
// written, even to the account that owns it. Root may write any file, so as
// root the board and its history are given to another account and the run
// is made as that account; otherwise as this one. The run is made in a
// child process, which ends with 0 when the history was refused, 1 when it
// was replaced and 2 when the account could not be taken.
TEST_F(HistoryUpdateOnPosix, ReadOnlyHistoryIsRefusedToItsOwnOwner) {
  constexpr uid_t otherAccount = 65534;
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(".", otherAccount, otherAccount), 0);
    ASSERT_EQ(::chown("MOSSBELL.DAT", otherAccount, otherAccount), 0);
  }
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0444), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgroups(0, nullptr) != 0 ||
                 ::setresgid(otherAccount, otherAccount, otherAccount) != 0 ||
                 ::setresuid(otherAccount, otherAccount, otherAccount) != 0)) {
      ::_exit(2);
    }
    try {
      updateCallerHistory(files_, {"A", "Hometown  ", "12:00"}, late_);
    } catch (const StageFailure&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << (root ? "as account 65534" : "as this account");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), support::emptyHistory());
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

}  // namespace
}  // namespace mossbell
