#include "install/problem.h"

namespace mossbell::install {

std::string Problem::line() const {
  return (where.empty() ? std::string("mossbell-install") : where) +
         (level == Level::problem ? ": problem: " : ": note: ") + text;
}

std::string Problem::errorLine() const {
  return "mossbell-install: " + (where.empty() ? std::string() : where + " ") + text + "\n";
}

}  // namespace mossbell::install
