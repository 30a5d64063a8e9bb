// The installer's command line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "install/board_files.h"
#include "install/problem.h"

namespace mossbell::install {

// The board items given on the command line, as typed; nothing where an
// item was not given.
struct GivenItems {
  std::array<std::optional<int>, 6> colours;  // frame, title, heading, name, middle, right
  std::optional<std::string> title;
  std::optional<std::string> callerRecord;
  std::optional<std::string> bulletinBase;
  std::optional<std::vector<std::string>> excluded;  // every --exclude, in order

  // Whether a colour, the title or a path (items of MossBell.Cfg) was given.
  bool anyConfigurationItem() const;
  bool any() const { return anyConfigurationItem() || excluded.has_value(); }
};

struct InstallOptions {
  std::string directory = ".";
  GivenItems given;
  bool batch = false;
  bool force = false;
  bool resetHistory = false;
  bool check = false;
  std::vector<std::string> accounts;  // every --account, in order
  bool preview = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments (without the program name): the options, or on bad
// usage the problem, in one line.
OrProblem<InstallOptions> parseOptions(const std::vector<std::string>& args);

// The --help text.
std::string usageText();

}  // namespace mossbell::install
