#include "inputs/configuration.h"

#include "fileio/text_line_reader.h"

namespace mossbell {

BulletinSettings readConfiguration(platform::FileSystem& files) {
  TextLineReader reader(files, configurationFileName);
  BulletinSettings settings;
  for (ColourIndex* colour :
       {&settings.frameColour, &settings.titleColour, &settings.headingColour, &settings.nameColour,
        &settings.middleColour, &settings.rightColour}) {
    *colour = reader.readIntegerField();
  }
  Text title = reader.readLine();
  settings.callerRecordPath = reader.readLine();
  settings.bulletinBase = reader.readLine();
  reader.close();
  settings.titleText = centreTitle(title);
  return settings;
}

Text centreTitle(const Text& title) {
  if (title.size() >= titleWidth) return title.substr(0, titleWidth);
  // Adding one space on each side until the width is reached leaves the odd
  // space of an even-length title after it, where the cut removes it.
  std::size_t before = (titleWidth - title.size() + 1) / 2;
  std::size_t after = titleWidth - title.size() - before;
  return Text(before, ' ') + title + Text(after, ' ');
}

}  // namespace mossbell
