// mossbell: after each caller, adds the caller to the board's history of the
// five latest callers and writes the colour bulletin that shows them. It
// takes no arguments: "--help" or "--version" alone is answered without a
// run (a standard output that refuses the answer gives status 1), and
// anything else on the command line is ignored. The run's own console never
// ends a run, whatever standard output does with it.
#include <exception>
#include <string>
#include <vector>

#include "console/write_error.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/last_resort.h"
#include "run/run_control.h"

#ifndef MOSSBELL_VERSION
#error "MOSSBELL_VERSION must name the program's version"
#endif

int main(int argc, char** argv) {
  std::set_terminate(mossbell::endOutOfMemory);
  try {
    // The terminal first: it makes sure the standard streams are open.
    auto terminal = mossbell::platform::makeTerminal();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto answer = mossbell::answerWithoutRunning(args, MOSSBELL_VERSION)) {
      terminal->writeOut(*answer);
      return mossbell::statusAfterWriting(*terminal, "mossbell", mossbell::exitNormal);
    }
    auto files = mossbell::platform::makeFileSystem();
    auto processes = mossbell::platform::makeProcessRunner();
    auto accounts = mossbell::platform::makeAccounts();
    return mossbell::runMossbell(*files, *terminal, *processes, *accounts);
  } catch (...) {
    return mossbell::reportOutOfMemoryAtStart();  // not even the platform could be set up
  }
}
