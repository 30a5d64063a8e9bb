/*
 * Reports failures that belong to no stage, either through a Terminal or, when there may be none,
 * through the platform's emergency write. Both ways send the message piece by piece, since joining
 * the pieces into one string could need memory that is gone.
 */
#include "run/last_resort.h"

#include <cstdlib>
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

int reportLastResort(platform::Terminal& terminal, std::string_view text,
                     std::string_view where) noexcept {
  for (std::string_view piece :
       {std::string_view("\r\n"), text, std::string_view(" "), where, std::string_view("\r\n")}) {
    terminal.writeOut(piece);
  }
  // With either stream redirected, the report ends here, so an unattended run does not wait for a
  // key.
  if (terminal.stdinIsTerminal() && terminal.stdoutIsTerminal()) {
    terminal.writeOut("\r\nHit any key to return to system");
    terminal.pause(500);
    // Keys typed before or during the pause are dropped, so that they cannot answer the prompt
    // unseen.
    terminal.discardTypedKeys();
    terminal.waitForKey();
    terminal.discardTypedKeys();
    terminal.writeOut("\r\n");
  }
  return exitLastResort;
}

namespace {

void writeOutOfMemory(std::string_view where) noexcept {
  for (std::string_view piece : {std::string_view("\r\n"), outOfMemoryText, std::string_view(" "),
                                 where, std::string_view("\r\n")}) {
    platform::writeEmergency(piece);
  }
}

}  // namespace

int reportOutOfMemoryAtStart() noexcept {
  writeOutOfMemory(atStartText);
  return exitLastResort;
}

void endOutOfMemory() noexcept {
  writeOutOfMemory(noExceptionText);
  // A terminate handler must not return. `_Exit` also skips static destructors and atexit
  // handlers.
  std::_Exit(exitLastResort);
}

}  // namespace mossbell
