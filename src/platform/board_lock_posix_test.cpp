// The POSIX board lock: a write lock on the lock file that only an account
// that may write it can take, taken again when the name no longer names the
// locked file, and a write lock on the guarded data file, so that a holder
// whose lock file lost its name still keeps the next one out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "support/board_dir.h"

namespace mossbell::platform {
namespace {

using support::writeFile;

constexpr uid_t otherAccount = 65534;

// An open-file lock of this test's own on `name`, as another run or an
// outsider would hold it: a write lock (the file opened for reading and
// writing) or a read lock (opened for reading).
class OwnLock {
 public:
  OwnLock(const std::string& name, bool write) {
    fd_ = ::open(name.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    struct flock range {};
    range.l_type = write ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &range) == 0;
  }
  ~OwnLock() { release(); }
  OwnLock(const OwnLock&) = delete;
  OwnLock& operator=(const OwnLock&) = delete;
  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// How many descriptors of this process name `path` (as /proc shows them).
int openedAs(const std::string& path) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
  }
  return count;
}

class BoardLockOnPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("MOSSBELL.LCK", "");
    writeFile("MOSSBELL.DAT", "history\r\n");
  }
  Status lock(int timeoutMs, FileHandle& held) {
    return files_->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", timeoutMs, held);
  }

  support::BoardDir dir_;
  std::unique_ptr<FileSystem> files_ = makeFileSystem();
};

// The lock is a write lock: a read lock held elsewhere (all that an account
// that may only read the file could take) is not shared with it, and two
// holders never hold it at once.
TEST_F(BoardLockOnPosix, IsAWriteLock) {
  OwnLock reader("MOSSBELL.LCK", false);
  ASSERT_TRUE(reader.held());
  FileHandle held;
  EXPECT_EQ(lock(50, held).kind, ErrorKind::timedOut);
  reader.release();
  ASSERT_TRUE(lock(50, held).ok());
  OwnLock other("MOSSBELL.LCK", false);
  EXPECT_FALSE(other.held());
}

// A lock file replaced while a run waited for the old one: once the old
// one is let go, the waiting run takes the file the name now names, which
// a second holder has, and does not go on with the old one.
TEST_F(BoardLockOnPosix, IsTakenAgainWhenTheLockFileWasReplaced) {
  auto old = std::make_unique<OwnLock>("MOSSBELL.LCK", true);
  ASSERT_TRUE(old->held());
  Status waited;
  std::thread waiter([&] {
    FileHandle held;
    waited = lock(600, held);
  });
  std::string path = std::filesystem::absolute("MOSSBELL.LCK").string();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (openedAs(path) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();  // until the waiter has the old file open
  }
  writeFile("LCK.new", "");
  ASSERT_EQ(::rename("LCK.new", "MOSSBELL.LCK"), 0);
  OwnLock second("MOSSBELL.LCK", true);
  ASSERT_TRUE(second.held());
  old.reset();
  waiter.join();
  EXPECT_EQ(waited.kind, ErrorKind::timedOut);
}

// A holder whose lock file lost its name (deleted by an account that may
// write the board) still holds the data file: the next lock, on a new lock
// file, waits for it.
TEST_F(BoardLockOnPosix, GuardsTheDataFileWhenTheLockFileIsDeleted) {
  FileHandle first;
  ASSERT_TRUE(lock(1000, first).ok());
  ASSERT_EQ(::unlink("MOSSBELL.LCK"), 0);
  FileHandle second;
  EXPECT_EQ(lock(50, second).kind, ErrorKind::timedOut);
  ASSERT_TRUE(first->close().ok());
  EXPECT_TRUE(lock(50, second).ok());
}

// A read lock on the data file, which any account that may read the history
// can take, never holds the lock: the lock file alone keeps runs apart then.
TEST_F(BoardLockOnPosix, AReadLockOnTheDataFileHoldsNobody) {
  OwnLock reader("MOSSBELL.DAT", false);
  ASSERT_TRUE(reader.held());
  FileHandle held;
  EXPECT_TRUE(lock(50, held).ok());
  FileHandle second;
  EXPECT_EQ(lock(50, second).kind, ErrorKind::timedOut);
}

// A lock file of this account's that others may open loses their
// permission; a new one never has it.
TEST_F(BoardLockOnPosix, OwnLockFileIsClosedToOthers) {
  ASSERT_EQ(::chmod("MOSSBELL.LCK", 0646), 0);
  FileHandle held;
  ASSERT_TRUE(lock(50, held).ok());
  struct stat info {};
  ASSERT_EQ(::stat("MOSSBELL.LCK", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640U);
}

// A lock file with a second name that is another account's is refused, as
// any hard link of a file that is not the board's.
TEST_F(BoardLockOnPosix, HardLinkOfAnotherAccountsFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another account";
  ASSERT_EQ(::unlink("MOSSBELL.LCK"), 0);
  writeFile("theirs", "");
  ASSERT_EQ(::chown("theirs", otherAccount, otherAccount + 1), 0);
  ASSERT_EQ(::link("theirs", "MOSSBELL.LCK"), 0);
  FileHandle held;
  EXPECT_EQ(lock(50, held).kind, ErrorKind::linkRefused);
}

}  // namespace
}  // namespace mossbell::platform
