// A run started by hand as root from a terminal, on a board of another
// account: the converter and compiler it starts act as that account, and
// nothing of the starter's terminal reaches them, neither as a descriptor,
// nor as a controlling terminal, nor through the run's own descriptors. What
// the console shows is what a run on a terminal shows. Runs only as root.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/made_account.h"
#include "support/program.h"
#include "support/shared_programs.h"

namespace mossbell {
namespace {

using support::readFile;

// A stand-in converter that looks for a terminal everywhere a process of the
// board's account could: each of its descriptors 0 to 255, the files its
// descriptors name, its controlling terminal, the descriptors of the shell
// that started it, and those of the run that started that shell (the
// process to whom the starter's terminal belongs). It writes what it finds
// to seen.log, one line each.
const std::string lookingConverter =
    "#!/bin/sh\n"
    "say() { printf '%s\\n' \"$*\" >> seen.log; }\n"
    "onTerminal() { case \"$(readlink \"$1\")\" in /dev/tty*|/dev/pts/*|/dev/ptmx|/dev/console) ;; "
    "*) return 1 ;; esac; }\n"
    "say \"account $(id -u) $(id -g)\"\n"
    "n=0\n"
    "while [ \"$n\" -le 255 ]; do\n"
    "  if [ -t \"$n\" ]; then say \"terminal on descriptor $n\"; fi\n"
    "  n=$((n + 1))\n"
    "done\n"
    "for fd in /proc/$$/fd/*; do\n"
    "  if onTerminal \"$fd\"; then say \"terminal file on ${fd##*/}\"; fi\n"
    "done\n"
    "if (: < /dev/tty) 2>/dev/null; then say 'opened /dev/tty'; fi\n"
    "read -r _ _ _ run _ < /proc/$PPID/stat\n"
    "say \"started by $(cat /proc/$PPID/comm) of $(cat /proc/$run/comm)\"\n"
    "for fd in /proc/$PPID/fd/*; do\n"
    "  if onTerminal \"$fd\"; then say \"terminal file on the shell's ${fd##*/}\"; fi\n"
    "done\n"
    "for n in 0 1 2; do\n"
    "  if readlink /proc/$run/fd/$n > /dev/null 2>&1; then say \"reached the run's $n\"; fi\n"
    "  if (: < /proc/$run/fd/$n) 2>/dev/null; then say \"opened the run's $n\"; fi\n"
    "done\n"
    "echo 'ansi2mec stand-in'\n";

// Runs `launch` on its pseudo-terminal to its end (at most 10 s), answering
// each cursor-position request as a terminal whose cursor is at column 1;
// returns every byte the terminal received (read until the terminal's last
// holder closed it), and sets `status`.
std::string runOnTerminal(const support::Launch& launch, std::optional<int>& status) {
  support::Child child = support::Child::start(launch);
  std::string screen;
  std::size_t answered = 0;
  const std::string request = "\x1b[6n";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd entry{child.terminal(), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(child.terminal(), buffer, sizeof buffer);
    if (n <= 0) break;  // every holder of the terminal's other side has closed it
    screen.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = screen.find(request, answered)) != std::string::npos;) {
      answered = at + request.size();
      EXPECT_EQ(::write(child.terminal(), "\x1b[5;1R", 6), 6);
    }
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  status = child.wait(std::max(left, std::chrono::milliseconds(0)));
  return screen;
}

TEST(StarterTerminal, ReachesNoChildOfARootRunOnAnotherAccountsBoard) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run for another account";
  // The board's account: one made for the test, whose user and group
  // numbers differ.
  support::MadeAccount made("trm");
  if (!made.why().empty()) GTEST_SKIP() << made.why();
  const uid_t boardAccount = made.account();
  const gid_t boardGroup = made.ownGroup();
  support::BoardDir top;
  ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);  // the board's account reaches the stand-ins
  std::string bin = top.path() + "/bin";
  std::string board = top.path() + "/board";
  support::writeStandIns(bin);
  support::writeScript(bin, "ansi2mec", lookingConverter);
  if (auto why = support::whyOthersCannotRun(bin + "/ansi2mec")) GTEST_SKIP() << *why;
  ASSERT_EQ(::mkdir(board.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(board.c_str()), 0);
  support::writeBoard();
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT", "."}) {
    ASSERT_EQ(::chown(name, boardAccount, boardGroup), 0) << name;
  }

  support::Launch launch = support::mossbellIn(board, bin);
  launch.terminal = support::TerminalSize{25, 80};
  launch.in = launch.out = launch.err = support::Stream::terminal();
  launch.environment = {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}};
  std::optional<int> status;
  std::string screen = runOnTerminal(launch, status);
  ::chdir(top.path().c_str());

  EXPECT_EQ(status, std::optional<int>(0)) << screen;
  // In a cross build the run is its emulator's process, named after it.
  std::string seen = readFile(board + "/seen.log");
  if (std::size_t at = seen.find("of qemu-"); at != std::string::npos) {
    seen.replace(at + 3, seen.find('\n', at) - at - 3, "mossbell");
  }
  EXPECT_EQ(seen, "account " + std::to_string(boardAccount) + " " + std::to_string(boardGroup) +
                      "\nstarted by sh of mossbell\n");
  // A screen cleared in light grey, the banner in light cyan, the two
  // stand-ins' lines, the run's cursor request after the children, and the
  // last line; every LF as the terminal's output processing hands it on
  // (CR LF).
  EXPECT_EQ(screen, "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;96;40m" + support::bannerText +
                        "\r\r\nansi2mec stand-in\r\nmecca stand-in\r\n\x1b[6nDone.\r\r\n");
}

}  // namespace
}  // namespace mossbell
