// What the POSIX platform files share: a system error as a Status, and
// writing every byte to a descriptor. Included only by the POSIX platform
// files (posix.cpp, process_posix.cpp).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace mossbell::platform {

// The kind of failure an errno value is.
inline ErrorKind kindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::notFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return ErrorKind::accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorKind::diskFull;
    case EIO:
    case ENXIO:
    case ENODEV:
      return ErrorKind::deviceError;
    case EISDIR:
    case ESPIPE:
      return ErrorKind::notRegularFile;
    case ENAMETOOLONG:
    case EINVAL:
      return ErrorKind::badName;
    default:
      return ErrorKind::other;
  }
}

// The failure of `operation` with the system's words for `error`.
inline Status fromErrno(const char* operation, int error) {
  return Status::failure(kindOf(error), operation, std::strerror(error));
}

// Writes every byte; at the first write that fails the rest is dropped and
// its errno returned (0 when every byte was taken). Allocates nothing.
inline int writeAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace mossbell::platform
