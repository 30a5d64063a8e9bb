/*
 * Checks the choices made for a board and builds the bytes of the text files that hold them. Each
 * single check returns nullopt for a value that passes and otherwise one Problem for the first
 * rule broken, while the problemsWith functions collect the results of many checks, so several
 * faults can be reported together. The byte builders check nothing and write each value as it
 * stands on its own CRLF line, so run the checks first: a line end inside a value would shift
 * every line after it.
 */
#include "install/board_files.h"

#include <algorithm>

#include "fileio/text_line_reader.h"

namespace mossbell::install {
namespace {

bool holdsLineBreakingByte(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos;
}

}  // namespace

std::optional<Problem> problemWithColour(int colour) {
  if (colour >= 0 && colour <= 15) return std::nullopt;
  return problemOf("colour " + std::to_string(colour) + " is not a colour number from 0 to 15");
}

// Returns the index of the first control byte, tab included. The cast matters where char is
// signed: byte 196 would otherwise read as -60, fall below 32 and be refused as a control byte.
std::optional<std::size_t> controlByteIn(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) return i;
  }
  return std::nullopt;
}

std::optional<Problem> problemWithTitle(std::string_view title) {
  // Must come before the control byte check, which also matches bytes 10, 13 and 26 and would
  // report them in its more general words.
  if (holdsLineBreakingByte(title)) return problemOf("the title holds a line end or byte 26");
  if (std::optional<std::size_t> control = controlByteIn(title)) {
    return problemOf("the title holds the control byte " +
                     std::to_string(static_cast<unsigned char>(title[*control])) +
                     ", which callers' terminals would take as a command");
  }
  // Counts bytes, not characters, so a character encoded in several bytes uses up several places.
  if (title.size() > titleWidth) {
    return problemOf("the title is " + std::to_string(title.size()) +
                     " bytes; the box shows at most " + std::to_string(titleWidth));
  }
  return std::nullopt;
}

// A line longer than the run reads back makes every run fail.
std::optional<Problem> problemWithLineLength(std::string_view what, std::string_view text) {
  // The limit itself passes, and the CRLF that the byte builders add is not counted.
  if (text.size() <= maxLineLength) return std::nullopt;
  return problemOf(std::string(what) + " is " + std::to_string(text.size()) +
                   " bytes; mossbell reads lines of at most " + std::to_string(maxLineLength));
}

namespace {

// What problemWithPathOn says, with `deviceProblem` for a path that names
// a device.
std::optional<Problem> problemWithPathNamed(std::string_view what, std::string_view path,
                                            const platform::SystemConventions& system,
                                            const std::string& deviceProblem) {
  std::string named = "the " + std::string(what);
  if (path.empty()) return problemOf(named + " is empty");
  if (holdsLineBreakingByte(path)) return problemOf(named + " holds a line end or byte 26");
  if (platform::reachesAnotherNamespace(path, system)) {
    return problemOf(named + " " + std::string(leadsElsewhere));
  }
  // The wording comes from the caller because a bulletin base that names a device gets a message
  // of its own, while other paths share one.
  if (platform::namesADevice(path, system)) return problemOf(deviceProblem);
  if (platform::namesAStream(path, system)) {
    return problemOf(named + " " + std::string(namesAStreamWords));
  }
  return problemWithLineLength(named, path);
}

}  // namespace

std::optional<Problem> problemWithPathOn(std::string_view what, std::string_view path,
                                         const platform::SystemConventions& system) {
  return problemWithPathNamed(what, path, system,
                              "the " + std::string(what) + " " + std::string(namesADeviceWords));
}

std::optional<Problem> problemWithPath(std::string_view what, std::string_view path) {
  return problemWithPathOn(what, path, platform::systemConventions());
}

std::optional<Problem> problemWithBaseOn(std::string_view base,
                                         const platform::SystemConventions& system) {
  if (std::optional<Problem> problem =
          problemWithPathNamed("bulletin base", base, system, baseNamesADevice)) {
    return problem;
  }
  if (!platform::interpreterTakesLiterally(base, system)) {
    return problemOf(baseTheInterpreterWouldChange);
  }
  // A separate limit from the line length already checked above; a base has to meet both.
  if (base.size() > maxBaseLength) {
    return problemOf("the bulletin base is " + std::to_string(base.size()) +
                     " characters; at most " + std::to_string(maxBaseLength) +
                     " fit the converter's command line");
  }
  return std::nullopt;
}

// What a run would fail on, and a base that begins with - (a run hands it
// over as ./-BASE.ans, but the installer writes none that needs it).
std::optional<Problem> problemWithBase(std::string_view base) {
  std::optional<Problem> problem = problemWithBaseOn(base, platform::systemConventions());
  // Looked at only when nothing else is wrong, so an earlier problem is never overwritten.
  if (!problem && base.starts_with('-')) {
    problem = problemOf(
        "the bulletin base begins with -, which the board's programs could take for an option");
  }
  return problem;
}

