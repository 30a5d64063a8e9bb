// The screen target, checked for real: the binary runs in a pseudo-terminal
// whose output drives a terminal emulator, and the emulator's screen is read
// back cell by cell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/board_dir.h"
#include "support/program.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::callerRecord;
using support::configuration;
using support::emptyHistory;
using support::writeFile;

// A terminal emulator attached to the master side of a pseudo-terminal.
class EmulatedScreen {
 public:
  EmulatedScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &EmulatedScreen::answer, this);
  }
  ~EmulatedScreen() { vterm_free(vt_); }
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Runs the binary on this screen until it exits; returns its exit status.
  // When `stdoutFile` is given, standard output goes there and only the
  // controlling terminal is this screen.
  int run(const std::string& dir, const std::string& binDir, const std::string& stdoutFile = "") {
    return runProgram(dir, binDir, MOSSBELL_BINARY, {}, "", stdoutFile);
  }

  // Runs `program` with `args` on this screen, with `typed` waiting in the
  // terminal's input, until it exits; returns its exit status.
  int runProgram(const std::string& dir, const std::string& binDir, const std::string& program,
                 const std::vector<std::string>& args, const std::string& typed,
                 const std::string& stdoutFile = "") {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    pid_t child = ::forkpty(&master_, nullptr, nullptr, &size);
    if (child == 0) {
      std::string path = binDir + ":" + std::getenv("PATH");
      ::setenv("PATH", path.c_str(), 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::setenv("TERM", "xterm", 1);
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      if (!stdoutFile.empty()) {
        int out = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) != 1) ::_exit(122);
      }
      std::vector<std::string> argvText = {program};
      argvText.insert(argvText.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : argvText) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(121);
    }
    if (!typed.empty() && ::write(master_, typed.data(), typed.size()) < 0) return -1;
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{master_, POLLIN, 0};
      int ready = ::poll(&entry, 1, 20);
      if (ready > 0) {
        char buffer[4096];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
          raw.append(buffer, static_cast<std::size_t>(n));
          vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
          continue;
        }
        if (exited) break;  // the slave side is gone and drained
      } else if (exited) {
        break;
      }
      if (!exited && ::waitpid(child, &status, WNOHANG) == child) exited = true;
    }
    if (!exited) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    ::close(master_);
    return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The text of a row (counted from 1), trailing blanks removed.
  std::string row(int r) const {
    std::string text;
    for (int c = 0; c < cols_; ++c) text += cellText(r, c + 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The UTF-8 text of the cell at row r, column c (from 1); a blank is a space.
  std::string cellText(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
    if (cell.chars[0] == 0) return " ";
    std::string out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      uint32_t cp = cell.chars[i];
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    return out;
  }

  // The palette index of the cell's foreground, or -1 when it is not indexed.
  int foreground(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
    return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
  }

  int background(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return 0;
    return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
  }

  std::string raw;  // every byte the terminal received

 private:
  // Answers the terminal's replies (the cursor position report) to the program.
  static void answer(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<EmulatedScreen*>(user);
    while (length > 0) {
      ssize_t n = ::write(self->master_, bytes, length);
      if (n <= 0) return;
      bytes += n;
      length -= static_cast<std::size_t>(n);
    }
  }

  int rows_;
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  int master_ = -1;
};

constexpr int lightCyan = 14;  // the emulator's palette index for bright cyan

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.path() + "/bin";
    support::writeStandIns(bin_);
  }
  void writeBoard(const std::string& name) {
    writeFile("MossBell.Cfg", configuration("My Board", "USER.BBS", "LAST"));
    writeFile("USER.BBS", callerRecord(name));
    writeFile("DONOT.INC", "SYSOP\r\n" + name + "\r\n");
    writeFile("MOSSBELL.DAT", emptyHistory());
  }
  BoardDir dir_;
  std::string bin_;
};

const std::string banner = "Running Tallgrove Software's MOSSBELL Bulletin Maker";

TEST_F(Screen, BannerOnTheClearedFirstRowInLightCyan) {
  EmulatedScreen screen(25, 80);
  screen.feed("old text\r\nmore old text\r\n");
  EXPECT_EQ(screen.run(dir_.path(), bin_), 1);
  EXPECT_EQ(screen.row(1), banner);
  EXPECT_EQ(screen.row(2), "No Configuration File Found");
  EXPECT_EQ(screen.row(3), "Run INSTALL to Create.");
  EXPECT_EQ(screen.row(4), "");
  for (int c = 1; c <= static_cast<int>(banner.size()); ++c) {
    EXPECT_EQ(screen.foreground(1, c), lightCyan) << "column " << c;
    EXPECT_EQ(screen.background(1, c), 0) << "column " << c;
  }
  EXPECT_EQ(screen.foreground(3, 1), lightCyan);
}

