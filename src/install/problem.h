// The installer's one way to tell what is wrong: a value that its steps
// return and that is printed in one place.
#pragma once

#include <string>
#include <vector>

namespace mossbell::install {

// One thing found wrong, in one line: where (a file, a file and line, or
// nothing), and what it means with its fix. In --check a problem makes the
// run fail, lose its work or show a broken bulletin, and a note is
// something the run takes in its stride that may not be what the sysop
// meant; when the installer refuses, each reason is a problem.
struct Problem {
  enum class Level { problem, note };
  Level level = Level::problem;
  std::string where;  // "FILE:LINE", "FILE", or empty when no file applies
  std::string text;   // what it means, and the fix

  bool operator==(const Problem&) const = default;
  // As --check prints it, without the line end: "FILE:LINE: problem: TEXT",
  // "FILE: note: TEXT", or, where no file applies, "mossbell-install: note:
  // TEXT".
  std::string line() const;
  // As the installer reports it on standard error, with the line end:
  // "mossbell-install: FILE TEXT", or "mossbell-install: TEXT".
  std::string errorLine() const;
};

// A problem of the installer's own, where no file applies.
inline Problem problemOf(std::string text) {
  return {Problem::Level::problem, "", std::move(text)};
}

}  // namespace mossbell::install
