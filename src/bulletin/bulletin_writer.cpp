/*
 * Builds the bulletin as coloured text lines and writes them to a file. Small helpers each compose
 * one kind of line, bulletinLines puts them in screen order, and writeBulletin sends the result
 * through a TextLineWriter. Each framed line starts with the frame colour and returns to it before
 * its closing bar, so the frame keeps one colour whatever stands inside.
 */
#include "bulletin/bulletin_writer.h"

namespace mossbell {
namespace {

// Each framed line must fill exactly this width between its bars: 10 margin columns, a bar, 55
// columns and a bar make the 67 of bulletinColumns.
constexpr std::size_t innerWidth = titleWidth;
constexpr std::size_t nameWidth = nameColumnWidth;
constexpr std::size_t middleWidth = middleColumnWidth;
constexpr std::size_t rightWidth = rightColumnWidth;
constexpr ColourIndex creditColour = 8;

// Double-line box-drawing bytes of code page 437, as are the corners passed to borderLine; they
// are not UTF-8.
constexpr char bar = '\xBA';
constexpr char horizontal = '\xCD';

const Text margin(10, ' ');

Text spaces(std::size_t count) {
  return Text(count, ' ');
}

// A border line between two corner bytes, entirely in the frame colour.
Text borderLine(const std::string& frame, char left, char right) {
  return frame + margin + left + Text(innerWidth, horizontal) + right;
}

Text titleLine(const BulletinSettings& settings, const ColourTable& colours) {
  const std::string& frame = colours.colourSequence(settings.frameColour);
  // The title goes in as it is, without columnText, so it must already be innerWidth bytes long or
  // the right bar moves.
  return frame + margin + bar + colours.colourSequence(settings.titleColour) + settings.titleText +
         frame + bar;
}

Text headingLine(const BulletinSettings& settings, const ColourTable& colours) {
  const std::string& frame = colours.colourSequence(settings.frameColour);
  // The widths add up to the inner width: 18 + 18 for the text + 14 + 5 = 55. Change one and
  // another must make up for it.
  return frame + margin + bar + colours.colourSequence(settings.headingColour) + spaces(18) +
         " Moss Bell Callers" + spaces(14) + frame + spaces(5) + bar;
}

Text callerLine(const CallerEntry& entry, const BulletinSettings& settings,
                const ColourTable& colours) {
  const std::string& frame = colours.colourSequence(settings.frameColour);
  // Here 4 + 26 + 10 + 5 + 5 + 5 = 55; colour sequences take no columns and are not counted.
  return frame + margin + bar + spaces(4) + colours.colourSequence(settings.nameColour) +
         columnText(entry.name, nameWidth) + colours.colourSequence(settings.middleColour) +
         columnText(entry.middleText, middleWidth) + spaces(5) +
         colours.colourSequence(settings.rightColour) + columnText(entry.rightText, rightWidth) +
         spaces(5) + frame + bar;
}

}  // namespace

Text columnText(std::string_view text, std::size_t width) {
  Text shown(text.substr(0, width));
  // Fills a short text and leaves a cut one alone: "ANN" at width 5 becomes "ANN" and two spaces.
  shown.resize(width, ' ');
  for (char& c : shown) {
    // Where char is signed, bytes from 128 up would compare as below 32 and be blanked; the cast
    // keeps accented letters.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return shown;
}

std::vector<Text> bulletinLines(const BulletinSettings& settings, const CallerHistory& history,
                                const ColourTable& colours) {
  const std::string& frame = colours.colourSequence(settings.frameColour);
  std::vector<Text> lines;
  lines.reserve(bulletinLineCount);
  lines.emplace_back(clearScreen);
  lines.push_back(borderLine(frame, '\xC9', '\xBB'));
  lines.push_back(titleLine(settings, colours));
  lines.push_back(headingLine(settings, colours));
  lines.push_back(borderLine(frame, '\xCC', '\xB9'));
  for (const CallerEntry& entry : history.entries) {
    lines.push_back(callerLine(entry, settings, colours));
  }
  lines.push_back(borderLine(frame, '\xC8', '\xBC'));
  lines.push_back(colours.colourSequence(creditColour) + spaces(24) + std::string(creditText));
  return lines;
}

void writeBulletin(platform::FileSystem& files, const BulletinSettings& settings,
                   const CallerHistory& history, const ColourTable& colours, LateClose& late) {
  Text path = bulletinPath(settings.bulletinBase);
  // All lines are built before the file is opened, so running out of memory here leaves the
  // earlier bulletin untouched.
  std::vector<Text> lines = bulletinLines(settings, history, colours);
  TextLineWriter out(files, late);
  out.openTruncate(path);
  for (const Text& line : lines) out.writeLine(line);
  // Closed explicitly so that a failed close fails this call instead of only being reported into
  // `late`.
  out.close();
}

}  // namespace mossbell
