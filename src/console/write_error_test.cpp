#include "console/write_error.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace mossbell {
namespace {

TEST(WriteError, AWrittenAnswerKeepsItsStatus) {
  support::RecordingTerminal terminal;
  terminal.writeOut("usage\n");
  EXPECT_EQ(statusAfterWriting(terminal, "mossbell", 0), 0);
  EXPECT_EQ(terminal.err, "");
}

// The line comes once however many writes were refused; usage errors (2)
// keep their status.
TEST(WriteError, ARefusedAnswerIsToldOnceWithStatusOne) {
  for (int status : {0, 1, 2}) {
    support::RecordingTerminal recorded;
    support::RefusingTerminal terminal(recorded);
    terminal.writeOut("a");
    terminal.writeOut("b");
    EXPECT_EQ(statusAfterWriting(terminal, "mossbell-install", status), status == 2 ? 2 : 1);
    EXPECT_EQ(recorded.err, "mossbell-install: write error: No space left on device\n");
    EXPECT_EQ(recorded.out, "");
  }
}

}  // namespace
}  // namespace mossbell
