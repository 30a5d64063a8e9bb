// What an existing board directory holds now: each board file opened once
// and read as a run reads it, for the installer's defaults, --preview and
// every check of --check.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "fileio/text_line_reader.h"
#include "inputs/configuration.h"
#include "install/board_files.h"
#include "install/byte_scan.h"
#include "platform/platform.h"

namespace mossbell::install {

// One board file, opened once: whether anything has its name, why it could
// not be opened or scanned, and its bytes.
struct BoardFileReading {
  bool present = false;            // a link leading nowhere counts as present
  platform::Status status;         // the failed open or read, when `bytes` is nothing
  std::optional<ByteFacts> bytes;  // the scan of every byte, when it opened and read
};

// A file read line by line as a run reads it, as far as it reads.
struct LinesReading {
  std::vector<Text> lines;
  ReadFailure failure = ReadFailure::none;  // why it stopped before its end (or the lines wanted)
  platform::Status status;                  // the system's words for a refused read or close
};

// The board's three files, each opened once: its bytes scanned, then its
// items read from the same open file.
struct BoardReading {
  BoardFileReading configurationFile;
  BoardFileReading exclusionFile;
  BoardFileReading historyFile;
  ConfigurationReading configuration;  // failure unopenable when the file was not read
  LinesReading exclusion;              // every line, when the file was read
  LinesReading history;                // up to the fifteen lines a run reads
};

// Reads the board files of the current directory. Never fails: what could
// not be read says so in its part. Memory: the configuration's nine items,
// every line of the exclusion list, the history's fifteen lines.
BoardReading readBoard(platform::FileSystem& files, platform::BoardInspection& inspection);

// The board's three files as they are: which exist, and the values a run
// reads from them. Where a file is missing or a run cannot read it, `values`
// keeps the installer's defaults for its items.
struct CurrentBoard {
  bool configurationPresent = false;
  bool exclusionPresent = false;
  bool historyPresent = false;
  bool configurationRead = false;  // the colours, title and paths are the file's
  bool exclusionRead = false;      // the names are the file's
  BoardChoices values;
};

// The installer's view of a reading: the configuration's colours and paths
// as a run reads them, its title line as the sysop wrote it (not centred),
// and the exclusion list's non-empty lines.
CurrentBoard currentBoardOf(const BoardReading& reading);

}  // namespace mossbell::install
