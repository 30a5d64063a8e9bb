// --check on the files a run refuses for whose they are: in a directory
// other accounts may write, a file is used only when it is the running
// account's or the directory owner's, and in a node board also when it
// carries the directory's group or belongs to an account of that group.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "install/check_parts.h"
#include "support/board_test.h"
#include "support/memory_file_system.h"
#include "support/table_accounts.h"

namespace mossbell::install {
namespace {

platform::FileFacts directory(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 2, true, false};
}

platform::FileFacts file(std::int64_t owner, std::int64_t group, std::uint32_t mode,
                         std::int64_t links = 1) {
  return {owner, group, mode, links, false, true};
}

// A node board of sysop (1000) and its group nodes (2000), every file
// sysop's and of that group unless a case changes it; the caller record in
// node/, the bulletin's base pub/LAST.
std::map<std::string, platform::FileFacts> nodeBoard() {
  return {{".", directory(1000, 2000, 02770)},       {"MossBell.Cfg", file(1000, 2000, 0664)},
          {"DONOT.INC", file(1000, 2000, 0664)},     {"MOSSBELL.DAT", file(1000, 2000, 0664)},
          {"MOSSBELL.LCK", file(1000, 2000, 0664)},  {"node", directory(1000, 2000, 02770)},
          {"node/USER.BBS", file(1000, 2000, 0664)}, {"pub", directory(1000, 2000, 02770)},
          {"pub/LAST.ans", file(1000, 2000, 0664)},  {"pub/LAST.mec", file(1000, 2000, 0664)}};
}

struct OwnerCase {
  std::string name;
  std::map<std::string, platform::FileFacts> changed;
  std::vector<std::string> findings = {};  // as --check prints them
  std::int64_t running = 1000;
  std::set<std::string> missing = {};
  std::string record = "node/USER.BBS";
  friend void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }
};

class FileOwners : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(FileOwners, NamesEachFileARunRefusesForItsOwner) {
  support::TableAccounts accounts;
  accounts.entries = nodeBoard();
  for (const auto& [path, facts] : GetParam().changed) accounts.entries[path] = facts;
  for (const std::string& path : GetParam().missing) accounts.entries.erase(path);
  support::MemoryFileSystem files;
  support::MemoryBoardInspection inspection(files);
  inspection.running = GetParam().running;
  inspection.database = {{0, {"root", {0}}},
                         {1000, {"sysop", {1000, 2000}}},
                         {1001, {"node", {1001, 2000}}},
                         {1003, {"guest", {1003, 3000}}}};
  BulletinSettings settings;
  settings.callerRecordPath = GetParam().record;
  settings.bulletinBase = "pub/LAST";
  check::Findings findings("/board");
  check::checkFileOwners(accounts, inspection, settings, findings);
  std::vector<std::string> printed;
  for (const Finding& finding : findings.take()) printed.push_back(finding.line());
  EXPECT_EQ(printed, GetParam().findings);
}

const std::string inTheNodeBoard =
    ", in a directory its group 2000 may write (mode 2770, owner sysop), where a run as sysop "
    "uses only files of its own, of group 2000 or of an account of that group, so ";
const std::string exclusionEnds =
    "every run for a caller with a name ends with \"No Do Not Include File found.\"";
const std::string historyEnds =
    "every run for a caller with a name ends with \"No Data File Found.\"";
const std::string afterHistory =
    "every run adds the caller to the history, then ends with \"No Data File Found.\"";
// Root's directories every account may write, as a run as root finds them.
constexpr const char* rootDirectory =
    ", in a directory every account may write (mode 1777, owner root), where a run as root uses "
    "only files of its own, so ";
const std::string toTheOwner = "; as root, give it to the directory's owner";
const std::string orMoved = ", or move it away (a run creates its own)";

