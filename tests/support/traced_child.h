// A piece of work run in a child process that the test traces, stopped at
// the entry and at the exit of every system call it makes. While it is
// stopped the test may look at or change what the work sees (swap a file,
// answer a terminal, raise a limit): every step the work takes on the
// system happens between two stops, so a test can put a change at each
// such point in turn, with no timing involved. POSIX only (ptrace).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace mossbell::support {

// One stop of the traced child.
struct SyscallStop {
  int index = 0;       // counted from 0 over every stop of the work
  bool entry = false;  // entering a system call, else returning from one
  pid_t child = -1;
  // When the stop was seen, and when the stop that entered this call was
  // (the same as `at` for an entry).
  std::chrono::steady_clock::time_point at;
  std::chrono::steady_clock::time_point enteredAt;
};

// How a traced piece of work ended.
struct TracedEnd {
  std::optional<int> status;  // the work's answer; nothing when it was not traced
  std::string why;            // why it was not, or how it ended otherwise
  int stops = 0;              // how many stops it made
};

// Runs `work` in a child process (forked from this one, so it shares
// nothing with the test after the fork) that this process traces; its
// answer (0 to 120) is the child's exit status. `atStop` runs in this
// process at every stop, while the child waits. The status is nothing,
// with `why` saying so, when the system does not let this process trace its
// child (ptrace refused, as in a container that forbids it or under an
// emulator), or when the child ended otherwise (a signal, an exception).
TracedEnd runTraced(const std::function<int()>& work,
                    const std::function<void(const SyscallStop&)>& atStop);

}  // namespace mossbell::support