// Gives the path as a system that drops trailing dots and spaces would open it, or nullopt if that
// changes nothing. With / as a separator, "logs. /day." is taken as "logs. " and "day." and comes
// back as "logs/day".
std::optional<std::string> pathAsOpened(std::string_view path,
                                        const platform::SystemConventions& system) {
  if (!system.dropsTrailingDotsAndSpaces) return std::nullopt;
  std::string opened;
  std::size_t start = 0;
  // The <= lets the empty part after a final separator go through the loop too. After the last
  // part, end equals path.size(), so start becomes one more and the loop stops.
  while (start <= path.size()) {
    std::size_t end = std::min(path.find_first_of(system.separators, start), path.size());
    std::string_view part = path.substr(start, end - start);
    // These two parts are directory references, so their dots must stay; stripping them would turn
    // "../a" into "/a".
    if (part != "." && part != "..") {
      // A part made up only of dots and spaces, such as "...", has no byte to keep and becomes
      // empty, though its separator is still copied.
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

std::optional<Problem> problemWithDroppedEnds(std::string_view what, std::string_view opened,
                                              const platform::SystemConventions& system) {
  std::optional<std::string> instead = pathAsOpened(opened, system);
  if (!instead) return std::nullopt;
  return problemOf("the " + std::string(what) + " ends a part of \"" + std::string(opened) +
                   "\" in a space or dot, which Windows drops, so a run opens \"" + *instead +
                   "\" instead");
}

std::optional<Problem> problemWithName(std::string_view name) {
  if (holdsLineBreakingByte(name)) {
    return problemOf("the excluded name \"" + std::string(name) + "\" holds a line end or byte 26");
  }
  return problemWithLineLength("an excluded name", name);
}

std::vector<Problem> problemsWithConfiguration(const BoardChoices& choices) {
  std::vector<Problem> problems;
  auto note = [&](std::optional<Problem> problem) {
    if (problem) problems.push_back(std::move(*problem));
  };
  for (std::size_t i = 0; i < choices.colours.size(); ++i) {
    // Puts the setting's name before the message, as in "the NAME colour 16 is not a colour number
    // from 0 to 15". This relies on configurationItems listing the colours first, in the same
    // order as choices.colours.
    if (std::optional<Problem> problem = problemWithColour(choices.colours[i])) {
      note(problemOf("the " + std::string(configurationItems[i].name) + " " + problem->text));
    }
  }
  note(problemWithTitle(choices.title));
  note(problemWithPath("caller record path", choices.callerRecord));
  note(problemWithBase(choices.bulletinBase));
  platform::SystemConventions system = platform::systemConventions();
  note(problemWithDroppedEnds("caller record path", choices.callerRecord, system));
  // The suffix is added first because the check needs the full name that a run opens; a dot ending
  // the base is then judged with the suffix behind it.
  note(problemWithDroppedEnds("bulletin base", choices.bulletinBase + std::string(bulletinSuffix),
                              system));
  return problems;
}

std::vector<Problem> problemsWithNames(const std::vector<std::string>& names) {
  std::vector<Problem> problems;
  for (const std::string& name : names) {
    if (std::optional<Problem> problem = problemWithName(name)) {
      problems.push_back(std::move(*problem));
    }
  }
  return problems;
}

std::vector<Problem> problemsWith(const BoardChoices& choices) {
  std::vector<Problem> problems = problemsWithConfiguration(choices);
  for (Problem& problem : problemsWithNames(choices.excluded)) {
    problems.push_back(std::move(problem));
  }
  return problems;
}

// The lines carry no labels, so a value is known only by its position: the colours in order, then
// title, caller record path and bulletin base. Changing the order here changes what each line
// means to its reader.
std::string configurationBytes(const BoardChoices& choices) {
  std::string bytes;
  for (int colour : choices.colours) bytes += std::to_string(colour) + "\r\n";
  bytes += choices.title + "\r\n" + choices.callerRecord + "\r\n" + choices.bulletinBase + "\r\n";
  return bytes;
}

std::string exclusionBytes(const std::vector<std::string>& names) {
  // An empty list still yields one blank line instead of a file of zero bytes.
  if (names.empty()) return "\r\n";
  std::string bytes;
  for (const std::string& name : names) bytes += name + "\r\n";
  return bytes;
}

// Yields historyLines blank lines of two bytes each, so a new history has its full number of lines
// before anything is recorded.
std::string freshHistoryBytes() {
  std::string bytes;
  for (std::size_t i = 0; i < historyLines; ++i) bytes += "\r\n";
  return bytes;
}

}  // namespace mossbell::install
