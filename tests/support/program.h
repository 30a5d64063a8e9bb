// Runs the built mossbell binary in a board directory, as a board would.
#pragma once

#include <string>
#include <vector>

namespace mossbell::support {

struct ProgramResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;  // every byte written to standard output
  std::string err;  // every byte written to standard error
  bool timedOut = false;
};

// Runs the binary with `args` in `dir`, standard output and error to files,
// standard input from /dev/null, without a controlling terminal, and with
// `binDir` first on PATH. Kills it after `timeoutSeconds`. When `fd3Path` is
// given, that file is open on descriptor 3 of the program. `program` names
// another binary to run instead of mossbell.
ProgramResult runProgram(const std::string& dir, const std::string& binDir,
                         const std::vector<std::string>& args = {}, int timeoutSeconds = 30,
                         const std::string& fd3Path = "", const std::string& program = "");

// Writes stand-in "ansi2mec" and "mecca" scripts into `binDir`. Each appends
// its name, its argument count and each argument to `dir`/calls.log, and
// prints one line. The converter writes BASE.mec holding `mecContent`.
void writeStandIns(const std::string& binDir, const std::string& mecContent = "MEC\r\n",
                   bool withConverter = true);

}  // namespace mossbell::support
