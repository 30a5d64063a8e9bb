// The three board files as the installer writes them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board_facts.h"
#include "core/configuration_items.h"
#include "install/problem.h"
#include "platform/platform.h"

namespace mossbell::install {

// The six colour items' defaults, in file order.
constexpr std::array<int, colourItemCount> defaultColours() {
  std::array<int, colourItemCount> colours{};
  for (std::size_t i = 0; i < colourItemCount; ++i) colours[i] = defaultColour(i);
  return colours;
}

// What the sysop chose for a board; the table's defaults until then.
struct BoardChoices {
  std::array<int, colourItemCount> colours = defaultColours();  // in file order
  std::string title{configurationItems[titleItem].defaultValue};
  std::string callerRecord{configurationItems[callerRecordItem].defaultValue};
  std::string bulletinBase{configurationItems[bulletinBaseItem].defaultValue};
  std::vector<std::string> excluded;
};
// The PC colour names 0 to 15.
inline constexpr std::array<std::string_view, 16> colourNames{
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// Each value that would make a run fail or misbehave, as one problem each
// (no file named); empty when all are fine.
std::vector<Problem> problemsWith(const BoardChoices& choices);
// The same for the items of MossBell.Cfg alone, and for the names alone.
std::vector<Problem> problemsWithConfiguration(const BoardChoices& choices);
std::vector<Problem> problemsWithNames(const std::vector<std::string>& names);
// What is wrong with one value; nothing when it is fine.
std::optional<Problem> problemWithColour(int colour);
std::optional<Problem> problemWithTitle(std::string_view title);
// Where `text` holds its first control byte (below 32, or 127); nothing when none.
std::optional<std::size_t> controlByteIn(std::string_view text);
// What a path whose last part names a device (namesADevice) is told, after
// what it is.
inline constexpr std::string_view namesADeviceWords =
    "names a device (CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, a superscript 1, 2 or 3 "
    "counting as the digit, with any ending after . or :), not a file";
// What a path holding a ":" after its drive (namesAStream) is told, after
// what it is: a run refuses it before it opens anything.
inline constexpr std::string_view namesAStreamWords =
    "holds a : after the drive, which names a stream inside a file, not a file; a run refuses "
    "it before it opens anything";
// What would make a run fail on the path `what` names ("caller record
// path"), by the conventions of `system`: empty, a line end or byte 26, a
// path into another namespace (leadsElsewhere), a device (namesADeviceWords),
// a stream (namesAStreamWords), or longer than a line the run reads.
std::optional<Problem> problemWithPathOn(std::string_view what, std::string_view path,
                                         const platform::SystemConventions& system);
// By this system's conventions.
std::optional<Problem> problemWithPath(std::string_view what, std::string_view path);
// The problem with a base that the command interpreter would change.
inline const std::string baseTheInterpreterWouldChange =
    "the bulletin base holds %, \" or a control byte, which the command interpreter would "
    "change in the converter's command line, so a run refuses to start it";
// What a path into a device namespace or to a named pipe is told, after
// what it is: a run refuses it before it opens anything.
inline constexpr std::string_view leadsElsewhere =
    "leads into a device namespace or to a named pipe (\\\\.\\, \\\\?\\ or "
    "\\\\SERVER\\pipe\\), which a run refuses before it opens anything";
// The problem with a base whose last part names a device.
inline const std::string baseNamesADevice =
    "the bulletin base names a device (CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, a "
    "superscript 1, 2 or 3 counting as the digit, with any ending after . or :), so the "
    "bulletin would go to that device and every run would fail at the converter's output after "
    "the caller is added";
// A base is refused as problemWithPathOn refuses a path, but a base that
// names a device (namesADevice) is told baseNamesADevice; and when the
// command interpreter of `system` would change it (interpreterTakesLiterally):
// baseTheInterpreterWouldChange.
std::optional<Problem> problemWithBaseOn(std::string_view base,
                                         const platform::SystemConventions& system);
// By this system's conventions.
std::optional<Problem> problemWithBase(std::string_view base);
// `path` as `system` opens it, where that differs: each part without the
// dots and spaces it ends in, where the system drops them; nothing when
// the system opens the path as written.
std::optional<std::string> pathAsOpened(std::string_view path,
                                        const platform::SystemConventions& system);
// The problem with a path that `system` opens as another path (pathAsOpened):
// "the caller record path ends a part of "CALLER.BBS " in a space or dot,
// ...". `what` names the path, `opened` is the path the run opens (for a
// base, BASE.ans). Nothing when it opens as written.
std::optional<Problem> problemWithDroppedEnds(std::string_view what, std::string_view opened,
                                              const platform::SystemConventions& system);
std::optional<Problem> problemWithName(std::string_view name);

// The bytes of "MossBell.Cfg": the six colours one per line, then the title,
// the caller record path and the bulletin base, each line ended by CR LF.
std::string configurationBytes(const BoardChoices& choices);
// The bytes of "DONOT.INC": one name per line; a single empty line when there
// is no name, since the run needs at least one line.
std::string exclusionBytes(const std::vector<std::string>& names);
// Fifteen empty lines: a history of five empty entries.
std::string freshHistoryBytes();

}  // namespace mossbell::install
