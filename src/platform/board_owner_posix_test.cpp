// The POSIX file system's board owner: a second name of a file is opened
// when the file is the current directory's owner's, and the owner is the
// current directory's at each open, also after the directory changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/platform.h"
#include "support/board_dir.h"

namespace mossbell::platform {
namespace {

constexpr uid_t otherAccount = 65534;

// "other/FILE" and "other/SECOND", two names of one file of account 65534's,
// in a directory of its own that nobody else may write.
void plantSecondName() {
  ASSERT_EQ(::mkdir("other", 0755), 0);
  support::writeFile("other/FILE", "bytes\n");
  ASSERT_EQ(::link("other/FILE", "other/SECOND"), 0);
  ASSERT_EQ(::chown("other/FILE", otherAccount, otherAccount), 0);
  ASSERT_EQ(::chown("other", otherAccount, otherAccount), 0);
}

TEST(BoardOwner, IsTheCurrentDirectorysOwnerAfterTheDirectoryChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another account";
  support::BoardDir board;
  plantSecondName();
  std::unique_ptr<FileSystem> files = makeFileSystem();
  FileHandle file;
  // From root's own directory the file of 65534's is someone else's.
  EXPECT_EQ(files->openExisting("other/FILE", OpenMode::readOnly, file).kind,
            ErrorKind::linkRefused);
  ASSERT_TRUE(changeDirectory("other"));
  EXPECT_TRUE(files->openExisting("FILE", OpenMode::readOnly, file).ok());
  EXPECT_FALSE(changeDirectory("MISSING"));
}

}  // namespace
}  // namespace mossbell::platform
