/*
 * Builds the closing text as one string, its shell form chosen by the conventions passed in. Paths
 * are joined first and then quoted as a whole. An unknown board becomes the placeholder BOARD,
 * explained in a last line, while an unknown program directory just leaves the bare file name.
 */
#include "install/next_steps.h"

#include "install/check_common.h"

namespace mossbell::install {

std::string programFile(const std::string& name, const platform::SystemConventions& system) {
  return name + (system.posixShell ? "" : ".exe");
}

namespace {

// The program `name` as the closing lines start it: its full path, quoted,
// when its directory is known; else its name, found on PATH.
std::string program(const NextStepPlaces& places, const std::string& name,
                    const platform::SystemConventions& system) {
  std::string file = programFile(name, system);
  if (!places.programs) return file;
  return check::quotedFor(check::fullPathIn(*places.programs, file, system), system);
}

}  // namespace

std::string nextStepsText(const NextStepPlaces& places, const platform::SystemConventions& system) {
  std::string board = places.board ? check::quotedFor(*places.board, system) : "BOARD";
  std::string text = "Next: check the board with\n  " +
                     program(places, "mossbell-install", system) + " --dir " + board +
                     " --check\nthen call mossbell from the board's " + "after-call event:\n";
  if (system.posixShell) {
    // The shell groups && and || from the left, so logger runs when either cd or mossbell fails,
    // and $? is the status of the one that did.
    text += "  cd " + board + " && " + program(places, "mossbell", system) +
            " || logger \"mossbell failed: $?\"\n"
            "(with ansi2mec and mecca on the event's PATH, in a directory that only\n"
            "root or the board's account may write)\n";
  } else {
    // With the board known this is a full path, so the log line does not depend on the current
    // directory.
    std::string log =
        places.board
            ? check::quotedFor(check::fullPathIn(*places.board, "EVENTS.LOG", system), system)
            : "BOARD\\EVENTS.LOG";
    // Without /d, cd would not change the drive; "if errorlevel 1" holds for an exit status of 1
    // or more.
    text += "  cd /d " + board + "\n  " + program(places, "mossbell", system) +
            "\n  if errorlevel 1 echo mossbell failed >> " + log + "\n";
  }
  if (!places.board) text += "(BOARD: the board directory's full path, quoted)\n";
  return text;
}

}  // namespace mossbell::install
