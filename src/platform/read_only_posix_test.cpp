// The POSIX file system on a read-only file system: every write it is
// refused there is reported as accessDenied (a read-only file, as the
// callers take it: the caller record is then opened for reading only), and
// reading still works. As root only (support/read_only_mount.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/read_only_mount.h"

namespace mossbell::platform {
namespace {

// Pairs one FileSystem call per table row with the error kind it must give on a read-only mount.
// The test makes ro/FILE while the directory can still be written, has support::inReadOnlyMount
// run the row's call, gets the kind back as an int, and then checks the directory's contents
// itself. Paths are relative, so the call and the checks depend on the same current directory.
struct ReadOnlyCase {
  std::string name;
  Status (*run)(FileSystem& files);
  // A row that names no kind expects a refusal; OpenForReading alone overrides this, with none.
  ErrorKind expected = ErrorKind::accessDenied;
  friend void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }
};

// The handle ends with this call, so a row judges the status of the open and nothing done with the
// file afterwards.
Status openAs(FileSystem& files, const char* path, OpenMode mode) {
  FileHandle file;
  return files.openExisting(path, mode, file);
}

// A refusal may come from either step: a failed open is returned as it is, and otherwise
// createNew's status is the answer. Nothing is written or committed.
Status replaceAt(FileSystem& files, bool existing) {
  std::unique_ptr<Replacement> replacement;
  Status opened = existing ? files.openForReplace("ro/FILE", "NEW", replacement)
                           : files.openForCreate("ro/NEW", "NEW.TMP", replacement);
  if (!opened.ok()) return opened;
  FileHandle file;
  return replacement->createNew(file);
}

const ReadOnlyCase readOnlyCases[] = {
    {"OpenForReading", [](FileSystem& f) { return openAs(f, "ro/FILE", OpenMode::readOnly); },
     ErrorKind::none},
    {"OpenForWriting", [](FileSystem& f) { return openAs(f, "ro/FILE", OpenMode::writeOnly); }},
    {"OpenForReadingAndWriting",
     [](FileSystem& f) { return openAs(f, "ro/FILE", OpenMode::readWrite); }},
    {"TruncateExisting",
     [](FileSystem& f) {
       FileHandle file;
       return f.openTruncated("ro/FILE", file);
     }},
    {"CreateByTruncating",
     [](FileSystem& f) {
       FileHandle file;
       return f.openTruncated("ro/NEW", file);
     }},
    {"OpenOrCreate",
     [](FileSystem& f) {
       FileHandle file;
       return f.openOrCreateReadWrite("ro/NEW", file);
     }},
    {"CreateEmpty", [](FileSystem& f) { return f.createEmpty("ro/NEW"); }},
    {"Replace", [](FileSystem& f) { return replaceAt(f, true); }},
    {"CreateByReplacement", [](FileSystem& f) { return replaceAt(f, false); }},
    {"Lock",
     [](FileSystem& f) {
       FileHandle lock;
       return f.lockExclusive("ro/LOCK", "", 100, lock);
     }},
};

class ReadOnlyFileSystem : public support::BoardCaseTest<ReadOnlyCase> {};

TEST_P(ReadOnlyFileSystem, RefusesWritesAsAccessDenied) {
  // Both the directory and its file must exist before the mount, which would refuse to create
  // them.
  ASSERT_EQ(::mkdir("ro", 0755), 0);
  support::writeFile("ro/FILE", "bytes\n");
  std::string why;
  std::optional<int> kind = support::inReadOnlyMount(
      support::currentDirectory() + "/ro",
      [run = GetParam().run] {
        std::unique_ptr<FileSystem> files = makeFileSystem();
        return static_cast<int>(run(*files).kind);
      },
      why);
  // No kind means the call gave no answer to judge, so the case is skipped with the reason instead
  // of failing.
  if (!kind) GTEST_SKIP() << why;
  EXPECT_EQ(*kind, static_cast<int>(GetParam().expected));
  EXPECT_EQ(support::readFile("ro/FILE"), "bytes\n");
  // Four rows try to create ro/NEW; an error kind alone would not show that no file was left.
  EXPECT_FALSE(support::fileExists("ro/NEW"));
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, ReadOnlyFileSystem, ::testing::ValuesIn(readOnlyCases),
                         support::CaseName());

}  // namespace
}  // namespace mossbell::platform
