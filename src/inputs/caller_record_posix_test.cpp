// The caller record on a read-only file system (a board that reads it from
// a share mounted read-only): the system refuses to open it for writing,
// which is a read-only file to the reader, so it is read as it is. As root
// only (support/read_only_mount.h).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "core/stage_failure.h"
#include "inputs/caller_record.h"
#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/read_only_mount.h"

namespace mossbell {
namespace {

TEST(CallerRecordOnPosix, IsReadFromAReadOnlyFileSystem) {
  support::BoardDir board;
  ASSERT_EQ(::mkdir("ro", 0755), 0);
  support::writeFile("ro/USER.BBS", support::callerRecord("JOHN DOE"));
  std::string why;
  std::optional<int> read = support::inReadOnlyMount(
      board.path() + "/ro",
      [] {
        std::unique_ptr<platform::FileSystem> files = platform::makeFileSystem();
        try {
          return readCallerRecord(*files, "ro/USER.BBS").name == "JOHN DOE" ? 0 : 1;
        } catch (const StageFailure&) {
          return 2;
        }
      },
      why);
  if (!read) GTEST_SKIP() << why;
  EXPECT_EQ(*read, 0) << (*read == 2 ? "the stage failed" : "another name was read");
}

}  // namespace
}  // namespace mossbell
