// The whole-program cases' board: the built programs in a fresh board
// directory with the stand-in converter and compiler first on PATH, started
// through the launcher of the system the test program is built for
// ("launcher.h": the folder posix/ or windows/ beside this file, which the
// build puts on the include path). The cases in whole_program_cases.cpp are
// written once against this fixture; each system's test program supplies
// the few members below marked as its own, and adds the cases only it has.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "launcher.h"
#include "support/board_dir.h"
#include "support/expectations.h"

namespace mossbell::cases {

// The console lines of a run that converted and compiled its bulletin.
inline const std::string completed =
    support::converterSays + support::compilerSays + support::doneLine;
// The lines every run appends to the converter's output.
inline const std::string appended = "\r\n[repeat] [10][enter]\r\n";
// The stand-ins' log of a plain run on the base LAST.
inline const std::string plainCalls = "ansi2mec 1 [LAST.ans]\nmecca 1 [LAST.mec]\n";

// `fields`, each ended by CR LF.
inline std::string lines(std::initializer_list<std::string> fields) {
  std::string text;
  for (const std::string& f : fields) text += f + "\r\n";
  return text;
}

// The history after JOHN DOE's run on a freshly installed board.
inline std::string johnFirst() {
  return lines({"JOHN DOE", "Hometown  ", "12:00"}) + support::emptyHistory().substr(0, 24);
}

// The names in `dir`.
std::set<std::string> listing(const std::string& dir);

// A fresh board directory with the stand-ins; the board itself is written
// by each test.
class BoardRun : public support::StandInBoard {
 protected:
  // mossbell in the board with `args`.
  support::Launch launch(const std::vector<std::string>& args = {}) const;
  // Runs `launch` to its end; a run that had to be killed fails the test.
  static support::ProgramResult runLaunch(const support::Launch& launch);
  // mossbell, or mossbell-install, in the board with `args`, run to its end.
  support::ProgramResult run(const std::vector<std::string>& args = {}) const;
  support::ProgramResult install(const std::vector<std::string>& args) const;
  // The stand-ins' log of their calls; "" when none was called.
  static std::string calls();
  // The path of `name` in the board directory.
  std::string path(const std::string& name) const;

  // `launch` set so that the stand-in converter writes `bytes` as its output.
  void converterWrites(support::Launch& launch, const std::string& bytes) const;
  // `launch` set so that each stand-in logs the files it inherited open to
  // handles.log, as "NAME:" and " PATH" for each (PATH relative to the board
  // directory when the file is in it).
  static void probeInheritance(support::Launch& launch);

  // Each system's own: the path separator; the fewest forced reinstalls a
  // test of a live board makes (fewer where starting a program is slow); a
  // stream with no descriptor or handle behind it at all; the stand-in
  // program `name`, started directly or taken off PATH; and `launch` set to
  // hand `path`, open for reading and writing, down to the program as the
  // board's event runner could; what --check prints of a board with
  // nothing to report (on Windows, the note that who may write the
  // stand-ins' folder on PATH cannot be read).
  static const std::string separator;
  static const int reinstalls;
  static support::Stream noStream();
  std::string standIn(const std::string& name) const;
  void removeConverter() const;
  static void handDown(support::Launch& launch, const std::string& path);
  std::string cleanCheck() const;
};

class Board : public BoardRun, public ::testing::Test {};
class Installer : public BoardRun, public ::testing::Test {};

// A bulletin base that a shell or the command interpreter would split or
// obey if it were pasted into a command line, or a program would take for
// an option: the converter and the compiler get it as their one argument,
// and nothing else runs. A base beginning with "-" reaches them with the
// current directory in front ("./-n", ".\-n"), never as an option.
struct BaseCase {
  std::string name;
  std::string base;
  friend void PrintTo(const BaseCase& c, std::ostream* out) { *out << c.name; }
};

class BulletinBase : public BoardRun, public ::testing::TestWithParam<BaseCase> {};

}  // namespace mossbell::cases
