// Fuzzes a whole run over an in-memory board whose four input files all come
// from the fuzz data, separated by the two bytes FF FE.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/stage_failure.h"
#include "fuzz_support.h"
#include "inputs/configuration.h"
#include "run/run_control.h"
#include "support/expectations.h"
#include "support/memory_file_system.h"
#include "support/own_account.h"

using namespace mossbell;

namespace {

std::vector<std::string> split(const std::string& data) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end;
       parts.size() < 3 && (end = data.find("\xff\xfe", start)) != std::string::npos;
       start = end + 2) {
    parts.push_back(data.substr(start, end - start));
  }
  parts.push_back(data.substr(start));
  while (parts.size() < 4) parts.emplace_back();
  return parts;
}

// Whether the configuration names the temporary history as its caller record.
bool namesTemporaryFile(const std::string& configuration) {
  support::MemoryFileSystem files;
  files.files["MossBell.Cfg"] = configuration;
  try {
    return readBulletinSettings(files).callerRecordPath == "MOSSBELL.NEW";
  } catch (const StageFailure&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = split(std::string(reinterpret_cast<const char*>(data), size));
  support::MemoryFileSystem files;
  files.files["MossBell.Cfg"] = parts[0];
  files.files["USER.BBS"] = parts[1];
  files.files["DONOT.INC"] = parts[2];
  files.files["MOSSBELL.DAT"] = parts[3];
  fuzzing::SilentTerminal terminal;
  fuzzing::IdleProcessRunner processes;
  support::OwnAccount accounts;
  int status = runMossbell(files, terminal, processes, accounts);
  fuzzing::require(status == exitNormal || status == exitStageFailure, "a run ends with 0 or 1");
  const std::string& history = files.files["MOSSBELL.DAT"];
  fuzzing::require(history == parts[3] || support::wellFormedHistory(history),
                   "the history is the old file or fifteen clean lines");
  // The temporary history never outlives a run; a file of that name may only
  // be there when the configuration names it as the caller record, which the
  // caller stage creates when missing.
  fuzzing::require(files.files.count("MOSSBELL.NEW") == 0 || namesTemporaryFile(parts[0]),
                   "no temporary history is left");
  fuzzing::require(files.openHandles() == 0, "no file is left open");
  // A completed run prints exactly the banner and "Done." (the stand-in
  // programs print nothing); an excluded name may itself end in "Done.".
  bool done = status == exitNormal &&
              terminal.out == "Running Tallgrove Software's MOSSBELL Bulletin Maker\r\nDone.\r\n";
  if (done) {
    fuzzing::require(support::wellFormedHistory(history), "a completed run leaves a clean history");
    fuzzing::require(processes.runs == 2, "a completed run starts both programs");
  }
  return 0;
}
