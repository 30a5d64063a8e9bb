/*
 * Decides from the argument list alone whether the program answers with a text instead of running.
 * Nothing is printed here: `main` writes the returned text, and an empty optional sends it on to
 * the run.
 */
#include "run/command_line.h"

namespace mossbell {
namespace {

// The exit statuses listed here repeat the constants of run_control.h by hand, so a change to
// either must be made in both.
constexpr std::string_view usage =
    "Usage: mossbell\n"
    "Run after each caller, in the board directory: adds the board's latest caller\n"
    "to the history MOSSBELL.DAT, writes the bulletin of the five latest callers\n"
    "and hands it to ansi2mec and mecca. Reads MossBell.Cfg, the caller record it\n"
    "names and DONOT.INC from the current directory; asks nothing.\n"
    "\n"
    "  --help      show this help and do nothing else\n"
    "  --version   show the version and do nothing else\n"
    "Any other arguments are ignored.\n"
    "\n"
    "Exit status: 0 done (also when the caller is listed in DONOT.INC or the\n"
    "caller record holds no name), 1 a stage failed (its two lines say which)\n"
    "or standard output did not take this help or the version, 255 a failure\n"
    "outside every stage.\n";

}  // namespace

std::optional<std::string> answerWithoutRunning(const std::vector<std::string>& args,
                                                std::string_view version) {
  // The count comes first because `args[0]` does not exist in an empty list.
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--help") return std::string(usage);
  if (args[0] == "--version") return "mossbell " + std::string(version) + "\n";
  return std::nullopt;
}

}  // namespace mossbell
