// The POSIX file system's new files before any model (the installer's, a
// fresh board's first run): in a directory whose group may write it, setgid
// or not, a new file takes that group, where the account creating it is a
// member, and group read and write, so every account of the group can use
// it at once; elsewhere it keeps the account's own group and the umask's
// bits. Made by an account of the test's own (user and group numbers that
// differ) with a second group, as root only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/made_account.h"

namespace mossbell::platform {
namespace {

// A directory of the board: its owner and group (the account, its own
// group, its second group, or root), and its mode.
enum class Who { root, account, ownGroup, secondGroup };

struct ShareCase {
  std::string name;  // the directory's
  Who owner = Who::root;
  Who group = Who::secondGroup;
  mode_t mode = 0770;
  Who fileGroup = Who::secondGroup;  // the group every new file there ends with
  bool groupWrites = true;           // whether new files get group read and write
  friend void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }
};

// One way a new file is made, and the bits it gets from the umask 022.
struct Maker {
  std::string name;
  Status (*make)(FileSystem& files, const std::string& path);
  mode_t umaskBits = 0644;
};

const Maker makers[] = {
    {"EMPTY", [](FileSystem& f, const std::string& p) { return f.createEmpty(p); }},
    {"TRUNCATED",
     [](FileSystem& f, const std::string& p) {
       FileHandle file;
       return f.openTruncated(p, file);
     }},
    {"READWRITE",
     [](FileSystem& f, const std::string& p) {
       FileHandle file;
       return f.openOrCreateReadWrite(p, file);
     }},
    {"CREATED",
     [](FileSystem& f, const std::string& p) {
       std::unique_ptr<Replacement> replacement;
       Status status = f.openForCreate(p, "CREATED.NEW", replacement);
       FileHandle file;
       if (status.ok()) status = replacement->createNew(file);
       if (status.ok()) status = file->close();
       return status.ok() ? replacement->commit() : status;
     }},
    // A new lock file is made without any bit for others.
    {"LOCK",
     [](FileSystem& f, const std::string& p) {
       FileHandle lock;
       Status status = f.lockExclusive(p, "", 1000, lock);
       return status.ok() ? lock->close() : status;
     },
     0640},
};

// The directories, one of each kind, all in one board: the account is made
// once (making one takes useradd a good part of a second).
const ShareCase shareCases[] = {
    // The group's own directory, without the setgid bit: the file is given
    // the group all the same.
    {"GroupMayWrite", Who::root, Who::secondGroup, 0770, Who::secondGroup, true},
    {"GroupMayWriteAndSetgid", Who::root, Who::secondGroup, 02770, Who::secondGroup, true},
    {"GroupMayNotWrite", Who::account, Who::secondGroup, 0755, Who::ownGroup, false},
    // A group the account is not in cannot be given: the file keeps the
    // account's own, with no bits for a group that is not the directory's.
    {"GroupTheAccountIsNotIn", Who::account, Who::root, 0775, Who::ownGroup, false},
};

class NewFileGroup : public support::BoardTest {
 protected:
  support::MadeAccount account_{"shr", true};

  std::int64_t number(Who who) const {
    switch (who) {
      case Who::root:
        return 0;
      case Who::account:
        return account_.account();
      case Who::ownGroup:
        return account_.ownGroup();
      case Who::secondGroup:
        return account_.secondGroup();
    }
    return -1;
  }
};

TEST_F(NewFileGroup, IsTheDirectorysWhereItsGroupMayWrite) {
  if (!account_.why().empty()) GTEST_SKIP() << account_.why();
  ASSERT_EQ(::chmod(".", 0711), 0);  // the account may pass through the board
  for (const ShareCase& c : shareCases) {
    ASSERT_EQ(::mkdir(c.name.c_str(), 0700), 0);
    ASSERT_EQ(::chown(c.name.c_str(), static_cast<uid_t>(number(c.owner)),
                      static_cast<gid_t>(number(c.group))),
              0);
    ASSERT_EQ(::chmod(c.name.c_str(), c.mode), 0);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::umask(022);
    std::unique_ptr<Accounts> accounts = makeAccounts();
    if (!accounts->becomeAccount(account_.account()).ok()) ::_exit(100);
    std::unique_ptr<FileSystem> files = makeFileSystem();
    bool failed = false;
    for (const ShareCase& c : shareCases) {
      for (const Maker& maker : makers) {
        failed = !maker.make(*files, c.name + "/" + maker.name).ok() || failed;
      }
    }
    ::_exit(failed ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 100) << "the account could not be taken";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a new file could not be made";
  for (const ShareCase& c : shareCases) {
    for (const Maker& maker : makers) {
      std::string path = c.name + "/" + maker.name;
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
      EXPECT_EQ(info.st_uid, account_.account()) << path;
      EXPECT_EQ(info.st_gid, number(c.fileGroup)) << path;
      mode_t expected = maker.umaskBits | (c.groupWrites ? mode_t{0060} : mode_t{0});
      EXPECT_EQ(info.st_mode & 07777, expected) << path << std::oct << ": 0" << info.st_mode;
    }
  }
}

}  // namespace
}  // namespace mossbell::platform
