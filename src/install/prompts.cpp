/*
 * Asks for a board's settings on the terminal and stores the answers in a BoardChoices, whose
 * present values serve as the defaults. Most questions run through ask(), and differ only in the
 * functions they pass to convert, check and show a value. Excluded names are read by askOneName()
 * instead, because there an empty line ends the list rather than keeping a default. False from a
 * question means that the input ended; it is passed up to the caller of askForChoices(), and
 * answers stored before that stay in the choices.
 */
#include "install/prompts.h"

#include <charconv>
#include <functional>

#include "console/cp437.h"
#include "install/item_texts.h"
#include "install/line_width.h"
#include "install/typed_text.h"

namespace mossbell::install {
namespace {

// Turns a typed answer into the value to keep, or the problem that keeps
// it from being used.
using Take = std::function<OrProblem<std::string>(const std::string&)>;
// What would make a value fail a run; nothing when it is fine.
using Check = std::function<std::optional<Problem>(const std::string&)>;

// For questions whose answer needs no conversion, yes or no and the paths; the check alone judges
// it.
OrProblem<std::string> asTyped(const std::string& answer) {
  return answer;
}

// Answers a typed answer that is refused, or noted, on the terminal: the
// one place the questions say what is wrong with an answer.
void answerWith(platform::Terminal& terminal, const Problem& problem) {
  terminal.writeOut(wrapped(problem.answerLine(), "    "));
}

// Asks once per attempt until the answer is taken and passes `check`; an
// empty answer takes `value` as it stands. `shown` draws a value in the
// brackets. False at the end of the input.
bool ask(platform::Terminal& terminal, const std::string& question, std::string& value,
         const Take& take, const Check& check,
         const std::function<std::string(const std::string&)>& shown) {
  for (;;) {
    terminal.writeOut(question + " [" + shown(value) + "]: ");
    std::string answer;
    // At the end of the input `value` is still the default, since it is written only once an
    // answer has passed.
    if (!terminal.readInputLine(answer)) return false;
    // An empty answer skips `take` but not `check`, so a default that fails the check cannot be
    // kept by pressing Enter: the question comes again.
    OrProblem<std::string> candidate = answer.empty() ? value : take(answer);
    std::optional<Problem> problem = candidate ? check(*candidate) : candidate.problem();
    if (!problem) {
      // Stored only now, so after a refused answer the brackets still show the old default.
      value = *candidate;
      return true;
    }
    answerWith(terminal, *problem);
  }
}

std::string asItIs(const std::string& value) {
  return value;
}

// `yes` is both the default and the result. At the end of the input it keeps its value, and the
// false returned is what tells the caller to stop.
bool askYesNo(platform::Terminal& terminal, const std::string& question, bool& yes) {
  std::string value = yes ? "y" : "n";
  bool ok = ask(
      terminal, question, value, asTyped,
      [](const std::string& v) -> std::optional<Problem> {
        if (v == "y" || v == "Y" || v == "n" || v == "N") return std::nullopt;
        return problemOf("answer y or n");
      },
      asItIs);
  yes = value == "y" || value == "Y";
  return ok;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters change, whatever the locale; other bytes pass through as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The words of `text`, each separated by one space.
std::string singleSpaced(std::string_view text) {
  std::string words;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      // A blank is added only after a word, which drops leading blanks and turns a run of spaces
      // and tabs into one space.
      if (!words.empty() && words.back() != ' ') words.push_back(' ');
    } else {
      words.push_back(c);
    }
  }
  // Runs are already collapsed, so at most one trailing space is left to remove.
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// Adds the colour's name to its number. A value outside the table is shown bare, because the
// number is used as an index and must be in range first.
std::string colourShown(const std::string& value) {
  std::optional<int> colour = colourOfAnswer(value);
  if (!colour || *colour < 0 || *colour >= static_cast<int>(colourNames.size())) return value;
  return value + " " + std::string(colourNames[static_cast<std::size_t>(*colour)]);
}

// Turns a name or number into plain decimal text, so "007" becomes "7". The range is not judged
// here but in colourCheck().
OrProblem<std::string> takeColour(const std::string& answer) {
  std::optional<int> colour = colourOfAnswer(answer);
  if (!colour) return problemOf("give a number from 0 to 15 or a colour name from the list");
  return std::to_string(*colour);
}

// A value that is no colour at all is passed on as -1, so that it is judged like any other number.
std::optional<Problem> colourCheck(const std::string& value) {
  return problemWithColour(colourOfAnswer(value).value_or(-1));
}

// Colour i is asked with the question of itemTexts[i], so that table must begin with the colours
// in the order of choices.colours.
bool askColours(platform::Terminal& terminal, BoardChoices& choices) {
  std::string list = "Colours, by number or name:";
  for (std::size_t i = 0; i < colourNames.size(); ++i) {
    // A new row starts at 0, 4, 8 and so on, giving four colours to a row.
    list += (i % 4 == 0 ? "\n  " : ", ") + std::to_string(i) + " " + std::string(colourNames[i]);
  }
  terminal.writeOut(list + "\n");
  for (std::size_t i = 0; i < choices.colours.size(); ++i) {
    std::string value = std::to_string(choices.colours[i]);
    if (!ask(terminal, std::string(itemTexts[i].question), value, takeColour, colourCheck,
             colourShown)) {
      return false;
    }
    // The value is decimal text whether kept or typed, so it parses again and the fallback 0 is
    // not reached.
    choices.colours[i] = colourOfAnswer(value).value_or(0);
  }
  return true;
}

// Typed text in the board's code page, as `what` ("the title") is named.
Take takeText(bool utf8, const std::string& what) {
  // `what` is captured by copy, so the returned function does not depend on the argument outliving
  // this call.
  return [utf8, what](const std::string& answer) { return boardBytesOf(answer, utf8, what); };
}

std::function<std::string(const std::string&)> textShown(bool utf8) {
  return [utf8](const std::string& value) {
    // Board bytes are turned into glyphs only for a UTF-8 terminal; otherwise they are written as
    // they stand.
    return utf8 ? renderCp437(value, {.keepControls = true}) : value;
  };
}

// A title over 55 bytes is offered to be cut rather than refused.
bool askTitle(platform::Terminal& terminal, BoardChoices& choices, bool utf8) {
  for (;;) {
    std::string value = choices.title;
    bool ok = ask(
        terminal, std::string(itemTexts[titleItem].question), value, takeText(utf8, "the title"),
        [](const std::string& v) {
          // An overlong title passes this check on purpose: ask() would otherwise refuse it and
          // the offer to cut could not be made below.
          return v.size() > titleWidth ? std::nullopt : problemWithTitle(v);
        },
        textShown(utf8));
    if (!ok) return false;
    if (value.size() <= titleWidth) {
      choices.title = value;
      return true;
    }
    terminal.writeOut("  The title is " + std::to_string(value.size()) +
                      " bytes; the box shows only the first 55.\n");
    // Pressing Enter accepts the cut. On "n" the loop asks for the title again, with the unchanged
    // choices.title as the default.
    bool cut = true;
    std::string cutTitle = value.substr(0, titleWidth);
    if (!askYesNo(terminal, "Cut it to \"" + textShown(utf8)(cutTitle) + "\"?", cut)) {
      return false;
    }
    if (cut) {
      choices.title = cutTitle;
      return true;
    }
  }
}

bool askPaths(platform::Terminal& terminal, BoardChoices& choices) {
  terminal.writeOut(
      "The caller record is the file the board writes after each call. The bulletin\n"
      "shows the name (its bytes 1-142, up to a zero byte), the 10 bytes after it\n"
      "(143-152) in the middle column and the 5 at the right (153-157) in the right\n"
      "column.\n");
  auto record = [](const std::string& v) { return problemWithPath("caller record path", v); };
  // These answers go straight into the choices, so a caller record already given stays changed if
  // the input ends at the second question.
  return ask(terminal, std::string(itemTexts[callerRecordItem].question), choices.callerRecord,
             asTyped, record, asItIs) &&
         ask(terminal, std::string(itemTexts[bulletinBaseItem].question), choices.bulletinBase,
             asTyped, problemWithBase, asItIs);
}

// One typed name, taken or refused with the reason; false at the end of the input.
bool askOneName(platform::Terminal& terminal, bool utf8, std::optional<std::string>& name) {
  terminal.writeOut("Excluded name: ");
  std::string typed;
  if (!terminal.readInputLine(typed)) return false;
  // `name` has three outcomes: nothing when an empty line ends the list, an empty string when the
  // name was refused, and otherwise the name to add.
  name.reset();
  if (typed.empty()) return true;
  OrProblem<std::string> bytes = boardBytesOf(typed, utf8, "the name");
  std::optional<Problem> refused = bytes ? problemWithName(*bytes) : bytes.problem();
  if (refused) {
    answerWith(terminal, *refused);
    name = std::string();  // asked again
    return true;
  }
  // A note is only shown; the name is still taken.
  if (std::optional<Problem> note = noteOnExcludedName(*bytes, utf8)) answerWith(terminal, *note);
  name = *bytes;
  return true;
}

// Names typed here are added after the ones kept, in the order given and without a look for
// duplicates. Answering "n" to keeping them empties the old list first.
bool askNames(platform::Terminal& terminal, BoardChoices& choices, bool utf8) {
  if (!choices.excluded.empty()) {
    std::string list = "Names never to show now:";
    for (const std::string& name : choices.excluded) {
      list += " \"" + textShown(utf8)(name) + "\"";
    }
    terminal.writeOut(wrapped(list) + "\n");
    bool keep = true;
    if (!askYesNo(terminal, "Keep them?", keep)) return false;
    if (!keep) choices.excluded.clear();
  }
  terminal.writeOut(
      "Names never to show, one per line, exactly as the caller record holds them\n"
      "(letter case and trailing spaces count); an empty line ends the list.\n");
  for (;;) {
    std::optional<std::string> name;
    if (!askOneName(terminal, utf8, name)) return false;
    if (!name) return true;
    if (!name->empty()) choices.excluded.push_back(*name);
  }
}

}  // namespace

// Reads a number or a colour name, ignoring letter case and extra blanks: " Light  RED " is
// compared as "light red". The number is not limited to the table, so "16" gives 16 and callers
// must check the range.
std::optional<int> colourOfAnswer(std::string_view answer) {
  std::string words = lowerCase(singleSpaced(answer));
  int number = 0;
  const char* end = words.data() + words.size();
  auto [ptr, ec] = std::from_chars(words.data(), end, number);
  // The whole text has to be the number: "12x" stops before the x and an overflowing number sets
  // an error, so both fall through to the names.
  if (!words.empty() && ec == std::errc() && ptr == end) return number;
  for (std::size_t i = 0; i < colourNames.size(); ++i) {
    if (words == colourNames[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Asks colours, title, paths and then names, skipping the groups that `questions` leaves out; with
// both left out it returns true without asking.
bool askForChoices(platform::Terminal& terminal, BoardChoices& choices,
                   const Questions& questions) {
  if (questions.configuration) {
    if (!askColours(terminal, choices) || !askTitle(terminal, choices, questions.utf8) ||
        !askPaths(terminal, choices)) {
      return false;
    }
  }
  return !questions.names || askNames(terminal, choices, questions.utf8);
}

}  // namespace mossbell::install
