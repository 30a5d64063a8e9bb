// The POSIX side of the platform layer's child processes: the command
// interpreter started with a path, and the search of PATH.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/status_posix.h"

extern char** environ;

namespace mossbell::platform {
namespace {

class PosixProcessRunner final : public ProcessRunner {
 public:
  Status runWithPath(std::string_view program, std::string_view path) override {
    // The interpreter's text names only the program; the path arrives as $1.
    std::string script = std::string(program) + " \"$1\"";
    std::string pathText(path);
    std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(),
                               const_cast<char*>("sh"), pathText.data(),         nullptr};
    // The children get back the default handling of the signals the run
    // itself ignores.
    posix_spawnattr_t attributes;
    if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
      return fromErrno("spawn", error);
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXFSZ, SIGTTOU}) sigaddset(&defaults, signal);
    int error = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0) error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    if (error == 0) {
      error =
          ::posix_spawn(&child, interpreter().c_str(), nullptr, &attributes, argv.data(), environ);
    }
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) return fromErrno("spawn", error);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) return fromErrno("wait", errno);
    }
    return Status::success();
  }

  std::string interpreter() override { return "/bin/sh"; }

  std::optional<std::string> searchPath() override {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    return std::string(path);
  }

  std::optional<std::string> findOnPath(std::string_view program) override {
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
      std::size_t end = list.find(':', start);
      std::string directory = list.substr(start, end == std::string::npos ? end : end - start);
      std::string candidate = (directory.empty() ? "." : directory) + "/" + std::string(program);
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
      if (end == std::string::npos) return std::nullopt;
      start = end + 1;
    }
  }
};

}  // namespace

// A parent that ignores SIGCHLD would make the children's ends unobservable
// (waiting would fail with ECHILD): the default handling is put back.
std::unique_ptr<ProcessRunner> makeProcessRunner() {
  ::signal(SIGCHLD, SIG_DFL);
  return std::make_unique<PosixProcessRunner>();
}

}  // namespace mossbell::platform
