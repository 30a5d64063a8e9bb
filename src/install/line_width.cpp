#include "install/line_width.h"

namespace mossbell::install {
namespace {

// One line (without its end) broken as `wrapped` promises.
std::string wrappedLine(std::string_view line, std::string_view indent) {
  std::string text;
  std::string_view rest = line;
  bool first = true;
  for (;;) {
    std::string_view lead = first ? std::string_view() : indent;
    if (columnsOf(lead) + columnsOf(rest) <= lineColumns)
      return text + std::string(lead) + std::string(rest);
    // The last space at which the part before it fits.
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != ' ') continue;
      if (columnsOf(lead) + columnsOf(rest.substr(0, i)) > lineColumns) break;
      cut = i;
    }
    if (cut == std::string_view::npos || cut == 0) {
      cut = rest.find(' ', 1);  // a word longer than the line stays whole
      if (cut == std::string_view::npos) return text + std::string(lead) + std::string(rest);
    }
    text += std::string(lead) + std::string(rest.substr(0, cut)) + "\n";
    std::size_t next = rest.find_first_not_of(' ', cut);
    if (next == std::string_view::npos) return text.substr(0, text.size() - 1);
    rest = rest.substr(next);
    first = false;
  }
}

// One line as `wrapped` promises: its fix, when it has one and the line
// does not fit, on a line of its own that is never broken, so that the
// command in it is pasted whole.
std::string wrappedWithFix(std::string_view line, std::string_view indent) {
  std::size_t fix = line.find("; fix: ");
  if (fix == std::string_view::npos || columnsOf(line) <= lineColumns) {
    return wrappedLine(line, indent);
  }
  return wrappedLine(line.substr(0, fix + 1), indent) + "\n" + std::string(indent) +
         std::string(line.substr(fix + 2));
}

}  // namespace

std::size_t columnsOf(std::string_view line) {
  std::size_t columns = 0;
  for (char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

std::string wrapped(std::string_view text, std::string_view indent) {
  std::string result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    result += wrappedWithFix(text.substr(start, end - start), indent);
    if (end < text.size()) result.push_back('\n');
    start = end + 1;
  }
  return result;
}

}  // namespace mossbell::install
