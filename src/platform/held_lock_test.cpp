#include "platform/held_lock.h"

#include <gtest/gtest.h>

#include "support/board_dir.h"

namespace mossbell::platform {
namespace {

// The board lock of this system's file system holds no data, and closing it
// lets the next holder in at once.
TEST(HeldLock, HoldsNoDataAndItsCloseReleasesIt) {
  support::BoardDir dir;
  std::unique_ptr<FileSystem> files = makeFileSystem();
  FileHandle lock;
  ASSERT_TRUE(files->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 1000, lock).ok());
  std::int64_t bytes = 7;
  EXPECT_EQ(lock->size(bytes).kind, ErrorKind::other);
  char buffer[4];
  std::size_t got = 9;
  EXPECT_EQ(lock->readAt(0, buffer, sizeof buffer, got).kind, ErrorKind::other);
  EXPECT_EQ(got, 0U);
  std::int64_t data = 9;
  EXPECT_EQ(lock->nextData(3, data).kind, ErrorKind::other);
  EXPECT_EQ(data, 3);
  std::size_t written = 9;
  EXPECT_EQ(lock->writeAt(0, "x", 1, written).kind, ErrorKind::other);
  EXPECT_EQ(written, 0U);
  EXPECT_EQ(lock->flushToDisk().kind, ErrorKind::other);
  FileHandle second;
  EXPECT_EQ(files->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 0, second).kind,
            ErrorKind::timedOut);
  ASSERT_TRUE(lock->close().ok());
  EXPECT_TRUE(files->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 0, second).ok());
  EXPECT_EQ(support::readFile("MOSSBELL.LCK"), "");
}

}  // namespace
}  // namespace mossbell::platform
