/*
 * Looks for a name among the exclusion list's lines and closes the list before answering.
 */
#include "inputs/exclusion_list.h"

#include "fileio/text_line_reader.h"

namespace mossbell {

bool isExcluded(platform::FileSystem& files, std::string_view name) {
  TextLineReader reader(files, exclusionFileName);
  bool listed = reader.holdsLine(name);
  reader.close();
  return listed;
}

}  // namespace mossbell
