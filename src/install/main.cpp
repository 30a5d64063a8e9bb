// mossbell-install: creates the three board files that mossbell reads, or
// checks an existing board directory.
#include <string>
#include <vector>

#include "install/installer.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto files = mossbell::platform::makeFileSystem();
  auto terminal = mossbell::platform::makeTerminal();
  return mossbell::install::runInstaller(args, *files, *terminal);
}
