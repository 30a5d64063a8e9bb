// mossbell: after each caller, adds the caller to the board's history of the
// five latest callers and writes the colour bulletin that shows them. It
// takes no arguments; anything on the command line is ignored.
#include "platform/platform.h"
#include "run/run_control.h"

int main() {
  auto files = mossbell::platform::makeFileSystem();
  auto terminal = mossbell::platform::makeTerminal();
  auto processes = mossbell::platform::makeProcessRunner();
  return mossbell::runMossbell(*files, *terminal, *processes);
}
