/*
 * Formats one lstat result as text, so a test can compare permissions and ownership as a single
 * string.
 */
#include "support/file_modes.h"

#include <sys/stat.h>

#include <cstdio>

namespace mossbell::support {

std::string modeOwnerGroup(const std::string& name) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) return "missing";
  char mode[8];
  // 07777 keeps setuid, setgid and sticky and drops the file type: 0100664 prints as 0664.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return std::string(mode) + " " + std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

}  // namespace mossbell::support
