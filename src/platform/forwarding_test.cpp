// The forwarding bases: a stand-in built on one changes only what it
// overrides, and every other call reaches its target unchanged.
#include "platform/forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace mossbell::platform {
namespace {

// Each query answers as the target does, with two targets that answer
// every query differently, and each action reaches the target.
TEST(TerminalWrapper, ForwardsEveryCall) {
  support::RecordingTerminal screen(true, 132, true);
  screen.stdinTerminal = false;
  screen.cursorAnswer = 17;
  support::RecordingTerminal stream(false, 0, false);
  stream.charset = ScreenCharset::latin1;
  stream.escapes = false;
  stream.noColour = true;
  for (support::RecordingTerminal* target : {&screen, &stream}) {
    TerminalWrapper wrapper(*target);
    EXPECT_EQ(wrapper.stdoutIsTerminal(), target->stdoutIsTerminal());
    EXPECT_EQ(wrapper.stdinIsTerminal(), target->stdinIsTerminal());
    EXPECT_EQ(wrapper.drawsUtf8(), target->drawsUtf8());
    EXPECT_EQ(wrapper.screenCharset(), target->screenCharset());
    EXPECT_EQ(wrapper.takesEscapes(), target->takesEscapes());
    EXPECT_EQ(wrapper.colourRefused(), target->colourRefused());
    EXPECT_EQ(wrapper.width(), target->width());
    EXPECT_EQ(wrapper.cursorColumn(10), target->cursorColumn(10));
    EXPECT_TRUE(wrapper.outputStatus().ok());
  }
  EXPECT_NE(screen.stdoutIsTerminal(), screen.stdinIsTerminal());  // told apart

  TerminalWrapper wrapper(screen);
  screen.input = {"first", "second"};
  wrapper.writeOut("out");
  wrapper.writeError("err");
  wrapper.clearControllingTerminal();
  wrapper.pause(5);
  wrapper.discardTypedKeys();
  wrapper.waitForKey();
  std::string line;
  EXPECT_TRUE(wrapper.readInputLine(line));
  EXPECT_EQ(line, "first");
  EXPECT_EQ(screen.out, "out");
  EXPECT_EQ(screen.err, "err");
  EXPECT_EQ(screen.clears, 1);
  EXPECT_EQ(screen.events, (std::vector<std::string>{"pause", "discard", "wait"}));
  EXPECT_EQ(screen.input, std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace mossbell::platform
