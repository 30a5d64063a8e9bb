#include "install/board_files.h"

#include <algorithm>

#include "fileio/text_line_reader.h"

namespace mossbell::install {
namespace {

bool holdsLineBreakingByte(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos;
}

}  // namespace

std::string problemWithColour(int colour) {
  if (colour >= 0 && colour <= 15) return "";
  return "colour " + std::to_string(colour) + " is not a colour number from 0 to 15";
}

std::optional<std::size_t> controlByteIn(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) return i;
  }
  return std::nullopt;
}

std::string problemWithTitle(std::string_view title) {
  if (holdsLineBreakingByte(title)) return "the title holds a line end or byte 26";
  if (std::optional<std::size_t> control = controlByteIn(title)) {
    return "the title holds the control byte " +
           std::to_string(static_cast<unsigned char>(title[*control])) +
           ", which callers' terminals would take as a command";
  }
  if (title.size() > titleWidth) {
    return "the title is " + std::to_string(title.size()) + " bytes; the box shows at most " +
           std::to_string(titleWidth);
  }
  return "";
}

// A line longer than the run reads back makes every run fail.
std::string problemWithLineLength(std::string_view what, std::string_view text) {
  if (text.size() <= maxLineLength) return "";
  return std::string(what) + " is " + std::to_string(text.size()) +
         " bytes; mossbell reads lines of at most " + std::to_string(maxLineLength);
}

std::string problemWithPath(std::string_view what, std::string_view path) {
  if (path.empty()) return "the " + std::string(what) + " is empty";
  if (holdsLineBreakingByte(path))
    return "the " + std::string(what) + " holds a line end or byte 26";
  if (platform::reachesAnotherNamespace(path, platform::systemConventions())) {
    return "the " + std::string(what) + " " + std::string(leadsElsewhere);
  }
  return problemWithLineLength("the " + std::string(what), path);
}

std::string problemWithBaseOn(std::string_view base, const platform::SystemConventions& system) {
  std::string problem = problemWithPath("bulletin base", base);
  if (!problem.empty()) return problem;
  if (!platform::interpreterTakesLiterally(base, system)) return baseTheInterpreterWouldChange;
  if (platform::namesADevice(base, system)) return baseNamesADevice;
  if (base.size() > maxBaseLength) {
    return "the bulletin base is " + std::to_string(base.size()) + " characters; at most " +
           std::to_string(maxBaseLength) + " fit the converter's command line";
  }
  return "";
}

// What a run would fail on, and a base that begins with - (a run hands it
// over as ./-BASE.ans, but the installer writes none that needs it).
std::string problemWithBase(std::string_view base) {
  std::string problem = problemWithBaseOn(base, platform::systemConventions());
  if (problem.empty() && base.starts_with('-')) {
    problem =
        "the bulletin base begins with -, which the board's programs could take for an option";
  }
  return problem;
}

std::optional<std::string> pathAsOpened(std::string_view path,
                                        const platform::SystemConventions& system) {
  if (!system.dropsTrailingDotsAndSpaces) return std::nullopt;
  std::string opened;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find_first_of(system.separators, start), path.size());
    std::string_view part = path.substr(start, end - start);
    if (part != "." && part != "..") {
      std::size_t kept = part.find_last_not_of(". ");
      part = part.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
    }
    opened += part;
    if (end < path.size()) opened.push_back(path[end]);
    start = end + 1;
  }
  if (opened == path) return std::nullopt;
  return opened;
}

std::string problemWithDroppedEnds(std::string_view what, std::string_view opened,
                                   const platform::SystemConventions& system) {
  std::optional<std::string> instead = pathAsOpened(opened, system);
  if (!instead) return "";
  return "the " + std::string(what) + " ends a part of \"" + std::string(opened) +
         "\" in a space or dot, which Windows drops, so a run opens \"" + *instead + "\" instead";
}

std::string problemWithName(std::string_view name) {
  if (holdsLineBreakingByte(name))
    return "the excluded name \"" + std::string(name) + "\" holds a line end or byte 26";
  return problemWithLineLength("an excluded name", name);
}

std::vector<std::string> problemsWithConfiguration(const BoardChoices& choices) {
  std::vector<std::string> problems;
  auto note = [&](std::string problem) {
    if (!problem.empty()) problems.push_back(std::move(problem));
  };
  for (std::size_t i = 0; i < choices.colours.size(); ++i) {
    std::string problem = problemWithColour(choices.colours[i]);
    if (!problem.empty()) note("the " + std::string(colourItems[i]) + " " + problem);
  }
  note(problemWithTitle(choices.title));
  note(problemWithPath("caller record path", choices.callerRecord));
  note(problemWithBase(choices.bulletinBase));
  platform::SystemConventions system = platform::systemConventions();
  note(problemWithDroppedEnds("caller record path", choices.callerRecord, system));
  note(problemWithDroppedEnds("bulletin base", choices.bulletinBase + std::string(bulletinSuffix),
                              system));
  return problems;
}

std::vector<std::string> problemsWithNames(const std::vector<std::string>& names) {
  std::vector<std::string> problems;
  for (const std::string& name : names) {
    std::string problem = problemWithName(name);
    if (!problem.empty()) problems.push_back(std::move(problem));
  }
  return problems;
}

std::vector<std::string> problemsWith(const BoardChoices& choices) {
  std::vector<std::string> problems = problemsWithConfiguration(choices);
  for (std::string& problem : problemsWithNames(choices.excluded)) {
    problems.push_back(std::move(problem));
  }
  return problems;
}

std::string configurationBytes(const BoardChoices& choices) {
  std::string bytes;
  for (int colour : choices.colours) bytes += std::to_string(colour) + "\r\n";
  bytes += choices.title + "\r\n" + choices.callerRecord + "\r\n" + choices.bulletinBase + "\r\n";
  return bytes;
}

std::string exclusionBytes(const std::vector<std::string>& names) {
  if (names.empty()) return "\r\n";
  std::string bytes;
  for (const std::string& name : names) bytes += name + "\r\n";
  return bytes;
}

std::string freshHistoryBytes() {
  std::string bytes;
  for (std::size_t i = 0; i < historyLines; ++i) bytes += "\r\n";
  return bytes;
}

}  // namespace mossbell::install