INSTANTIATE_TEST_SUITE_P(
    Boards, FileOwners,
    ::testing::Values(
        OwnerCase{"EveryFileTheOwners", {}},
        // Only where another account may write does the owner count.
        OwnerCase{"DirectoryOnlyItsOwnerWrites",
                  {{".", directory(1000, 2000, 0755)}, {"DONOT.INC", file(1003, 3000, 0644)}}},
        OwnerCase{"FileOfAnAccountOfTheGroup", {{"DONOT.INC", file(1001, 1001, 0644)}}},
        OwnerCase{"FileCarryingTheGroup", {{"DONOT.INC", file(1003, 2000, 0644)}}},
        OwnerCase{"FileOfAnOutsider",
                  {{"DONOT.INC", file(1003, 3000, 0644)}},
                  {"DONOT.INC: problem: belongs to guest" + inTheNodeBoard + exclusionEnds +
                   toTheOwner + "; fix: chown sysop:2000 '/board/DONOT.INC'"}},
        // An account without an entry is of no group.
        OwnerCase{"FileOfAnAccountWithoutAnEntry",
                  {{"MOSSBELL.DAT", file(4321, 4321, 0644)}},
                  {"MOSSBELL.DAT: problem: belongs to account 4321" + inTheNodeBoard + historyEnds +
                   toTheOwner + "; fix: chown sysop:2000 '/board/MOSSBELL.DAT'"}},
        // The owner's bits a run needs come with the chown.
        OwnerCase{
            "FileWithoutTheOwnersBits",
            {{"DONOT.INC", file(1003, 3000, 0044)}, {"MOSSBELL.DAT", file(1003, 3000, 0444)}},
            {"DONOT.INC: problem: belongs to guest" + inTheNodeBoard + exclusionEnds + toTheOwner +
                 "; fix: chown sysop:2000 '/board/DONOT.INC' && chmod u+r "
                 "'/board/DONOT.INC'",
             "MOSSBELL.DAT: problem: belongs to guest" + inTheNodeBoard + historyEnds + toTheOwner +
                 "; fix: chown sysop:2000 '/board/MOSSBELL.DAT' && chmod u+w "
                 "'/board/MOSSBELL.DAT'"}},
        // With the sticky bit a group-writable directory is no node board:
        // even an account of the group is another account.
        OwnerCase{"StickyDirectoryOfTheGroup",
                  {{".", directory(1000, 2000, 01770)}, {"DONOT.INC", file(1001, 2000, 0664)}},
                  {"DONOT.INC: problem: belongs to node, in a directory its group 2000 may write "
                   "(mode 1770, owner sysop), where a run as sysop uses only files of its own, "
                   "so " +
                   exclusionEnds + toTheOwner + "; fix: chown sysop '/board/DONOT.INC'"}},
        OwnerCase{"DirectoryEveryAccountWrites",
                  {{".", directory(1000, 2000, 0777)}, {"DONOT.INC", file(1001, 2000, 0664)}},
                  {"DONOT.INC: problem: belongs to node, in a directory every account may write "
                   "(mode 0777, owner sysop), where a run as sysop uses only files of its own, "
                   "so " +
                   exclusionEnds + toTheOwner + "; fix: chown sysop '/board/DONOT.INC'"}},
        // A node account's run uses its own files and the owner's.
        OwnerCase{"NodeRunInAStickyDirectory",
                  {{".", directory(1000, 2000, 01770)},
                   {"DONOT.INC", file(1001, 1001, 0644)},
                   {"MOSSBELL.DAT", file(1003, 2000, 0664)}},
                  {"MOSSBELL.DAT: problem: belongs to guest, in a directory its group 2000 may "
                   "write (mode 1770, owner sysop), where a run as node uses only files of its "
                   "own or of the directory's owner, so " +
                   historyEnds + toTheOwner + "; fix: chown sysop '/board/MOSSBELL.DAT'"},
                  1001},
        // Every file a run opens, each with the stage the run ends at, in
        // the order a run opens them; a missing one is created by the run.
        OwnerCase{
            "EveryFileOfAnotherAccount",
            {{".", directory(0, 0, 01777)},
             {"node", directory(0, 0, 01777)},
             {"pub", directory(0, 0, 01777)},
             {"MossBell.Cfg", file(1003, 3000, 0644)},
             {"node/USER.BBS", file(1003, 3000, 0644)},
             {"DONOT.INC", file(1003, 3000, 0644)},
             {"MOSSBELL.DAT", file(1003, 3000, 0644)},
             {"MOSSBELL.LCK", file(1003, 3000, 0644)},
             {"pub/LAST.ans", file(1003, 3000, 0644)}},
            {"MossBell.Cfg: problem: belongs to guest" + std::string(rootDirectory) +
                 "every run ends with \"No Configuration File Found\"" + toTheOwner +
                 "; fix: chown root '/board/MossBell.Cfg'",
             "node/USER.BBS: problem: belongs to guest" + std::string(rootDirectory) +
                 "every run ends with \"User File Not Found - Aborting Program\"" + toTheOwner +
                 "; fix: chown root '/board/node/USER.BBS'",
             "DONOT.INC: problem: belongs to guest" + std::string(rootDirectory) + exclusionEnds +
                 toTheOwner + "; fix: chown root '/board/DONOT.INC'",
             "MOSSBELL.DAT: problem: belongs to guest" + std::string(rootDirectory) + historyEnds +
                 toTheOwner + "; fix: chown root '/board/MOSSBELL.DAT'",
             "MOSSBELL.LCK: problem: belongs to guest" + std::string(rootDirectory) + historyEnds +
                 toTheOwner + orMoved + "; fix: chown root '/board/MOSSBELL.LCK'",
             "pub/LAST.ans: problem: belongs to guest" + std::string(rootDirectory) + afterHistory +
                 toTheOwner + orMoved + "; fix: chown root '/board/pub/LAST.ans'"},
            0,
            {"pub/LAST.mec"}},
        // A second name is named as a hard link, not here.
        OwnerCase{"SecondNameOfAFile", {{"DONOT.INC", file(1003, 3000, 0644, 2)}}},
        // A file a run opens in two ways is named once, at its first use.
        OwnerCase{"RecordIsTheExclusionList",
                  {{"DONOT.INC", file(1003, 3000, 0644)}},
                  {"DONOT.INC: problem: belongs to guest" + inTheNodeBoard +
                   "every run ends with \"User File Not Found - Aborting Program\"" + toTheOwner +
                   "; fix: chown sysop:2000 '/board/DONOT.INC'"},
                  1000,
                  {},
                  "DONOT.INC"},
        // A directory reached through a link is judged as what it leads to.
        OwnerCase{"RecordInADirectoryReachedThroughALink",
                  {{"node", {1000, 2000, 0777, 1, false, false}},
                   {"node/.", directory(1000, 2000, 02770)},
                   {"node/USER.BBS", file(1003, 3000, 0644)}},
                  {"node/USER.BBS: problem: belongs to guest" + inTheNodeBoard +
                   "every run ends with \"User File Not Found - Aborting Program\"" + toTheOwner +
                   "; fix: chown sysop:2000 '/board/node/USER.BBS'"}}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
