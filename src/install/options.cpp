/*
 * Turns the command line into InstallOptions, or into the first problem met, and writes the --help
 * text. parseOptions tries each argument as a switch, then against the valued options, and checks
 * combinations once all are read, so their order does not matter to that check. The item options
 * come from itemTexts both when parsing and in the help, which keeps the two in step. Values are
 * stored as given; apart from a colour having to be a whole number, their content is not judged
 * here.
 */
#include "install/options.h"

#include <charconv>
#include <utility>

#include "install/item_texts.h"

namespace mossbell::install {
namespace {

// Accepts text that is an int from its first character to its last: "12x" stops short of the end,
// " 7" and "+7" do not start a number, and one too big for int sets an error. No colour range is
// applied, so -1 and 99 pass.
bool parseInteger(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Takes the value of an option given as "--name value" or "--name=value".
bool takeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view flag,
               std::string& value, bool& matched) {
  // False means that the flag is there but its value is missing; an argument that is not this flag
  // gives true with matched false. Callers therefore need to look at both.
  const std::string& arg = args[i];
  matched = false;
  if (arg == flag) {
    matched = true;
    if (i + 1 >= args.size()) return false;
    // Moves the caller's index onto the value, so that it is not read as an option next. The value
    // is taken whatever it looks like: "--title --batch" sets the title to "--batch".
    value = args[++i];
    return true;
  }
  // The '=' right after the flag tells apart options that begin alike: for "--title-colour=4" and
  // the flag "--title" the character at 7 is '-', so it does not match. "--title=" gives an empty
  // value, and "--title=a=b" gives "a=b".
  if (arg.size() > flag.size() && arg.compare(0, flag.size(), flag) == 0 &&
      arg[flag.size()] == '=') {
    matched = true;
    value = arg.substr(flag.size() + 1);
    return true;
  }
  return true;
}

// Each assignment yields true, so one expression both sets the switch and reports it as known. The
// match is exact: "--batch=1" is no switch and ends up as an unknown option.
bool applySwitch(const std::string& arg, InstallOptions& options) {
  if (arg == "--batch") return options.batch = true;
  if (arg == "--force") return options.force = true;
  if (arg == "--reset-history") return options.resetHistory = true;
  if (arg == "--check") return options.check = true;
  if (arg == "--preview") return options.preview = true;
  if (arg == "--help" || arg == "-h") return options.help = true;
  if (arg == "--version") return options.version = true;
  return false;
}

// Applies one valued option; the problem when it is malformed.
std::optional<Problem> applyValue(std::string_view flag, const std::string& value,
                                  InstallOptions& options) {
  // Relies on the colours being the first colourItemCount entries of itemTexts, in the same order
  // as given.colours.
  for (std::size_t c = 0; c < colourItemCount; ++c) {
    if (flag != itemTexts[c].option) continue;
    int colour = 0;
    if (!parseInteger(value, colour)) {
      return problemOf(std::string(flag) + " needs a whole number, not \"" + value + "\"");
    }
    options.given.colours[c] = colour;
    return std::nullopt;
  }
  GivenItems& given = options.given;
  // A repeated option here replaces the earlier value, whereas --account and --exclude collect
  // theirs. A new text item in itemTexts needs its own line here, or its value would be accepted
  // and dropped.
  if (flag == "--dir") options.directory = value;
  if (flag == itemTexts[titleItem].option) given.title = value;
  if (flag == itemTexts[callerRecordItem].option) given.callerRecord = value;
  if (flag == itemTexts[bulletinBaseItem].option) given.bulletinBase = value;
  if (flag == "--account") options.accounts.push_back(value);
  if (flag == "--exclude") {
    // The list comes into being with the first --exclude, so an absent list means that none was
    // given.
    if (!given.excluded) given.excluded.emplace();
    given.excluded->push_back(value);
  }
  return std::nullopt;
}

// Why the options cannot be used together, or nothing when they can. --check
// and --preview only read the board, so they take no item, --force or
// --reset-history, and not each other; --help and --version go with anything.
std::optional<Problem> conflict(const InstallOptions& options) {
  if (options.help || options.version) return std::nullopt;
  if (options.check && options.preview) {
    return problemOf("--check and --preview cannot be used together");
  }
  // Tested before the loop below, so --account with --preview gets this message.
  if (!options.accounts.empty() && !options.check) {
    return problemOf("--account goes with --check only");
  }
  for (auto [given, flag] : {std::pair{options.check, "--check"}, {options.preview, "--preview"}}) {
    if (given && (options.given.any() || options.force || options.resetHistory)) {
      return problemOf(std::string(flag) +
                       " only reads the board: it takes no board item, --force or --reset-history");
    }
  }
  return std::nullopt;
}

}  // namespace

// Tests whether a value was given, not what it is: colour 0 and an empty title both count. The
// excluded names are not looked at.
bool GivenItems::anyConfigurationItem() const {
  for (const std::optional<int>& colour : colours) {
    if (colour) return true;
  }
  return title || callerRecord || bulletinBase;
}

// Stops at the first bad argument, so an unknown option before --help is still a problem.
OrProblem<InstallOptions> parseOptions(const std::vector<std::string>& args) {
  InstallOptions options;
  std::vector<std::string_view> valued{"--dir", "--exclude", "--account"};
  valued.reserve(valued.size() + itemTexts.size());
  for (const ItemTexts& item : itemTexts) valued.push_back(item.option);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (applySwitch(args[i], options)) continue;
    bool matched = false;
    for (std::string_view flag : valued) {
      std::string value;
      if (!takeValue(args, i, flag, value, matched)) {
        return problemOf(std::string(flag) + " needs a value");
      }
      if (!matched) continue;
      if (std::optional<Problem> malformed = applyValue(flag, value, options)) return *malformed;
      // Needed once i may stand on a value: in "--dir --title X" the directory is "--title", and
      // going on to the later flags would take that value for the title option.
      break;
    }
    if (!matched) return problemOf("unknown option \"" + args[i] + "\" (see --help)");
  }
  if (std::optional<Problem> why = conflict(options)) return *why;
  return options;
}

