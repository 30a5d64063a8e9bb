// The screen cases' board: a program run on a pseudo-terminal whose output
// drives a terminal emulator, read back cell by cell. The cases in
// screen_cases.cpp are written once against this fixture; each screen test
// program (screen_test.cpp: the Linux build on the terminal;
// wine_screen_test.cpp: the Windows build under wine, which draws its
// console on the terminal) defines the members marked as its own, and adds
// the cases only it has.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/board_dir.h"
#include "support/emulated_screen.h"
#include "support/program.h"

namespace mossbell::cases {

class ScreenTest : public ::testing::Test {
 protected:
  // Each program's own. Puts stand-ins into bin_ that print "ansi2mec
  // stand-in" and "mecca stand-in", each ending its line, and sets
  // program_; skips the test, saying why, when the system it needs is not
  // there.
  void SetUp() override;
  // The built mossbell in the board, with its three standard streams on the
  // screen's terminal, in a UTF-8 locale.
  support::Launch onTerminal() const;
  // Replaces the stand-in `name` (ansi2mec or mecca) by one that prints
  // `text` (letters, digits and spaces), ending the line when `endsLine`.
  void writeStandIn(const std::string& name, const std::string& text, bool endsLine) const;

  // The board's caller is `name`, listed in DONOT.INC after SYSOP.
  static void writeListedCaller(const std::string& name) {
    support::writeBoard({.callerName = name, .exclusions = "SYSOP\r\n" + name + "\r\n"});
  }

  support::BoardDir dir_;
  std::string bin_ = dir_.path() + "/bin";
  std::string program_;  // the built mossbell that onTerminal starts
};

// A run on a screen that held old text, and every row it leaves.
class ScreenRows : public ScreenTest, public ::testing::WithParamInterface<support::RowsCase> {};

// The suite of the single screen tests, in every program.
using Screen = ScreenTest;

}  // namespace mossbell::cases
