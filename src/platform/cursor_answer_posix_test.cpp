// The POSIX terminal's question for the cursor's column, on a
// pseudo-terminal that is the controlling terminal of a traced child: an
// answer in time is the column; an answer that comes after the wait (sent
// once the child's wait for it has ended) is read and dropped, never taken
// for the column.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "support/traced_child.h"

namespace mossbell::platform {
namespace {

// The master side of a new pseudo-terminal, and its slave's name.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) slave_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return !slave_.empty(); }
  const std::string& slave() const { return slave_; }

  // Whatever the child has written to the terminal so far.
  std::string written() {
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int master_ = -1;
  std::string slave_;
};

const std::string question = "\x1b[6n";
const std::string answer = "\x1b[12;42R";

// The column the terminal's cursorColumn(`timeoutMs`) gives in a child
// whose controlling terminal is `terminal`, 0 for none; `atStop` runs at
// each of the child's stops. Nothing when the child could not be traced.
std::optional<int> columnAsked(PseudoTerminal& terminal, int timeoutMs,
                               const std::function<void(const support::SyscallStop&)>& atStop,
                               std::string& why) {
  std::string slave = terminal.slave();
  support::TracedEnd end = support::runTraced(
      [&] {
        if (::setsid() < 0) return 100;
        int fd = ::open(slave.c_str(), O_RDWR);  // the session's controlling terminal now
        if (fd < 0) return 101;
        std::unique_ptr<Terminal> console = makeTerminal();
        return console->cursorColumn(timeoutMs).value_or(0);
      },
      atStop);
  why = end.why;
  return end.status;
}

TEST(CursorAnswer, InTimeIsTheColumn) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  bool answered = false;
  std::string why;
  std::optional<int> column = columnAsked(
      terminal, 10000,
      [&](const support::SyscallStop&) {
        if (!answered && terminal.written().find(question) != std::string::npos) {
          terminal.type(answer);
          answered = true;
        }
      },
      why);
  if (!column) GTEST_SKIP() << why;
  EXPECT_TRUE(answered);
  EXPECT_EQ(*column, 42);
}

// The answer is typed while the child is stopped at the end of the first
// system call, made after the question, that waited at least half the
// timeout: its wait for the answer, over by then.
TEST(CursorAnswer, AfterTheWaitIsDropped) {
  constexpr int timeoutMs = 100;
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  std::optional<std::chrono::steady_clock::time_point> asked;
  bool answered = false;
  std::string why;
  std::optional<int> column = columnAsked(
      terminal, timeoutMs,
      [&](const support::SyscallStop& stop) {
        if (!asked && terminal.written().find(question) != std::string::npos) asked = stop.at;
        if (!asked || answered || stop.entry || stop.enteredAt < *asked) return;
        if (stop.at - stop.enteredAt >= std::chrono::milliseconds(timeoutMs / 2)) {
          terminal.type(answer);
          answered = true;
        }
      },
      why);
  if (!column) GTEST_SKIP() << why;
  EXPECT_TRUE(answered);
  EXPECT_EQ(*column, 0) << "the late answer was taken for the column";
}

}  // namespace
}  // namespace mossbell::platform
