#include "bulletin/bulletin_writer.h"

namespace mossbell {
namespace {

constexpr std::size_t innerWidth = titleWidth;
constexpr std::size_t nameWidth = 26;
constexpr std::size_t middleWidth = 10;
constexpr std::size_t rightWidth = 5;
constexpr ColourIndex creditColour = 8;

constexpr char bar = '\xBA';
constexpr char horizontal = '\xCD';

const Text margin(10, ' ');

Text spaces(std::size_t count) {
  return Text(count, ' ');
}

// A border line between two corner bytes, entirely in the frame colour.
void writeBorder(TextLineWriter& out, const std::string& frame, char left, char right) {
  out.write(frame);
  out.write(margin);
  out.write(std::string(1, left) + Text(innerWidth, horizontal) + std::string(1, right));
  out.writeLine("");
}

void writeTitleRow(TextLineWriter& out, const BulletinSettings& settings,
                   const ColourTable& colours) {
  const std::string& frame = colours.colourSequence(settings.frameColour);
  out.write(frame + margin + bar);
  out.write(colours.colourSequence(settings.titleColour));
  out.write(settings.titleText);
  out.writeLine(frame + bar);
}

void writeHeadingRow(TextLineWriter& out, const BulletinSettings& settings,
                     const ColourTable& colours) {
  const std::string& frame = colours.colourSequence(settings.frameColour);
  out.write(frame + margin + bar);
  out.write(colours.colourSequence(settings.headingColour));
  out.write(spaces(18) + " Moss Bell Callers" + spaces(14));
  out.writeLine(frame + spaces(5) + bar);
}

void writeCallerRow(TextLineWriter& out, const CallerEntry& entry, const BulletinSettings& settings,
                    const ColourTable& colours) {
  const std::string& frame = colours.colourSequence(settings.frameColour);
  out.write(frame + margin + bar + spaces(4));
  out.write(colours.colourSequence(settings.nameColour));
  out.write(columnText(entry.name, nameWidth));
  out.write(colours.colourSequence(settings.middleColour));
  out.write(columnText(entry.middleText, middleWidth) + spaces(5));
  out.write(colours.colourSequence(settings.rightColour));
  out.write(columnText(entry.rightText, rightWidth) + spaces(5));
  out.writeLine(frame + bar);
}

}  // namespace

Text columnText(std::string_view text, std::size_t width) {
  Text shown(text.substr(0, width));
  shown.resize(width, ' ');
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return shown;
}

void writeBulletin(platform::FileSystem& files, const BulletinSettings& settings,
                   const CallerHistory& history, const ColourTable& colours, LateClose& late) {
  Text path = bulletinPath(settings.bulletinBase);
  const std::string& frame = colours.colourSequence(settings.frameColour);
  TextLineWriter out(files, late);
  out.openTruncate(path);
  out.writeLine(clearScreen);
  writeBorder(out, frame, '\xC9', '\xBB');
  writeTitleRow(out, settings, colours);
  writeHeadingRow(out, settings, colours);
  writeBorder(out, frame, '\xCC', '\xB9');
  for (const CallerEntry& entry : history.entries) writeCallerRow(out, entry, settings, colours);
  writeBorder(out, frame, '\xC8', '\xBC');
  out.write(colours.colourSequence(creditColour));
  out.writeLine(spaces(24) + std::string(creditText));
  out.close();
}

}  // namespace mossbell
