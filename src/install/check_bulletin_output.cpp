// Where a run writes the bulletin and the converter's output: the base's
// directory, the converter's output file, and paths the system opens as
// other paths.
#include <optional>

#include "install/board_files.h"
#include "install/check_common.h"
#include "install/check_parts.h"

namespace mossbell::install::check {

// cmd's mkdir makes the directories above too, but takes a "/" for the
// start of an option.
std::string makeDirectoryCommand(std::string directory, const Findings& findings) {
  const platform::SystemConventions& system = findings.system();
  if (system.posixShell) return "mkdir -p " + quotedFor(directory, system);
  for (char& c : directory) {
    if (c == '/') c = '\\';
  }
  return "mkdir " + quotedFor(directory, system);
}

std::string missingBulletinDirectory(platform::BoardInspection& inspection, const Text& base,
                                     const Findings& findings) {
  std::optional<std::string> directory = directoryOf(base);
  if (!directory || inspection.isDirectory(*directory)) return "";
  return "the bulletin's directory " + *directory + " does not exist; " + afterHistory +
         " and writes no bulletin (or correct the base); fix: " +
         makeDirectoryCommand(findings.fullPath(*directory), findings);
}

void checkConverterOutput(platform::FileSystem& files, platform::BoardInspection& inspection,
                          const BulletinSettings& settings, Findings& findings) {
  // A base refused for itself is named by its own finding (and may be too
  // long to take the ending).
  if (problemWithBaseOn(settings.bulletinBase, findings.system())) return;
  std::string source = sourcePath(settings.bulletinBase);
  if (openStatus(files, source).kind != ErrorKind::notRegularFile) return;
  bool posix = findings.system().posixShell;
  std::string removal = inspection.isDirectory(source) ? "rmdir" : posix ? "rm" : "del";
  findings.problem(source, "the converter's output " + source +
                               " is not a regular file (a directory, FIFO or device, or a link "
                               "to one); " +
                               afterHistory +
                               " where it adds its last lines (a run writes the file anew); fix: " +
                               removal + " " + findings.pasted(source));
}

bool checkDroppedEnds(const std::string& where, std::string_view what, const Text& opened,
                      Findings& findings) {
  std::optional<Problem> problem = problemWithDroppedEnds(what, opened, findings.system());
  if (!problem) return true;
  findings.problem(where, problem->text +
                              "; it reads or writes that file, not the one meant; fix: "
                              "write the path without them");
  return false;
}

}  // namespace mossbell::install::check
