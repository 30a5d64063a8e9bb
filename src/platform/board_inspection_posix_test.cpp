// The POSIX board inspection's answers about accounts: root may read and
// write whatever the permission bits say (only a file that cannot be looked
// at is refused to it), and a group's accounts include those whose own
// group it is.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/platform.h"
#include "support/board_dir.h"

namespace mossbell::platform {
namespace {

constexpr std::int64_t root = 0;
constexpr std::int64_t otherAccount = 65534;

TEST(BoardInspectionOnPosix, RootMayUseAFileWhateverItsBits) {
  support::BoardDir board;
  support::writeFile("CLOSED", "");
  ASSERT_EQ(::chmod("CLOSED", 0000), 0);
  ASSERT_EQ(::mkdir("closed", 0000), 0);
  std::unique_ptr<BoardInspection> inspection = makeBoardInspection();
  for (const char* path : {"CLOSED", "closed"}) {
    EXPECT_TRUE(inspection->accountMay(path, root, false)) << path;
    EXPECT_TRUE(inspection->accountMay(path, root, true)) << path;
    // Another account's opens are judged by the bits.
    EXPECT_FALSE(inspection->accountMay(path, otherAccount, false)) << path;
    EXPECT_FALSE(inspection->accountMay(path, otherAccount, true)) << path;
  }
  EXPECT_FALSE(inspection->accountMay("MISSING", root, false));
  ASSERT_EQ(::chmod("closed", 0700), 0);
}

TEST(BoardInspectionOnPosix, GroupMembersIncludeThoseOfItsOwnGroup) {
  passwd* entry = ::getpwuid(::geteuid());
  if (entry == nullptr) GTEST_SKIP() << "this account has no entry in the account database";
  std::unique_ptr<BoardInspection> inspection = makeBoardInspection();
  std::optional<std::vector<std::int64_t>> members = inspection->groupMembers(entry->pw_gid);
  ASSERT_TRUE(members.has_value());
  EXPECT_NE(std::find(members->begin(), members->end(), static_cast<std::int64_t>(entry->pw_uid)),
            members->end());
  std::sort(members->begin(), members->end());
  EXPECT_EQ(std::adjacent_find(members->begin(), members->end()), members->end());  // each once
}

}  // namespace
}  // namespace mossbell::platform
