// Durability, as the system calls show it: every file the installer or a
// run puts in place is flushed to the disk before it takes its name, and the
// board directory is flushed after, so a power cut leaves the old file or
// the new one, never an empty one. The programs run under strace, which
// names the file behind each descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_dir.h"
#include "support/program.h"

namespace mossbell {
namespace {

using support::readFile;

const std::string strace = "/usr/bin/strace";

// One traced call: its name, its arguments as strace prints them, and
// whether it succeeded.
struct Call {
  std::string name;
  std::string arguments;
  bool succeeded;
};

// The calls of a trace written by `strace -y -o`.
std::vector<Call> callsIn(const std::string& trace) {
  static const std::regex line(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
  std::vector<Call> calls;
  std::istringstream lines(trace);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (std::regex_match(text, match, line)) {
      calls.push_back({match[1], match[2], match[3] == "0"});
    }
  }
  return calls;
}

// The file behind the first descriptor of `arguments` ("3</tmp/b/X>" gives
// "/tmp/b/X").
std::string firstFile(const std::string& arguments) {
  std::size_t open = arguments.find('<');
  std::size_t close = arguments.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return arguments.substr(open + 1, close - open - 1);
}

// The quoted names of `arguments`, in order.
std::vector<std::string> quotedNames(const std::string& arguments) {
  static const std::regex quoted(R"re("([^"]*)")re");
  std::vector<std::string> names;
  for (std::sregex_iterator i(arguments.begin(), arguments.end(), quoted), end; i != end; ++i) {
    names.push_back((*i)[1]);
  }
  return names;
}

// What a trace shows wrong about the files put in place in `board`: a file
// not flushed since it was written before it takes its name (by rename or
// link), or a directory not flushed after. Also the names put in place.
std::vector<std::string> durabilityFaults(const std::string& trace, const std::string& board,
                                          std::vector<std::string>& placed) {
  std::vector<std::string> faults;
  std::vector<std::string> flushed;  // files flushed since the last placing
  bool directoryPending = false;
  for (const Call& call : callsIn(trace)) {
    if (!call.succeeded) continue;
    if (call.name == "fsync" || call.name == "fdatasync") {
      std::string file = firstFile(call.arguments);
      if (file == board) {
        directoryPending = false;
      } else {
        flushed.push_back(file);
      }
      continue;
    }
    bool renaming = call.name.rfind("rename", 0) == 0;
    if (!renaming && call.name.rfind("link", 0) != 0) continue;
    std::vector<std::string> names = quotedNames(call.arguments);
    if (names.size() != 2) continue;
    if (directoryPending) faults.push_back("the directory was not flushed before " + names[1]);
    bool wasFlushed = false;
    for (const std::string& file : flushed) {
      wasFlushed = wasFlushed || file == board + "/" + names[0];
    }
    if (!wasFlushed) faults.push_back(names[0] + " took the name " + names[1] + " unflushed");
    placed.push_back(names[1]);
    flushed.clear();
    directoryPending = true;
  }
  if (directoryPending) faults.push_back("the directory was not flushed after the last file");
  return faults;
}

class Durability : public support::StandInBoard, public ::testing::Test {
 protected:
  // Runs `program` with `args` in the board under strace; returns the
  // trace of its flushes, renames and links.
  std::string traced(const std::string& program, const std::vector<std::string>& args) {
    support::Launch launch = mossbell();
    std::string log = dir_.path() + "/strace.log";
    launch.program = strace;
    launch.args = {"-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat",
                   "-o", log,  program};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    // A sanitizer build's leak check cannot stop a traced program's threads;
    // every other check stays on.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    launch.environment.emplace_back(
        "ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0");
    support::ProgramResult result = support::run(launch);
    EXPECT_EQ(result.status, 0) << program << ": " << result.err;
    std::string trace = readFile(log);
    std::filesystem::remove(log);
    return trace;
  }

  std::string board_ = std::filesystem::canonical(dir_.path()).string();
};

TEST_F(Durability, EveryFileIsFlushedBeforeItTakesItsNameAndTheDirectoryAfter) {
  if (::access(strace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed (scripts/deps test installs it)";
  }
  std::vector<std::string> placed;
  struct Step {
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<Step> steps = {
      // A fresh board: three new files, each linked into place.
      {MOSSBELL_INSTALL_BINARY, {"--batch", "--caller-record", "USER.BBS"}},
      // A changed title: the configuration and the list replaced by renames.
      {MOSSBELL_INSTALL_BINARY, {"--batch", "--force", "--title", "Night Owl"}},
      // A run: the history replaced.
      {support::mossbellIn(dir_.path(), bin_).program, {}}};
  support::writeFile("USER.BBS", support::callerRecord("JOHN DOE"));
  for (const Step& step : steps) {
    std::string trace = traced(step.program, step.args);
    std::vector<std::string> faults = durabilityFaults(trace, board_, placed);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults) << "\n" << trace;
  }
  EXPECT_EQ(placed, (std::vector<std::string>{"MossBell.Cfg", "DONOT.INC", "MOSSBELL.DAT",
                                              "MossBell.Cfg", "DONOT.INC", "MOSSBELL.DAT"}));
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
}

}  // namespace
}  // namespace mossbell
