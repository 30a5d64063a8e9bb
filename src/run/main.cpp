// mossbell: after each caller, adds the caller to the board's history of the
// five latest callers and writes the colour bulletin that shows them. It
// takes no arguments; anything on the command line is ignored.
#include "platform/platform.h"
#include "run/last_resort.h"
#include "run/run_control.h"

int main() {
  try {
    // The terminal first: it makes sure the standard streams are open.
    auto terminal = mossbell::platform::makeTerminal();
    auto files = mossbell::platform::makeFileSystem();
    auto processes = mossbell::platform::makeProcessRunner();
    return mossbell::runMossbell(*files, *terminal, *processes);
  } catch (...) {
    return mossbell::reportOutOfMemoryAtStart();  // not even the platform could be set up
  }
}