namespace {

// The --help lines of the nine items, the option and its value in a column
// of 24.
std::string itemHelpLines() {
  std::string lines;
  for (std::size_t i = 0; i < configurationItemCount; ++i) {
    std::string option =
        std::string(itemTexts[i].option) + " " + std::string(itemTexts[i].valueName);
    // Pads to 24 but leaves at least one space after a longer option. "--bulletin-base PATH" has
    // 20 characters and gets 4 spaces; with the two in front, the help starts after 26 columns,
    // where its continuation lines are indented to by hand.
    option.resize(std::max<std::size_t>(option.size() + 1, 24), ' ');
    lines += "  " + option + std::string(itemTexts[i].help);
    if (configurationItems[i].kind == ItemKind::colour) {
      lines += " (default " + std::string(configurationItems[i].defaultValue) + ")";
    }
    lines += "\n";
  }
  return lines;
}

}  // namespace

// The lines around itemHelpLines() are laid out by hand to the same 26 columns, so a change of its
// padding has to be repeated here and in the line break inside itemTexts.
std::string usageText() {
  return "Usage: mossbell-install [OPTION]...\n"
         "Creates the board files that mossbell reads: MossBell.Cfg, DONOT.INC and\n"
         "MOSSBELL.DAT. In a board that has them, their values are the defaults: missing\n"
         "files are created and existing ones kept. Asks for each item when standard\n"
         "input is a terminal and no item is given on the command line. On a UTF-8\n"
         "terminal the title and names are put in code page 437.\n"
         "\n"
         "  --dir DIR               the board directory (default: the current one)\n" +
         itemHelpLines() +
         "  --exclude NAME          a name never to show; may be repeated (the names\n"
         "                          given make the whole list)\n"
         "  --batch                 never ask, even on a terminal\n"
         "  --force                 replace existing files with the items given, every\n"
         "                          other item keeping its value (the history is kept)\n"
         "  --reset-history         with --force, also start a fresh history\n"
         "  --check                 report what would go wrong in an existing board, for\n"
         "                          the directory's owner, its group and this account\n"
         "  --account NAME          with --check, judge the board for this account too\n"
         "                          (a name or number); may be repeated\n"
         "  --preview               draw the bulletin the board would show now (--check\n"
         "                          and --preview take no item and not each other)\n"
         "  -h, --help              show this help\n"
         "  --version               show the version\n"
         "\n"
         "Colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,\n"
         "7 light grey, 8 dark grey, 9 light blue, 10 light green, 11 light cyan,\n"
         "12 light red, 13 light magenta, 14 yellow, 15 white.\n"
         "\n"
         "Exit status: 0 done (or, with --check, nothing wrong), 1 refused, problems\n"
         "found or standard output not written, 2 bad usage.\n";
}

}  // namespace mossbell::install
