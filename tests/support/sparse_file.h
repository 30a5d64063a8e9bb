// Sparse files for the tests of holes (POSIX only): a file of a given size
// that holds only the pieces written into it, the rest a hole.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mossbell::support {

inline constexpr std::int64_t mebibyte = std::int64_t{1} << 20;
inline constexpr std::int64_t gibibyte = std::int64_t{1} << 30;

// One stretch of bytes of a sparse file, at its offset.
struct Piece {
  std::int64_t offset;
  std::string bytes;
};

// A CR LF ending every MiB of a file of `size` bytes, from the first MiB
// on: the lines of a sparse file that are each a MiB long, holes but for
// their ends.
inline std::vector<Piece> lineEndEveryMebibyte(std::int64_t size) {
  std::vector<Piece> pieces;
  for (std::int64_t end = mebibyte; end <= size; end += mebibyte)
    pieces.push_back({end - 2, "\r\n"});
  return pieces;
}

// Makes `path` a new file of `size` bytes holding `pieces` (in order, after
// `prefix` at its start) and a hole everywhere else. Empty when it is held
// sparse; otherwise why not (the file system took no file that size, or
// keeps blocks for its holes), and the file is removed. A file at `path` is
// removed first: one emptied and written again may be written to the disk
// on its close, which makes a file of many pieces slow to make and remove.
inline std::string makeSparseFile(const std::string& path, std::int64_t size,
                                  const std::string& prefix, const std::vector<Piece>& pieces) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + path;
  bool written = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  auto put = [&](std::int64_t offset, const std::string& bytes) {
    written = written && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                             static_cast<ssize_t>(bytes.size());
  };
  put(0, prefix);
  for (const Piece& piece : pieces) put(piece.offset, piece.bytes);
  struct stat info {};
  bool sparse = ::fstat(fd, &info) == 0 &&
                static_cast<std::int64_t>(info.st_blocks) * 512 < size / 2 + mebibyte;
  ::close(fd);
  if (written && sparse) return "";
  ::unlink(path.c_str());
  return written ? "this file system keeps blocks for the holes of " + path
                 : "this file system takes no sparse file of " + std::to_string(size) + " bytes";
}

}  // namespace mossbell::support
