#include "support/traced_child.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mossbell::support {
namespace {

// The child's exit statuses that are not the work's.
constexpr int notTraced = 125;
constexpr int workThrew = 126;

[[noreturn]] void runChild(const std::function<int()>& work) {
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(notTraced);
  ::raise(SIGSTOP);  // the tracer sets its options, then starts the stops
  int answer = workThrew;
  try {
    answer = work();
  } catch (...) {
    answer = workThrew;
  }
  ::_exit(answer);
}

// Waits for `child`, retrying on a signal.
bool waitFor(pid_t child, int& status) {
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

TracedEnd runTraced(const std::function<int()>& work,
                    const std::function<void(const SyscallStop&)>& atStop) {
  TracedEnd end;
  pid_t child = ::fork();
  if (child < 0) {
    end.why = std::string("fork: ") + std::strerror(errno);
    return end;
  }
  if (child == 0) runChild(work);
  int status = 0;
  if (!waitFor(child, status)) {
    end.why = "waitpid failed";
    return end;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == notTraced) {
    end.why = "the system does not let a test trace its child (ptrace refused)";
    return end;
  }
  if (!WIFSTOPPED(status) ||
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    ::kill(child, SIGKILL);
    waitFor(child, status);
    end.why = "the child could not be traced";
    return end;
  }
  // The child stopped inside raise(), after its system call: the next stop
  // enters a call, and entries and exits alternate from there.
  bool entering = true;
  std::chrono::steady_clock::time_point enteredAt{};
  int deliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, deliver) != 0 || !waitFor(child, status)) {
      ::kill(child, SIGKILL);
      waitFor(child, status);
      end.why = "tracing the child failed";
      return end;
    }
    deliver = 0;
    if (WIFEXITED(status)) {
      if (WEXITSTATUS(status) == workThrew) {
        end.why = "the work threw";
      } else {
        end.status = WEXITSTATUS(status);
      }
      return end;
    }
    if (WIFSIGNALED(status)) {
      end.why = std::string("the child ended on signal ") + ::strsignal(WTERMSIG(status));
      return end;
    }
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);  // a signal of the work's own: handed on
      continue;
    }
    SyscallStop stop;
    stop.index = end.stops++;
    stop.entry = entering;
    stop.child = child;
    stop.at = std::chrono::steady_clock::now();
    if (entering) enteredAt = stop.at;
    stop.enteredAt = enteredAt;
    atStop(stop);
    entering = !entering;
  }
}

}  // namespace mossbell::support
