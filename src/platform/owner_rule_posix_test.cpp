// The owner rule as the POSIX opener applies it to what an open returned,
// in a node board without the setgid bit, where a file of an account of the
// directory's group keeps that account's own group: the account database
// says who belongs to the group.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/owner_rule.h"
#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/made_account.h"

namespace mossbell::platform {
namespace {

constexpr uid_t boardOwner = 65534;
constexpr uid_t stranger = 65533;

// Whether a file of `owner` and `group` in a 0770 directory of the board's
// owner and `directoryGroup` opens for reading.
ErrorKind openedAs(uid_t owner, gid_t group, gid_t directoryGroup) {
  support::writeFile("nodes/MOSSBELL.DAT", "history\r\n");
  EXPECT_EQ(::chown("nodes/MOSSBELL.DAT", owner, group), 0);
  EXPECT_EQ(::chown("nodes", boardOwner, directoryGroup), 0);
  EXPECT_EQ(::chmod("nodes", 0770), 0);
  FileHandle file;
  return makeFileSystem()->openExisting("nodes/MOSSBELL.DAT", OpenMode::readOnly, file).kind;
}

TEST(OwnerRuleOnPosix, NodeBoardTakesTheFilesOfItsGroupsMembersByTheAccountDatabase) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  support::MadeAccount member("orm", true);
  if (!member.why().empty()) GTEST_SKIP() << member.why();
  support::BoardDir dir;
  ASSERT_EQ(::mkdir("nodes", 0700), 0);
  gid_t nodes = member.secondGroup();
  // A member (by its second group), its file in its own group: used.
  EXPECT_EQ(openedAs(member.account(), member.ownGroup(), nodes), ErrorKind::none);
  // An account that is no member, its file in its own group: refused.
  EXPECT_EQ(openedAs(stranger, stranger, nodes), ErrorKind::linkRefused);
  // The same file once it carries the directory's group: used.
  EXPECT_EQ(openedAs(stranger, nodes, nodes), ErrorKind::none);
}

}  // namespace
}  // namespace mossbell::platform
