/*
 * Builds the three printed forms of a Problem: only line() omits the line end, only errorLine()
 * leaves out the level, and only answerLine() leaves out the place.
 */
#include "install/problem.h"

namespace mossbell::install {

std::string Problem::line() const {
  return (where.empty() ? std::string("mossbell-install") : where) +
         (level == Level::problem ? ": problem: " : ": note: ") + text;
}

std::string Problem::errorLine() const {
  return "mossbell-install: " + (where.empty() ? std::string() : where + " ") + text + "\n";
}

std::string Problem::answerLine() const {
  return (level == Level::problem ? "  Not usable: " : "  Note: ") + text + ".\n";
}

}  // namespace mossbell::install
