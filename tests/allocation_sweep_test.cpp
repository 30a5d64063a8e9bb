// The allocation sweep: this test program replaces the global allocator so
// that, while a run is armed, a chosen allocation fails. A full run is
// counted first; then it is repeated with each allocation failing once, and
// with every allocation from that one on failing. Whatever fails, the run
// ends with status 1 or 255 (never an abort), leaves no temporary history
// and no open file, and the history is the old file or the new one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <new>

#include "core/board_facts.h"
#include "run/run_control.h"
#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/fake_platform.h"

namespace {

// The allocator's switches. Only this test program has them.
struct AllocationFaults {
  bool armed = false;
  long counted = 0;
  long failAt = 0;          // 0: none fails
  bool failOnward = false;  // every allocation from failAt on fails
};

AllocationFaults& faults() {
  static AllocationFaults state;
  return state;
}

}  // namespace

void* operator new(std::size_t size) {
  AllocationFaults& f = faults();
  if (f.armed) {
    long n = ++f.counted;
    if (n == f.failAt || (f.failOnward && f.failAt > 0 && n >= f.failAt)) throw std::bad_alloc();
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace mossbell {
namespace {

using support::BoardDir;
using support::fileExists;
using support::readFile;

struct Outcome {
  int status;
  std::string history;
  bool temporaryLeft;
  std::size_t openFiles;
};

// One run on a fresh board with the allocator armed as given; returns what
// it left. The terminal's buffer is reserved beforehand, so recording the
// console never allocates.
Outcome armedRun(long failAt, bool failOnward, long* counted = nullptr) {
  BoardDir dir;
  support::writeBoard({.history = support::oldHistory()});
  support::FaultyFileSystem files;
  support::RecordingTerminal terminal(false);
  terminal.out.reserve(1 << 16);
  support::RecordingProcessRunner processes;
  processes.calls.reserve(8);
  auto accounts = platform::makeAccounts();
  AllocationFaults& f = faults();
  f = {true, 0, failAt, failOnward};
  int status = runMossbell(files, terminal, processes, *accounts);
  long made = f.counted;
  f.armed = false;
  if (counted != nullptr) *counted = made;
  return {status, readFile("MOSSBELL.DAT"), fileExists(std::string(historyTempName)),
          files.openFiles()};
}

TEST(AllocationSweep, EveryAllocationFailingEndsInADocumentedStatus) {
  long total = 0;
  Outcome clean = armedRun(0, false, &total);
  ASSERT_EQ(clean.status, exitNormal);
  ASSERT_TRUE(support::wellFormedHistory(clean.history));
  ASSERT_GT(total, 10);
  int tried = 0;
  for (bool onward : {false, true}) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + (onward ? " and every later one" : ""));
      Outcome outcome = armedRun(n, onward);
      ++tried;
      EXPECT_TRUE(outcome.status == exitStageFailure || outcome.status == exitLastResort)
          << outcome.status;
      EXPECT_TRUE(outcome.history == support::oldHistory() || outcome.history == clean.history);
      EXPECT_FALSE(outcome.temporaryLeft);
      EXPECT_EQ(outcome.openFiles, 0u);
    }
  }
  std::cout << "allocation fault points tried: " << tried << " (" << total
            << " allocations in a full run, each failing alone and from there on)\n";
}

}  // namespace
}  // namespace mossbell
