// mossbell-install: creates the three board files that mossbell reads, or
// checks an existing board directory.
#include <string>
#include <vector>

#include "install/installer.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The terminal first: it makes sure the standard streams are open.
  auto terminal = mossbell::platform::makeTerminal();
  auto files = mossbell::platform::makeFileSystem();
  auto inspection = mossbell::platform::makeBoardInspection();
  auto processes = mossbell::platform::makeProcessRunner();
  auto accounts = mossbell::platform::makeAccounts();
  return mossbell::install::runInstaller(args, *files, *inspection, *terminal, *processes,
                                         *accounts);
}
