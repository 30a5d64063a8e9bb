#include "inputs/exclusion_list.h"

#include "fileio/text_line_reader.h"

namespace mossbell {

bool isExcluded(platform::FileSystem& files, std::string_view name) {
  bool listed = false;
  TextLineReader reader(files, exclusionFileName);
  do {
    if (reader.readLine() == name) listed = true;
  } while (!reader.atEnd());
  reader.close();
  return listed;
}

}  // namespace mossbell
