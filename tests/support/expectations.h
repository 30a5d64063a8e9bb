// What a run prints and leaves behind, as the tests expect it. The console
// lines are written out here literally, never taken from the program.
#pragma once

#include <string>
#include <vector>

namespace mossbell::support {

// The banner as the screen shows it, and as a console line.
inline const std::string bannerText = "Running Tallgrove Software's MOSSBELL Bulletin Maker";
inline const std::string bannerLine = bannerText + "\r\n";

// The two lines of each stage's failure report.
inline const std::string configurationLines =
    "No Configuration File Found\r\nRun INSTALL to Create.\r\n";
inline const std::string callerLines =
    "User File Not Found - Aborting Program\r\nRun INSTALL to Configure Program\r\n";
inline const std::string exclusionLines =
    "No Do Not Include File found.\r\nRun INSTALL to Create.\r\n";
inline const std::string historyLines = "No Data File Found.\r\nRun INSTALL to Create.\r\n";

// The last line of a completed run.
inline const std::string doneLine = "Done.\r\n";
// What stands before an excluded caller's name.
inline const std::string excludedLead = "Name in DONOT.INC - Do Not Use ";

// True when `bytes` is fifteen CR LF lines with no byte in a field that would
// not read back (10, 13, 26 or 0): a history file as mossbell writes it.
inline bool wellFormedHistory(const std::string& bytes) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string field = bytes.substr(start, end - start);
    if (field.find_first_of(std::string("\r\n\x1a\0", 4)) != std::string::npos) return false;
    ++lines;
  }
  return lines == 15 && start == bytes.size();
}

// --check's notes for a board whose converter and compiler are not on PATH.
inline const std::vector<std::string> missingProgramNotes = [] {
  const std::string fix =
      "; fix: put it on the after-call event's PATH, and run --check with that same PATH";
  return std::vector<std::string>{
      "mossbell-install: note: ansi2mec was not found on PATH; a run still ends with \"Done.\" "
      "and status 0, but the shell reports it and the bulletin is not converted" +
          fix,
      "mossbell-install: note: mecca was not found on PATH; a run still ends with \"Done.\" and "
      "status 0, but the shell reports it and the bulletin is not compiled" +
          fix};
}();

}  // namespace mossbell::support
