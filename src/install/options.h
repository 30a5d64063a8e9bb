// The installer's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/board_files.h"

namespace mossbell::install {

struct InstallOptions {
  std::string directory = ".";
  BoardChoices choices;
  bool anyItemGiven = false;  // a colour, title, path or name came from the command line
  bool batch = false;
  bool force = false;
  bool resetHistory = false;
  bool check = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments (without the program name). On bad usage returns
// nothing and sets `error` to a one-line message.
std::optional<InstallOptions> parseOptions(const std::vector<std::string>& args,
                                           std::string& error);

// The --help text.
std::string usageText();

}  // namespace mossbell::install
