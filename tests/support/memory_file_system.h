// A file system held in memory, in place of the disk, for unit tests and
// for fuzzing whole runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace mossbell::support {

// Files are byte strings by name; directories are not modelled, so a name
// with a slash in it does not exist unless put there. A file handed out
// reads and writes the bytes stored under its name at the time of the call.
class MemoryFileSystem final : public platform::FileSystem {
 public:
  std::map<std::string, std::string> files;

  // Handles handed out and not yet closed or destroyed.
  std::size_t openHandles() const { return openHandles_; }

  platform::Status openExisting(std::string_view path, platform::OpenMode mode,
                                platform::FileHandle& file) override;
  platform::Status openTruncated(std::string_view path, platform::FileHandle& file) override;
  platform::Status openOrCreateReadWrite(std::string_view path,
                                         platform::FileHandle& file) override;
  platform::Status createEmpty(std::string_view path) override;
  platform::Status openForReplace(std::string_view path, std::string_view tempName,
                                  std::unique_ptr<platform::Replacement>& replacement) override;
  platform::Status openForCreate(std::string_view path, std::string_view tempName,
                                 std::unique_ptr<platform::Replacement>& replacement) override;
  platform::Status modelNewFilesOn(std::string_view path) override;
  platform::Status lockExclusive(std::string_view path, std::string_view guarded, int timeoutMs,
                                 platform::FileHandle& lock) override;

  // For the files and replacements handed out.
  std::string& bytesOf(const std::string& path) { return files[path]; }
  void handleClosed() { --openHandles_; }
  platform::FileHandle handOut(std::string_view path);

 private:
  std::size_t openHandles_ = 0;
};

// An account of a table that stands in for the account database.
struct ListedAccount {
  std::string name;
  std::vector<std::int64_t> groups;  // its own group first
};

// The board questions asked of a memory file system: the current
// directory is its only directory, every path fits, and one account,
// "board", owns every file and may do anything with it. The process runs
// as `running`; with `database` empty the account database names every
// account "board", with no group, and otherwise lists the accounts of
// `database` alone.
class MemoryBoardInspection final : public platform::BoardInspection {
 public:
  explicit MemoryBoardInspection(const MemoryFileSystem& files) : files_(files) {}

  std::int64_t running = 0;
  std::map<std::int64_t, ListedAccount> database;

  bool isDirectory(std::string_view path) override;
  bool pathFits(std::string_view path) override;
  bool isLink(std::string_view path) override;
  bool sameFile(std::string_view a, std::string_view b) override;
  std::optional<std::int64_t> ownerOf(std::string_view path) override;
  std::string accountName(std::int64_t account) override;
  std::int64_t runningAccount() override;
  bool accountMay(std::string_view path, std::int64_t account, bool forWriting) override;
  std::optional<std::string> accountNamed(std::int64_t account) override;
  std::optional<std::string> groupNamed(std::int64_t group) override;
  std::optional<std::int64_t> accountNumber(std::string_view name) override;
  std::optional<std::vector<std::int64_t>> groupsOf(std::int64_t account) override;
  std::optional<std::vector<std::int64_t>> groupMembers(std::int64_t group) override;

 private:
  const MemoryFileSystem& files_;
};

}  // namespace mossbell::support
