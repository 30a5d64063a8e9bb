// The POSIX file system's rules for the links and slashes of a path: how
// many symbolic links one path may pass through (the kernel's 40, counted
// over the whole path), a path ending in "/" that names a file, a link
// whose text is long, and a link whose target is swapped between being
// judged and being opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/made_account.h"
#include "support/traced_child.h"

namespace mossbell::platform {
namespace {

using support::readFile;
using support::writeFile;

const std::string fileBytes = "bytes\n";

// The whole of an open file, read from its start.
std::string contentsOf(File& file) {
  std::string bytes;
  char buffer[512];
  for (std::size_t got = 0;; bytes.append(buffer, got)) {
    if (!file.readAt(static_cast<std::int64_t>(bytes.size()), buffer, sizeof buffer, got).ok() ||
        got == 0) {
      return bytes;
    }
  }
}

// Makes `count` symbolic links `prefix`1 to `prefix`COUNT in the directory
// `where` ("" for the current one), each leading to the next and the last to
// `end`.
void chainOfLinks(const std::string& where, const std::string& prefix, int count,
                  const std::string& end) {
  std::string at = where.empty() ? "" : where + "/";
  for (int i = 1; i <= count; ++i) {
    std::string text = i == count ? end : prefix + std::to_string(i + 1);
    ASSERT_EQ(::symlink(text.c_str(), (at + prefix + std::to_string(i)).c_str()), 0);
  }
}

// A path whose directory part passes `directoryLinks` links and whose last
// part `lastLinks` more, all of the running account's, to target/FILE.
struct HopCase {
  std::string name;
  int directoryLinks = 0;
  int lastLinks = 0;
  bool followed = false;
  friend void PrintTo(const HopCase& c, std::ostream* out) { *out << c.name; }
};

class LinkHops : public support::BoardCaseTest<HopCase> {};

TEST_P(LinkHops, FortyLinksAreFollowedAndTheFortyFirstIsRefused) {
  const HopCase& c = GetParam();
  ASSERT_EQ(::mkdir("target", 0755), 0);
  writeFile("target/FILE", fileBytes);
  std::string directory = "target";
  if (c.directoryLinks > 0) {
    chainOfLinks("", "D", c.directoryLinks, "target");
    directory = "D1";
  }
  std::string last = "FILE";
  if (c.lastLinks > 0) {
    chainOfLinks("target", "L", c.lastLinks, "FILE");
    last = "L1";
  }
  std::unique_ptr<FileSystem> files = makeFileSystem();
  FileHandle file;
  Status opened = files->openExisting(directory + "/" + last, OpenMode::readOnly, file);
  if (c.followed) {
    ASSERT_TRUE(opened.ok()) << opened.operation << ": " << opened.errorText;
    EXPECT_EQ(contentsOf(*file), fileBytes);
  } else {
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(file, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(HopLimit, LinkHops,
                         ::testing::Values(HopCase{"FortyInTheDirectoryPart", 40, 0, true},
                                           HopCase{"FortyOneInTheDirectoryPart", 41, 0, false},
                                           HopCase{"FortyInTheLastPart", 0, 40, true},
                                           HopCase{"FortyOneInTheLastPart", 0, 41, false},
                                           // One count for the whole path, not one per part.
                                           HopCase{"FortySplitOverBothParts", 20, 20, true},
                                           HopCase{"FortyOneSplitOverBothParts", 20, 21, false}),
                         support::CaseName());

// An operation of the file system on one path.
struct PathOperation {
  std::string name;
  Status (*run)(FileSystem& files, const std::string& path);
  friend void PrintTo(const PathOperation& c, std::ostream* out) { *out << c.name; }
};

Status openWith(FileSystem& files, const std::string& path, OpenMode mode) {
  FileHandle file;
  return files.openExisting(path, mode, file);
}

const PathOperation slashOperations[] = {
    {"OpenForReading",
     [](FileSystem& f, const std::string& p) { return openWith(f, p, OpenMode::readOnly); }},
    {"OpenForReadingAndWriting",
     [](FileSystem& f, const std::string& p) { return openWith(f, p, OpenMode::readWrite); }},
    {"OpenForWriting",
     [](FileSystem& f, const std::string& p) { return openWith(f, p, OpenMode::writeOnly); }},
    {"OpenTruncated",
     [](FileSystem& f, const std::string& p) {
       FileHandle file;
       return f.openTruncated(p, file);
     }},
    {"OpenOrCreate",
     [](FileSystem& f, const std::string& p) {
       FileHandle file;
       return f.openOrCreateReadWrite(p, file);
     }},
    {"CreateEmpty", [](FileSystem& f, const std::string& p) { return f.createEmpty(p); }},
    {"OpenForReplace",
     [](FileSystem& f, const std::string& p) {
       std::unique_ptr<Replacement> replacement;
       return f.openForReplace(p, "NEW", replacement);
     }},
    {"ModelNewFilesOn", [](FileSystem& f, const std::string& p) { return f.modelNewFilesOn(p); }},
    {"Lock",
     [](FileSystem& f, const std::string& p) {
       FileHandle lock;
       return f.lockExclusive(p, "", 100, lock);
     }},
};

class TrailingSlash : public support::BoardCaseTest<PathOperation> {};

// "FILE/" names a directory FILE, which a regular file is not: the kernel
// answers ENOTDIR (a directory on the path missing), and so does every
// operation here, the file itself untouched; so does a link to the file.
TEST_P(TrailingSlash, NeverReachesTheFileBeforeTheSlash) {
  writeFile("FILE", fileBytes);
  ASSERT_EQ(::symlink("FILE", "LINK"), 0);
  std::unique_ptr<FileSystem> files = makeFileSystem();
  for (const char* path : {"FILE/", "LINK/", "./FILE/"}) {
    Status status = GetParam().run(*files, path);
    EXPECT_EQ(status.kind, ErrorKind::notFound) << path << ": " << status.errorText;
  }
  EXPECT_EQ(readFile("FILE"), fileBytes);
  EXPECT_FALSE(support::fileExists("NEW"));
}

INSTANTIATE_TEST_SUITE_P(SlashedPath, TrailingSlash, ::testing::ValuesIn(slashOperations),
                         support::CaseName());

// A link whose text is `length` bytes long, in the last part or in the
// directory part of the path opened.
struct LongTextCase {
  std::string name;
  std::size_t length = 0;
  bool inDirectoryPart = false;
  friend void PrintTo(const LongTextCase& c, std::ostream* out) { *out << c.name; }
};

// "./" as often as it takes (and one "/" more for an odd length) before
// `path`, to make a text of exactly `length` bytes that names `path`.
std::string paddedTo(std::size_t length, const std::string& path) {
  std::string text;
  while (text.size() + 2 + path.size() <= length) text += "./";
  if (text.size() + path.size() < length) text += "/";
  return text + path;
}

class LongLinkText : public support::BoardCaseTest<LongTextCase> {};

TEST_P(LongLinkText, IsFollowedWhole) {
  const LongTextCase& c = GetParam();
  ASSERT_EQ(::mkdir("target", 0755), 0);
  writeFile("target/FILE", fileBytes);
  std::string text = paddedTo(c.length, c.inDirectoryPart ? "target" : "target/FILE");
  ASSERT_EQ(text.size(), c.length);
  ASSERT_EQ(::symlink(text.c_str(), "LINK"), 0) << "the system takes no link this long";
  std::unique_ptr<FileSystem> files = makeFileSystem();
  FileHandle file;
  Status opened =
      files->openExisting(c.inDirectoryPart ? "LINK/FILE" : "LINK", OpenMode::readOnly, file);
  ASSERT_TRUE(opened.ok()) << opened.operation << ": " << opened.errorText;
  EXPECT_EQ(contentsOf(*file), fileBytes);
}

// 100 bytes is past any short buffer; 4095 bytes is the longest text a link
// can have (PATH_MAX less its ending zero).
INSTANTIATE_TEST_SUITE_P(
    LinkTextLengths, LongLinkText,
    ::testing::Values(LongTextCase{"HundredBytesInTheLastPart", 100, false},
                      LongTextCase{"HundredBytesInTheDirectoryPart", 100, true},
                      LongTextCase{"LongestInTheLastPart", PATH_MAX - 1, false},
                      LongTextCase{"LongestInTheDirectoryPart", PATH_MAX - 1, true}),
    support::CaseName());

// What the open of the swapped link gave.
enum SwapOutcome : int { ownFileOpened, refused, failedOtherwise, rootsFileOpened, otherBytes };

// LINK, a link of an account A's, leads to held/target in a directory of
// A's. The test (root, the account the open runs as) renames a file of its
// own over held/target while the open is stopped at one system call, at
// each call in turn: before the open judges the target, the link rule
// refuses root's file (the link is neither root's nor its target's
// owner's); after it judged A's file, root's must still never be what is
// opened.
TEST(LinkSwap, NeverOpensAFileOtherThanTheOneJudged) {
  support::MadeAccount linkOwner("swp");
  if (!linkOwner.why().empty()) GTEST_SKIP() << linkOwner.why();
  support::BoardDir board;
  ASSERT_EQ(::mkdir("held", 0755), 0);
  ASSERT_EQ(::chown("held", linkOwner.account(), linkOwner.ownGroup()), 0);
  ASSERT_EQ(::symlink("held/target", "LINK"), 0);
  ASSERT_EQ(::lchown("LINK", linkOwner.account(), linkOwner.ownGroup()), 0);
  auto work = [] {
    std::unique_ptr<FileSystem> files = makeFileSystem();
    FileHandle file;
    Status opened = files->openExisting("LINK", OpenMode::readOnly, file);
    if (!opened.ok()) return opened.kind == ErrorKind::linkRefused ? refused : failedOtherwise;
    std::string bytes = contentsOf(*file);
    return bytes == "A's\n" ? ownFileOpened : bytes == "root's\n" ? rootsFileOpened : otherBytes;
  };
  std::vector<int> seen(5, 0);
  for (int swapAt = 0;; ++swapAt) {
    ASSERT_LT(swapAt, 5000) << "the open never ended";
    writeFile("held/target", "A's\n");
    ASSERT_EQ(::chown("held/target", linkOwner.account(), linkOwner.ownGroup()), 0);
    writeFile("held/spare", "root's\n");
    bool swapped = false;
    support::TracedEnd end = support::runTraced(work, [&](const support::SyscallStop& stop) {
      if (stop.index != swapAt) return;
      swapped = ::rename("held/spare", "held/target") == 0;
    });
    if (!end.status && swapAt == 0) GTEST_SKIP() << end.why;
    ASSERT_TRUE(end.status) << end.why;
    ASSERT_LT(*end.status, 5);
    EXPECT_NE(*end.status, rootsFileOpened) << "root's file opened, swapped at stop " << swapAt;
    EXPECT_NE(*end.status, failedOtherwise) << "a failure other than a refused link, swapped at "
                                            << "stop " << swapAt;
    if (!swapped) break;  // the open had ended before this stop
    ++seen[static_cast<std::size_t>(*end.status)];
  }
  // The swap came both before the target was judged and after it was opened.
  EXPECT_GT(seen[refused], 0);
  EXPECT_GT(seen[ownFileOpened], 0);
}

}  // namespace
}  // namespace mossbell::platform
