#include "run/last_resort.h"

#include <string>

#include "run/run_control.h"

namespace mossbell {

std::string_view lastResortText(platform::ErrorKind kind) {
  switch (kind) {
    case platform::ErrorKind::diskFull:
      return "Disk full";
    case platform::ErrorKind::accessDenied:
      return "Permission denied";
    case platform::ErrorKind::deviceError:
      return "Device I/O error";
    default:
      return "Path/File access error";
  }
}

int reportLastResort(platform::Terminal& terminal, std::string_view text, std::string_view where) {
  terminal.writeOut("\r\n" + std::string(text) + " " + std::string(where) + "\r\n");
  if (terminal.stdinIsTerminal() && terminal.stdoutIsTerminal()) {
    terminal.writeOut("\r\nHit any key to return to system");
    terminal.pause(500);
    terminal.discardTypedKeys();
    terminal.waitForKey();
    terminal.discardTypedKeys();
    terminal.writeOut("\r\n");
  }
  return exitLastResort;
}

}  // namespace mossbell
