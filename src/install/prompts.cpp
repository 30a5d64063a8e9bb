#include "install/prompts.h"

#include <charconv>
#include <functional>

namespace mossbell::install {
namespace {

using Check = std::function<std::string(const std::string&)>;

// Asks once per attempt until the answer passes `check`; an empty answer
// takes `value` as it stands. False at the end of the input.
bool ask(platform::Terminal& terminal, const std::string& question, std::string& value,
         const Check& check) {
  for (;;) {
    terminal.writeOut(question + " [" + value + "]: ");
    std::string answer;
    if (!terminal.readInputLine(answer)) return false;
    std::string candidate = answer.empty() ? value : answer;
    std::string problem = check(candidate);
    if (problem.empty()) {
      value = candidate;
      return true;
    }
    terminal.writeOut("  Not usable: " + problem + ".\n");
  }
}

bool askYesNo(platform::Terminal& terminal, const std::string& question, bool& yes) {
  std::string value = yes ? "y" : "n";
  bool ok = ask(terminal, question, value, [](const std::string& v) {
    return v == "y" || v == "Y" || v == "n" || v == "N" ? "" : "answer y or n";
  });
  yes = value == "y" || value == "Y";
  return ok;
}

std::string colourCheck(const std::string& text) {
  int colour = -1;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), colour);
  if (ec != std::errc() || ptr != text.data() + text.size()) return "give a number from 0 to 15";
  return problemWithColour(colour);
}

bool askColours(platform::Terminal& terminal, BoardChoices& choices) {
  std::string list = "Colours:";
  for (std::size_t i = 0; i < colourNames.size(); ++i) {
    list += (i % 4 == 0 ? "\n  " : ", ") + std::to_string(i) + " " + std::string(colourNames[i]);
  }
  terminal.writeOut(list + "\n");
  for (std::size_t i = 0; i < choices.colours.size(); ++i) {
    std::string value = std::to_string(choices.colours[i]);
    std::string question = "Colour of the " + std::string(colourItems[i]);
    if (!ask(terminal, question, value, colourCheck)) return false;
    choices.colours[i] = std::stoi(value);
  }
  return true;
}

// A title over 55 bytes is offered to be cut rather than refused.
bool askTitle(platform::Terminal& terminal, BoardChoices& choices) {
  for (;;) {
    std::string value = choices.title;
    bool ok = ask(terminal, "Title", value, [](const std::string& v) {
      return v.size() > titleWidth ? "" : problemWithTitle(v);
    });
    if (!ok) return false;
    if (value.size() <= titleWidth) {
      choices.title = value;
      return true;
    }
    terminal.writeOut("  The title is " + std::to_string(value.size()) +
                      " bytes; the box shows only the first 55.\n");
    bool cut = true;
    if (!askYesNo(terminal, "Cut it to \"" + value.substr(0, titleWidth) + "\"?", cut)) {
      return false;
    }
    if (cut) {
      choices.title = value.substr(0, titleWidth);
      return true;
    }
  }
}

bool askNames(platform::Terminal& terminal, BoardChoices& choices) {
  terminal.writeOut("Names never to show, one per line; an empty line ends the list.\n");
  for (;;) {
    terminal.writeOut("Excluded name: ");
    std::string name;
    if (!terminal.readInputLine(name)) return false;
    if (name.empty()) return true;
    choices.excluded.push_back(name);
  }
}

}  // namespace

bool askForChoices(platform::Terminal& terminal, BoardChoices& choices) {
  auto record = [](const std::string& v) { return problemWithPath("caller record path", v); };
  return askColours(terminal, choices) && askTitle(terminal, choices) &&
         ask(terminal, "Caller record file", choices.callerRecord, record) &&
         ask(terminal, "Bulletin path and base name", choices.bulletinBase, problemWithBase) &&
         askNames(terminal, choices);
}

}  // namespace mossbell::install