TEST_F(Screen, RedirectedOutputStillClearsTheTerminal) {
  EmulatedScreen screen(25, 80);
  screen.feed("old text\r\nmore old text");
  EXPECT_EQ(screen.run(dir_.path(), bin_, dir_.path() + "/console.txt"), 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.row(r), "") << "row " << r;
  EXPECT_EQ(support::readFile("console.txt"),
            banner + "\r\nNo Configuration File Found\r\nRun INSTALL to Create.\r\n");
}

TEST_F(Screen, WrapsAtTheTerminalWidth) {
  EmulatedScreen screen(25, 40);
  EXPECT_EQ(screen.run(dir_.path(), bin_), 1);
  EXPECT_EQ(screen.row(1), banner.substr(0, 40));
  EXPECT_EQ(screen.row(2), banner.substr(40));
  EXPECT_EQ(screen.row(3), "No Configuration File Found");
}

TEST_F(Screen, ExcludedNamesOf50And90Bytes) {
  const std::string fixed = "Name in DONOT.INC - Do Not Use";  // the trailing space is blank
  std::string name50(50, 'N');
  writeBoard(name50);
  EmulatedScreen first(25, 80);
  EXPECT_EQ(first.run(dir_.path(), bin_), 0);
  EXPECT_EQ(first.row(2), fixed);
  EXPECT_EQ(first.row(3), name50);
  EXPECT_EQ(first.row(4), "");

  std::string name90 = std::string(80, 'A') + std::string(10, 'B');
  writeBoard(name90);
  EmulatedScreen second(25, 80);
  EXPECT_EQ(second.run(dir_.path(), bin_), 0);
  EXPECT_EQ(second.row(2), fixed);
  EXPECT_EQ(second.row(3), std::string(80, 'A'));
  EXPECT_EQ(second.row(4), std::string(10, 'B'));
}

TEST_F(Screen, EscapeInANameIsDrawnAndNotObeyed) {
  std::string name =
      "EVIL\x1b[2J\x1b]0;t\x07\x01\x9b"
      "1mX";
  writeBoard(name);
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(dir_.path(), bin_), 0);
  EXPECT_EQ(screen.row(1), banner);  // not cleared by the name
  // ESC shows as a left arrow, the bell sounds, 0x01 is a face, 0x9B a cent sign.
  EXPECT_EQ(screen.row(2),
            "Name in DONOT.INC - Do Not Use EVIL\u2190[2J\u2190]0;t\u263A\u00A2"
            "1mX");
  for (int c = 32; c <= 46; ++c) EXPECT_EQ(screen.foreground(2, c), lightCyan) << c;
}

// The control sequences the program itself sends to the screen.
bool isOwnSequence(const std::string& raw, std::size_t at, std::size_t& length) {
  static const std::regex own("^\x1b\\[(0;(3[0-7]|9[0-7]);(4[0-7]|10[0-7])m|2J|H|6n|[ABCD])");
  std::smatch match;
  std::string rest = raw.substr(at, 16);
  if (!std::regex_search(rest, match, own)) return false;
  length = static_cast<std::size_t>(match.length(0));
  return true;
}

TEST_F(Screen, NoCallerByteReachesTheTerminalAsAControl) {
  std::string name = "X";
  for (int b = 1; b < 32; ++b) {
    bool obeyed = b == 7 || b == 9 || b == 10 || b == 13 || b == 11 || b == 12 || b >= 28;
    // A name holding byte 26 cannot be listed (the list ends there), so it is
    // never printed.
    if (!obeyed && b != 26) name.push_back(static_cast<char>(b));
  }
  name += "\x7f\x80\x84\x85\x8d\x90\x9b\x9c\x9d\x9e\x9f[31m]2;x";
  writeBoard(name);
  EmulatedScreen screen(25, 120);
  EXPECT_EQ(screen.run(dir_.path(), bin_), 0);
  EXPECT_EQ(screen.row(1), banner);
  std::string drawn = screen.row(2);
  EXPECT_EQ(drawn,
            "Name in DONOT.INC - Do Not Use X\u263A\u263B\u2665\u2666\u2663\u2660\u25D8\u266B"
            "\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2190\u2302"
            "\u00C7\u00E4\u00E0\u00EC\u00C9\u00A2\u00A3\u00A5\u20A7\u0192[31m]2;x");
  // In the raw bytes, every ESC starts one of the program's own sequences,
  // and no other control byte (nor any C1 control) appears at all.
  const std::string& raw = screen.raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == 0x1b) {
      std::size_t length = 0;
      ASSERT_TRUE(isOwnSequence(raw, i, length)) << "foreign sequence at " << i;
      i += length - 1;
    } else {
      EXPECT_TRUE(byte >= 32 || byte == '\r' || byte == '\n' || byte == '\a')
          << "control byte " << int(byte) << " at " << i;
      EXPECT_TRUE(byte < 0x80 || byte >= 0xC0 || i > 0) << "stray byte";
    }
  }
}

