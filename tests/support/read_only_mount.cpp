#include "support/read_only_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace mossbell::support {
namespace {

// The child's exit statuses that are not the work's.
constexpr int noMount = 100;
constexpr int workThrew = 101;

}  // namespace

std::optional<int> inReadOnlyMount(const std::string& directory, const std::function<int()>& work,
                                   std::string& why) {
  pid_t child = ::fork();
  if (child < 0) {
    why = "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    // The namespace's mounts are made private first, so the new one is
    // never passed on to the namespace the test runs in.
    const char* at = directory.c_str();
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(at, at, nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::_exit(noMount);
    }
    int answer = workThrew;
    try {
      answer = work();
    } catch (...) {
      answer = workThrew;
    }
    ::_exit(answer);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      why = "waitpid failed";
      return std::nullopt;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == workThrew) {
    why = "the child did not end with the work's answer";
    return std::nullopt;
  }
  if (WEXITSTATUS(status) == noMount) {
    why = "the system refused a read-only mount (needs root)";
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

}  // namespace mossbell::support
