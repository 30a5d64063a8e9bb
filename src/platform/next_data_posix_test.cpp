// Where a file's data resumes, on a sparse file of the real file system:
// data at its start, a hole, data, and a hole to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/sparse_file.h"

namespace mossbell::platform {
namespace {

using support::mebibyte;

constexpr std::int64_t fileSize = 3 * mebibyte;

// One question and its answer.
struct Asked {
  std::string name;
  std::int64_t offset;
  std::int64_t dataOffset;
};

TEST(NextData, SkipsHolesOnly) {
  support::BoardDir dir;
  // "AB" at the start and "CD" at 1 MiB: the blocks that hold them are data.
  std::string why = support::makeSparseFile("sparse", fileSize, "AB", {{mebibyte, "CD"}});
  if (!why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<FileSystem> files = makeFileSystem();
  FileHandle file;
  ASSERT_TRUE(files->openExisting("sparse", OpenMode::readOnly, file).ok());
  const std::vector<Asked> asked = {
      {"AtTheStart", 0, 0},
      {"InsideTheFirstData", 1, 1},
      {"InTheHole", 64 * 1024, mebibyte},
      {"JustBeforeTheData", mebibyte - 1, mebibyte},
      {"AtTheData", mebibyte, mebibyte},
      {"InsideTheData", mebibyte + 1, mebibyte + 1},
      {"InTheTrailingHole", 2 * mebibyte, fileSize},
      {"LastByte", fileSize - 1, fileSize},
      {"AtTheEnd", fileSize, fileSize},
      {"PastTheEnd", fileSize + 10, fileSize + 10},
  };
  for (const Asked& question : asked) {
    std::int64_t data = -1;
    EXPECT_TRUE(file->nextData(question.offset, data).ok()) << question.name;
    EXPECT_EQ(data, question.dataOffset) << question.name;
  }
  // Data the hole's answers skipped over reads as zero bytes, as any hole.
  char byte = 'x';
  std::size_t got = 0;
  ASSERT_TRUE(file->readAt(mebibyte - 1, &byte, 1, got).ok());
  EXPECT_EQ(got, 1U);
  EXPECT_EQ(byte, '\0');
  ASSERT_TRUE(file->close().ok());
  std::int64_t data = -1;
  EXPECT_FALSE(file->nextData(0, data).ok());  // a closed file answers nothing
  EXPECT_EQ(data, 0);
}

}  // namespace
}  // namespace mossbell::platform
