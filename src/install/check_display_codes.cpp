// "|" codes: the board's display file takes "|" and two digits from 00 to
// 31 as a colour change and swallows "|" and two lower-case letters ("||"
// shows "|"), so a text holding them shows shorter than the bulletin made
// room for.
#include "install/check_display_codes.h"

#include "install/check_common.h"
#include "install/check_parts.h"

namespace mossbell::install::check {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isLowerCase(char c) {
  return c >= 'a' && c <= 'z';
}

// How many bytes of `text` at `i` (a "|") the board takes as one code, and
// what it shows for them.
std::size_t codeAt(std::string_view text, std::size_t i, std::string& shown) {
  if (i + 1 < text.size() && text[i + 1] == '|') {
    shown = "|";
    return 2;
  }
  if (i + 2 < text.size()) {
    char first = text[i + 1];
    char second = text[i + 2];
    bool colour = isDigit(first) && isDigit(second) && (first - '0') * 10 + (second - '0') <= 31;
    if (colour || (isLowerCase(first) && isLowerCase(second))) {
      shown.clear();
      return 3;
    }
  }
  shown = "|";
  return 1;
}

// One note for the field `what` at `where` whose bulletin part is `text`.
void noteCodes(const std::string& where, const std::string& what, std::string_view text,
               const std::string& fix, Findings& findings) {
  std::string shown = shownByTheBoard(text);
  if (shown == text) return;
  std::size_t lost = text.size() - shown.size();
  findings.note(where, what + " \"" + onScreen(text) +
                           "\" holds | codes, which the board's display file takes as commands "
                           "(| and two digits from 00 to 31 change the colour, | and two "
                           "lower-case letters show nothing, || shows |): callers see \"" +
                           onScreen(shown) + "\", " + std::to_string(lost) +
                           (lost == 1 ? " column" : " columns") +
                           " shorter, and the frame's right edge on that line moves left as "
                           "much; " +
                           fix);
}

}  // namespace

std::string shownByTheBoard(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '|') {
      shown.push_back(text[i++]);
      continue;
    }
    std::string code;
    i += codeAt(text, i, code);
    shown += code;
  }
  return shown;
}

void checkTitleCodes(const std::string& where, const Text& title, Findings& findings) {
  noteCodes(where, "the title", std::string_view(title).substr(0, titleWidth),
            "fix: a title without them, given with " + findings.installer() + " --force --title",
            findings);
}

void checkStoredCodes(const std::vector<Text>& history, Findings& findings) {
  constexpr std::string_view fields[linesPerEntry] = {"name", "middle text", "right text"};
  const std::size_t widths[linesPerEntry] = {nameColumnWidth, middleColumnWidth, rightColumnWidth};
  for (std::size_t line = 0; line < history.size(); ++line) {
    std::size_t field = line % linesPerEntry;
    noteCodes(at(historyName, static_cast<std::int64_t>(line + 1)),
              "the stored " + std::string(fields[field]),
              std::string_view(history[line]).substr(0, widths[field]),
              "fix: none needed; the entry leaves the bulletin after at most five more calls",
              findings);
  }
}

}  // namespace mossbell::install::check
