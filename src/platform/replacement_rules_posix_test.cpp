// The POSIX file system's replacement of a file (the history's): the file
// it replaces must still have its name when the new one is renamed over
// it, the new file must still be its own then and after, the new file is
// private until it takes the old one's bits (all of them: setgid and sticky
// too), and its bytes are written whole when the system takes them a part
// at a time.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/traced_child.h"

namespace mossbell::platform {
namespace {

using support::fileExists;
using support::readFile;
using support::writeFile;

const std::string history = "MOSSBELL.DAT";
const std::string temporary = "MOSSBELL.NEW";
const std::string oldBytes = "old history\r\n";
const std::string newBytes = "new history\r\n";

// How one replacement of the history went.
enum Outcome : int {
  committed,      // commit() answered success
  commitRefused,  // commit() answered accessDenied
  commitFailed,   // commit() answered another failure
  failedBeforeCommit,
};

// Replaces the history with `bytes`: opened, the new file created, written,
// closed and committed; `between` runs after the new file is closed and
// before the commit.
Outcome replaceHistory(
    const std::string& bytes, const std::function<void()>& between = [] {}) {
  std::unique_ptr<FileSystem> files = makeFileSystem();
  std::unique_ptr<Replacement> replacement;
  if (!files->openForReplace(history, temporary, replacement).ok()) return failedBeforeCommit;
  FileHandle file;
  std::size_t written = 0;
  if (!replacement->createNew(file).ok() ||
      !file->writeAt(0, bytes.data(), bytes.size(), written).ok() || !file->close().ok()) {
    return failedBeforeCommit;
  }
  between();
  Status status = replacement->commit();
  if (status.ok()) return committed;
  return status.kind == ErrorKind::accessDenied ? commitRefused : commitFailed;
}

// Another file renamed over one of the replacement's names before its
// commit: the commit refuses, and the other file stays where it was put.
struct TakenName {
  std::string name;
  std::string taken;         // the name another file is renamed over
  std::string historyAfter;  // what the history holds after the commit refused
  friend void PrintTo(const TakenName& c, std::ostream* out) { *out << c.name; }
};

class NameTakenBeforeCommit : public support::BoardCaseTest<TakenName> {};

TEST_P(NameTakenBeforeCommit, IsNeverReplacedByTheCommit) {
  const TakenName& c = GetParam();
  writeFile(history, oldBytes);
  Outcome outcome = replaceHistory(newBytes, [&] {
    writeFile("OTHER", "another file\r\n");
    ASSERT_EQ(::rename("OTHER", c.taken.c_str()), 0);
  });
  EXPECT_EQ(outcome, commitRefused);
  EXPECT_EQ(readFile(history), c.historyAfter);
  // The other file, not the replacement's, is left where it was put.
  EXPECT_EQ(readFile(c.taken), "another file\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Replacement, NameTakenBeforeCommit,
    ::testing::Values(TakenName{"TheHistorysName", history, "another file\r\n"},
                      // Renamed into place, it would be the history the run reports.
                      TakenName{"TheNewFilesName", temporary, oldBytes}),
    support::CaseName());

// Another file renamed over the history's name at once after the new file
// was renamed there (the child stopped at the first system call after
// that): the replacement did not leave its file, so the commit refuses.
TEST(ReplacementCommit, RefusesWhenTheNameIsTakenRightAfterTheRename) {
  support::BoardDir board;
  writeFile(history, oldBytes);
  writeFile("OTHER", "another file\r\n");
  bool newFileSeen = false;
  bool swapped = false;
  support::TracedEnd end = support::runTraced([] { return replaceHistory(newBytes); },
                                              [&](const support::SyscallStop&) {
                                                struct stat info {};
                                                bool present =
                                                    ::lstat(temporary.c_str(), &info) == 0;
                                                newFileSeen = newFileSeen || present;
                                                if (newFileSeen && !present && !swapped) {
                                                  swapped = ::rename("OTHER", history.c_str()) == 0;
                                                }
                                              });
  if (!end.status) GTEST_SKIP() << end.why;
  ASSERT_TRUE(swapped) << "the new file never left its name";
  EXPECT_EQ(*end.status, commitRefused);
  EXPECT_EQ(readFile(history), "another file\r\n");
}

// The modes the new file had at each system call of a replacement of a
// history of `mode`, made under a mask that takes nothing away.
std::set<mode_t> modesOfTheNewFile(mode_t mode, std::optional<int>& outcome, std::string& why) {
  writeFile(history, oldBytes);
  EXPECT_EQ(::chmod(history.c_str(), mode), 0);
  std::set<mode_t> modes;
  support::TracedEnd end = support::runTraced(
      [] {
        ::umask(0);
        return replaceHistory(newBytes);
      },
      [&](const support::SyscallStop&) {
        struct stat info {};
        if (::lstat(temporary.c_str(), &info) == 0) modes.insert(info.st_mode & 07777);
      });
  outcome = end.status;
  why = end.why;
  return modes;
}

class NewFileMode : public support::BoardCaseTest<mode_t> {};

// Until the new file has the old one's bits it is private (0600 at most),
// whatever the mask: it never shows its bytes to accounts the old file
// kept out.
TEST_P(NewFileMode, IsPrivateUntilItTakesTheOldFilesBits) {
  mode_t old = GetParam();
  std::optional<int> outcome;
  std::string why;
  std::set<mode_t> modes = modesOfTheNewFile(old, outcome, why);
  if (!outcome) GTEST_SKIP() << why;
  EXPECT_EQ(*outcome, committed);
  ASSERT_FALSE(modes.empty()) << "the new file was never seen";
  for (mode_t mode : modes) {
    EXPECT_TRUE(mode == old || (mode & ~mode_t{0600}) == 0) << std::oct << "mode 0" << mode;
  }
  struct stat info {};
  ASSERT_EQ(::stat(history.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, old) << std::oct << info.st_mode;
  EXPECT_EQ(readFile(history), newBytes);
}

INSTANTIATE_TEST_SUITE_P(Replacement, NewFileMode, ::testing::Values(0600, 0640, 0664),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Mode0%o", info.param);
                           return std::string(name);
                         });

class KeptBits : public support::BoardCaseTest<mode_t> {};

// The setgid and sticky bits are the old file's too, and are kept (only
// root may give a file the setgid bit of a group it is not in).
TEST_P(KeptBits, SetgidAndStickyBitsAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give any file the setgid bit";
  mode_t old = GetParam();
  writeFile(history, oldBytes);
  ASSERT_EQ(::chmod(history.c_str(), old), 0);
  EXPECT_EQ(replaceHistory(newBytes), committed);
  struct stat info {};
  ASSERT_EQ(::stat(history.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, old) << std::oct << info.st_mode;
  EXPECT_EQ(readFile(history), newBytes);
}

INSTANTIATE_TEST_SUITE_P(Replacement, KeptBits, ::testing::Values(02660, 01660, 03640),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Mode0%o", info.param);
                           return std::string(name);
                         });

// The new file under a file size limit of 100 bytes, raised once the system
// has taken the first 100 bytes of a write of 150: the write goes on from
// byte 100, and the history holds the 150 bytes in order.
TEST(ReplacementWrite, GoesOnWhereAShortWriteEnded) {
  support::BoardDir board;
  writeFile(history, oldBytes);
  std::string bytes;
  for (int i = 0; i < 150; ++i) bytes.push_back(static_cast<char>('!' + i % 90));
  bool raised = false;
  support::TracedEnd end = support::runTraced(
      [&] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
        limit.rlim_cur = 100;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 101;
        return static_cast<int>(replaceHistory(bytes));
      },
      [&](const support::SyscallStop& stop) {
        struct stat info {};
        if (raised || stop.entry || ::lstat(temporary.c_str(), &info) != 0 || info.st_size < 100) {
          return;
        }
        rlimit limit{};
        raised = ::prlimit(stop.child, RLIMIT_FSIZE, nullptr, &limit) == 0;
        limit.rlim_cur = limit.rlim_max;
        raised = raised && ::prlimit(stop.child, RLIMIT_FSIZE, &limit, nullptr) == 0;
      });
  if (!end.status) GTEST_SKIP() << end.why;
  ASSERT_TRUE(raised) << "the write was never cut short at 100 bytes";
  EXPECT_EQ(*end.status, committed);
  EXPECT_EQ(readFile(history), bytes);
}

}  // namespace
}  // namespace mossbell::platform
