/*
 * Reads the output status once, after the writing, and turns a refusal into one message and a
 * nonzero status.
 */
#include "console/write_error.h"

#include <string>

namespace mossbell {

int statusAfterWriting(platform::Terminal& terminal, std::string_view program, int status) {
  platform::Status written = terminal.outputStatus();
  if (written.ok()) return status;
  terminal.writeError(std::string(program) + ": write error: " + written.errorText + "\n");
  return status > 1 ? status : 1;
}

}  // namespace mossbell
