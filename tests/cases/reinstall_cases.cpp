// The installer on a live board, on every system: forced reinstalls while
// the nodes' runs go on.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "cases/board_run.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell::cases {
namespace {

using namespace std::chrono_literals;

using support::readFile;

// The bytes of `path`, a board file that runs replace meanwhile: a reader
// that does not let the file be replaced (as the test's own does not) may
// be refused while a replacement is being made, so the read is tried again
// until it succeeds or five seconds have passed.
std::string readWhileReplaced(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    try {
      return readFile(path);
    } catch (const std::runtime_error&) {
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(2ms);
  }
}

// Forced reinstalls of a new title while three nodes' runs go on: every run
// completes, each install replaces its files whole (under the board lock),
// and the history is whole after every install and holds every caller at
// the end.
TEST_F(Installer, ForcedReinstallsDoNotDisturbRuns) {
  support::writeBoard({.history = support::oldHistory()});
  std::array<std::atomic<int>, 3> finished{};
  std::array<std::vector<support::ProgramResult>, 3> runs;
  // Each node runs until it is asked to stop (at the latest when the test
  // ends, however it ends).
  std::vector<std::jthread> nodes;
  for (std::size_t node = 0; node < runs.size(); ++node) {
    nodes.emplace_back([this, node, &finished, &runs](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        runs[node].push_back(support::run(launch()));
        ++finished[node];
      }
    });
  }
  // At least `reinstalls` installs, and on until each node has run three times.
  int installs = 0;
  auto deadline = std::chrono::steady_clock::now() + 90s;
  auto nodesBehind = [&finished] {
    for (const std::atomic<int>& count : finished) {
      if (count < 3) return true;
    }
    return false;
  };
  while ((installs < reinstalls || nodesBehind()) && std::chrono::steady_clock::now() < deadline) {
    std::string title = "Round " + std::to_string(installs++);
    SCOPED_TRACE(title);
    support::ProgramResult made = install({"--batch", "--force", "--title", title});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n");
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(readFile("MossBell.Cfg"), support::configuration(title, "USER.BBS", "LAST"));
    EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\n");
    std::string history = readWhileReplaced("MOSSBELL.DAT");
    EXPECT_TRUE(support::wellFormedHistory(history)) << history;
  }
  for (std::jthread& node : nodes) {
    node.request_stop();
    node.join();
  }

  std::size_t total = 0;
  for (const auto& mine : runs) {
    EXPECT_GE(mine.size(), 3u);
    for (const support::ProgramResult& r : mine) {
      EXPECT_FALSE(r.timedOut);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, support::bannerLine + completed);
      EXPECT_EQ(r.err, "");
    }
    total += mine.size();
  }
  std::string five;
  for (int i = 0; i < 5; ++i) five += lines({"JOHN DOE", "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), five);
  std::string everyCall;
  for (std::size_t i = 0; i < total; ++i) everyCall += plainCalls;
  EXPECT_EQ(calls(), everyCall);
  EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
  EXPECT_EQ(listing(dir_.path()),
            (std::set<std::string>{"bin", "calls.log", "DONOT.INC", "LAST.ans", "LAST.mec",
                                   "MOSSBELL.DAT", "MOSSBELL.LCK", "MossBell.Cfg", "USER.BBS"}));
}

}  // namespace
}  // namespace mossbell::cases
