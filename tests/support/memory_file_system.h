// A file system held in memory, in place of the disk, for unit tests and
// for fuzzing whole runs.
#pragma once

#include <map>
#include <string>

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
  platform::Status copyPermissions(std::string_view model, std::string_view path) override;
  platform::Status resolveLinks(std::string_view path, std::string& target) override;
  platform::Status rename(std::string_view from, std::string_view to) override;
  platform::Status remove(std::string_view path) override;
  platform::Status flushDirectoryOf(std::string_view path) override;
  platform::Status lockExclusive(std::string_view path, int timeoutMs,
                                 platform::FileHandle& lock) override;
  bool isDirectory(std::string_view path) override;
  bool changeDirectory(std::string_view path) override;

  // For the files handed out.
  std::string& bytesOf(const std::string& path) { return files[path]; }
  void handleClosed() { --openHandles_; }

 private:
  platform::FileHandle handOut(std::string_view path);
  std::size_t openHandles_ = 0;
};

}  // namespace mossbell::support
