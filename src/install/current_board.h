// What an existing board directory holds now: each board file opened once
// and read as a run reads it, for the installer's defaults, --preview and
// every check of --check, keeping no more of it than that use needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fileio/text_line_reader.h"
#include "inputs/configuration.h"
#include "install/board_files.h"
#include "install/byte_scan.h"
#include "install/problem.h"
#include "platform/platform.h"

namespace mossbell::install {

// What a reading of the board is for, which decides what it reads of the
// exclusion list and keeps of it (every use reads the configuration and up
// to the fifteen lines of the history a run reads).
enum class BoardUse : std::uint8_t {
  install,  // the installer's defaults: the list's names, as many as it holds
  check,    // --check: the list scanned and left open, for the check to read line by line
  preview,  // --preview: the list is not opened at all
};

// The most names of the exclusion list the installer holds to write them
// back, and the most bytes they may take together. A longer list is read
// by runs and --check as any other, but the installer can only replace it
// with names given.
inline constexpr std::size_t maxHeldNames = 10'000;
inline constexpr std::size_t maxHeldNameBytes = std::size_t{1} << 20;

// One board file, opened once: whether anything has its name, why it could
// not be opened or read, and its bytes.
struct BoardFileReading {
  bool present = false;            // a link leading nowhere counts as present
  platform::Status status;         // the failed open, read or close, when `bytes` is nothing
  std::optional<ByteFacts> bytes;  // the scan of every byte, when it opened, read and closed
};

// A file read line by line as a run reads it, as far as it reads.
struct LinesReading {
  std::vector<Text> lines;
  ReadFailure failure = ReadFailure::none;  // why it stopped before its end (or the lines wanted)
  platform::Status status;                  // the system's words for a refused read or close
};

// The exclusion list's names as the installer holds them.
struct NamesReading {
  LinesReading read;  // its non-empty lines, in order, as far as they read
  // More names than the installer holds: `read` stops before the one that
  // would pass maxHeldNames or maxHeldNameBytes, and the rest is not read.
  bool overLimit = false;
};

// The board's three files, each opened once and read once: its items read
// as far as the use needs, its bytes scanned as they are read and then to
// its end.
struct BoardReading {
  BoardFileReading configurationFile;
  BoardFileReading exclusionFile;  // not opened (nothing present) for a preview
  BoardFileReading historyFile;
  ConfigurationReading configuration;  // failure unopenable when the file was not read
  NamesReading exclusion;              // for the installer: the names it holds
  // For --check: the exclusion list, open and not read yet, for the check
  // that reads it line by line through its scan (and takes it), so that it
  // is read once; nothing when it did not open, and for any other use.
  std::unique_ptr<ScannedFile> exclusionList;
  LinesReading history;  // up to the fifteen lines a run reads
};

// Reads the board files of the current directory for `use`. Never fails:
// what could not be read says so in its part. Memory: the configuration's
// nine items, the history's fifteen lines and, for the installer, the
// names it holds (at most maxHeldNameBytes); scans read in blocks.
BoardReading readBoard(platform::FileSystem& files, platform::BoardInspection& inspection,
                       BoardUse use);

// The board's three files as they are: which exist, and the values a run
// reads from them. Where a file is missing or a run cannot read it, `values`
// keeps the installer's defaults for its items.
struct CurrentBoard {
  bool configurationPresent = false;
  bool exclusionPresent = false;
  bool historyPresent = false;
  bool configurationRead = false;  // the colours, title and paths are the file's
  bool exclusionRead = false;      // the names are the file's
  // Why the installer cannot write the list's names back: it holds more
  // than the installer holds (nothing when it does not).
  std::optional<Problem> namesNotHeld;
  BoardChoices values;
};

// The installer's view of a reading for BoardUse::install: the
// configuration's colours and paths as a run reads them, its title line as
// the sysop wrote it (not centred), and the exclusion list's non-empty lines.
CurrentBoard currentBoardOf(const BoardReading& reading);

}  // namespace mossbell::install
