// A fresh temporary directory that a test works in, removed afterwards.
#pragma once

#include <string>
#include <string_view>

namespace mossbell::support {

// Creates a temporary directory and makes it the current directory for the
// life of the object; removes it and returns to the old directory after.
class BoardDir {
 public:
  BoardDir();
  ~BoardDir();
  BoardDir(const BoardDir&) = delete;
  BoardDir& operator=(const BoardDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
std::string currentDirectory();
// The last part of a path.
std::string baseName(const std::string& path);

// Fifteen empty lines: a freshly installed history.
std::string emptyHistory();
// A caller record of 157 bytes: the name ended by a zero byte, then the two texts.
std::string callerRecord(std::string_view name, std::string_view middle = "Hometown  ",
                         std::string_view right = "12:00");
// A configuration of nine CR LF lines.
std::string configuration(std::string_view title, std::string_view recordPath,
                          std::string_view base, std::string_view colours = "9,15,14,11,10,12");
// Five earlier callers ("Earlier 0" to "Earlier 4", each from "Town" at
// "1:00"): a history that a run must keep byte for byte or replace whole.
std::string oldHistory();

// What a test board holds; every item has the usual value.
struct BoardContents {
  std::string title = "My Board";
  std::string callerName = "JOHN DOE";
  std::string recordPath = "USER.BBS";
  std::string base = "LAST";
  std::string exclusions = "SYSOP\r\n";
  std::string history = emptyHistory();
};
// Writes a complete board into the current directory: the configuration, the
// caller record (at `recordPath`), the exclusion list and the history.
void writeBoard(const BoardContents& board = {});

}  // namespace mossbell::support