TEST_F(Screen, DoneContinuesWhereTheChildrenLeftTheCursor) {
  writeFile(bin_ + "/ansi2mec", "#!/bin/sh\nprintf 'converted '\n");
  writeFile(bin_ + "/mecca", "#!/bin/sh\nprintf 'compiled '\n");
  writeBoard("JOHN DOE");
  writeFile("DONOT.INC", "SYSOP\r\n");
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(dir_.path(), bin_), 0);
  EXPECT_EQ(screen.row(1), banner);
  EXPECT_EQ(screen.row(2), "converted compiled Done.");
  EXPECT_EQ(screen.row(3), "");
}

TEST_F(Screen, DoneGoesToAFreshRowWhenTheChildLeftTooLittleRoom) {
  writeFile(bin_ + "/ansi2mec", "#!/bin/sh\nprintf '%077d' 0\n");
  writeFile(bin_ + "/mecca", "#!/bin/sh\ntrue\n");
  writeBoard("JOHN DOE");
  writeFile("DONOT.INC", "SYSOP\r\n");
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(dir_.path(), bin_), 0);
  EXPECT_EQ(screen.row(2), std::string(77, '0'));  // the cursor was left at column 78
  EXPECT_EQ(screen.row(3), "Done.");
}

TEST_F(Screen, InstallerAsksForEachItemAndMossbellRunsOnWhatItWrote) {
  // Answers: six colours (the fourth refused once), the title, the caller
  // record, the bulletin base, two excluded names and the end of the list.
  std::string typed = "1\n2\n3\n99\n4\n\n\nMy Board\nUSER.BBS\nNEWS\nSYSOP\nGUEST\n\n";
  EmulatedScreen screen(40, 100);
  EXPECT_EQ(screen.runProgram(dir_.path(), bin_, MOSSBELL_INSTALL_BINARY, {}, typed), 0);
  EXPECT_EQ(support::readFile("MossBell.Cfg"),
            "1\r\n2\r\n3\r\n4\r\n10\r\n12\r\nMy Board\r\nUSER.BBS\r\nNEWS\r\n");
  EXPECT_EQ(support::readFile("DONOT.INC"), "SYSOP\r\nGUEST\r\n");
  EXPECT_EQ(support::readFile("MOSSBELL.DAT"), emptyHistory());
  bool refused = false;
  bool offeredNames = false;
  for (int r = 1; r <= 40; ++r) {
    refused = refused || screen.row(r).find("Not usable: colour 99") != std::string::npos;
    offeredNames = offeredNames || screen.row(r).find("0 black, 1 blue") != std::string::npos;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(offeredNames);

  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  support::ProgramResult result = support::runProgram(dir_.path(), bin_);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + "\r\nansi2mec stand-in\nmecca stand-in\nDone.\r\n");
  EXPECT_EQ(support::readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
}

TEST_F(Screen, InstallerOffersToCutALongTitle) {
  std::string longTitle(60, 'T');
  std::string typed = "\n\n\n\n\n\n" + longTitle + "\ny\n\n\n\n";
  EmulatedScreen screen(40, 100);
  EXPECT_EQ(screen.runProgram(dir_.path(), bin_, MOSSBELL_INSTALL_BINARY, {}, typed), 0);
  std::string cfg = support::readFile("MossBell.Cfg");
  EXPECT_NE(cfg.find("\r\n" + std::string(55, 'T') + "\r\n"), std::string::npos);
  EXPECT_EQ(support::readFile("DONOT.INC"), "\r\n");
}

}  // namespace
}  // namespace mossbell
