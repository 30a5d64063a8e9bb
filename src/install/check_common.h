// What the checks of a board share: the findings collected, the board's
// file names, and how a run ends at each stage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board_facts.h"
#include "install/board_check.h"
#include "platform/platform.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {

using Level = Finding::Level;
using platform::ErrorKind;

inline const std::string configurationName(configurationFileName);
inline const std::string exclusionName(exclusionFileName);
inline const std::string historyName(historyFileName);

class Findings {
 public:
  void problem(std::string text) { all_.push_back({Level::problem, std::move(text)}); }
  void note(std::string text) { all_.push_back({Level::note, std::move(text)}); }
  std::vector<Finding> take() { return std::move(all_); }

 private:
  std::vector<Finding> all_;
};

// "NAME line N".
std::string at(const std::string& name, std::int64_t line);

// How a run ends when it reaches the stage of `pair` and fails there.
std::string endsWith(const MessagePair& pair);

std::string sedFix(const std::string& name);

// The bytes as a code page 437 screen shows them, written in UTF-8 so that
// no byte reaches the terminal as a control code.
std::string onScreen(std::string_view bytes);

// Text typed in UTF-8 as a UTF-8 terminal shows it; control bytes as their
// code page 437 glyphs.
std::string asTyped(std::string_view bytes);

// A board file the run cannot open: what it is, and the fix.
std::string unopenable(const std::string& name, const platform::Status& status,
                       std::string_view ending);

// Whether the file at `path` is a link that a run would refuse (named by
// checkLinks, so nothing else reports it).
bool isRefusedLink(platform::FileSystem& files, const std::string& path);

// How opening `path` for reading goes (the file is closed again).
platform::Status openStatus(platform::FileSystem& files, const std::string& path);

// The directory part of `path` by this system's path rules; nothing when it has none.
std::optional<std::string> directoryOf(const std::string& path);

inline const std::string callerEnd = endsWith(callerRecordPair);

inline const std::string recordFix =
    "fix: write the path of the record the board writes after each call";

inline const std::string afterHistory =
    "every run adds the caller to the history, then " + endsWith(historyPair);

// What the board's compiler does with a base it cannot find.
inline const std::string compilerMisses =
    "it reports \"File not found\" and writes nothing, while the run still ends with \"Done.\" "
    "and status 0";

inline const std::string configurationEnd = endsWith(configurationPair);

// Why a run's reader refuses a line: the line limit, or the bound on the
// bytes a line takes up as stored.
inline const std::string lineTooLong = "longer than 32,766 bytes, or over " +
                                       std::to_string(maxRawLineBytes >> 20) +
                                       " MiB counted with its zero bytes";

inline const std::string exclusionEnd =
    "every run for a caller with a name " + endsWith(exclusionListPair);

inline const std::string historyEnd = endsWith(historyPair);

}  // namespace mossbell::install::check
