#include "install/preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "platform/console_sequences.h"
#include "support/board_test.h"
#include "support/fake_platform.h"

namespace mossbell::install {
namespace {

using support::readFile;
using support::writeFile;

// The drawing of a board with the usual colours (9, 15, 14, 11, 10, 12), the
// title "My Board" and the five callers of oldHistory, written out here.
std::string expectedDrawing() {
  const std::string F = "\x1b[0m\x1b[1m\x1b[34m", T = "\x1b[0m\x1b[1m\x1b[37m",
                    H = "\x1b[0m\x1b[1m\x1b[33m", N = "\x1b[0m\x1b[1m\x1b[36m",
                    M = "\x1b[0m\x1b[1m\x1b[32m", R = "\x1b[0m\x1b[1m\x1b[31m",
                    G = "\x1b[0m\x1b[1m\x1b[30m";
  const std::string margin(10, ' '), bar = "\xE2\x95\x91";
  std::string rule;
  for (int i = 0; i < 55; ++i) rule += "\xE2\x95\x90";
  std::string drawn = F + margin + "\xE2\x95\x94" + rule + "\xE2\x95\x97\n";
  drawn += F + margin + bar + T + std::string(24, ' ') + "My Board" + std::string(23, ' ') + F +
           bar + "\n";
  drawn += F + margin + bar + H + std::string(18, ' ') + " Moss Bell Callers" +
           std::string(14, ' ') + F + "     " + bar + "\n";
  drawn += F + margin + "\xE2\x95\xA0" + rule + "\xE2\x95\xA3\n";
  for (int i = 0; i < 5; ++i) {
    drawn += F + margin + bar + "    " + N + "Earlier " + std::to_string(i) + std::string(17, ' ') +
             M + "Town           " + R + "1:00      " + F + bar + "\n";
  }
  drawn += F + margin + "\xE2\x95\x9A" + rule + "\xE2\x95\x9D\n";
  drawn += G + std::string(24, ' ') + "Made with MossBell\n\x1b[0m";
  return drawn;
}

// Every file of the board directory with its bytes.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    files[entry.path().filename().string()] = readFile(entry.path().string());
  }
  return files;
}

using Preview = support::BoardTest;

TEST_F(Preview, DrawsTheBulletinAsUtf8AndWritesNothing) {
  support::BoardContents board;
  board.history = support::oldHistory();
  support::writeBoard(board);
  std::map<std::string, std::string> before = snapshot();
  support::RecordingTerminal terminal(true, 80, false);
  EXPECT_EQ(previewBulletin(readBoard(files_, *inspection_, BoardUse::preview), terminal),
            std::nullopt);
  EXPECT_EQ(terminal.out, expectedDrawing());
  EXPECT_EQ(terminal.err, "");
  EXPECT_EQ(snapshot(), before);
}

// What stops a drawing: the problem, told in one line, and nothing drawn.
struct StopCase {
  std::string name;
  int width;
  std::string missing;  // a board file removed first
  std::string err;
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

using PreviewStopTest = support::BoardCaseTest<StopCase>;

TEST_P(PreviewStopTest, SaysWhyAndDrawsNothing) {
  support::writeBoard();
  if (!GetParam().missing.empty()) std::filesystem::remove(GetParam().missing);
  support::RecordingTerminal terminal(true, GetParam().width, true);
  std::optional<Problem> refused =
      previewBulletin(readBoard(files_, *inspection_, BoardUse::preview), terminal);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->errorLine(), GetParam().err);
  EXPECT_EQ(terminal.out, "");
  EXPECT_EQ(terminal.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewStopTest,
    ::testing::Values(
        StopCase{"NarrowTerminal", 66, "",
                 "mossbell-install: --preview: the bulletin needs 67 columns; the terminal "
                 "has 66\n"},
        StopCase{"NoConfiguration", 80, "MossBell.Cfg",
                 "mossbell-install: --preview: MossBell.Cfg cannot be read as mossbell reads it "
                 "(mossbell-install --check says why)\n"},
        StopCase{"NoHistory", 0, "MOSSBELL.DAT",
                 "mossbell-install: --preview: MOSSBELL.DAT cannot be read as mossbell reads it "
                 "(mossbell-install --check says why)\n"}),
    support::CaseName());

// Without colour (NO_COLOR, or a terminal that takes no escape sequences)
// the drawing is the same text with no escape sequence at all.
TEST_F(Preview, DrawsPlainTextWithoutColour) {
  support::BoardContents board;
  board.history = support::oldHistory();
  support::writeBoard(board);
  std::string plain = expectedDrawing();
  for (std::size_t at; (at = plain.find('\x1b')) != std::string::npos;) {
    plain.erase(at, plain.find('m', at) - at + 1);
  }
  for (bool noColour : {true, false}) {
    support::RecordingTerminal terminal(true, 80, false);
    terminal.noColour = noColour;
    terminal.escapes = noColour;  // the other case: TERM=dumb
    EXPECT_EQ(previewBulletin(readBoard(files_, *inspection_, BoardUse::preview), terminal),
              std::nullopt);
    EXPECT_EQ(terminal.out, plain) << (noColour ? "NO_COLOR" : "TERM=dumb");
  }
}

// Redirected, the drawing ends with a line end: the reset comes before it.
TEST_F(Preview, RedirectedEndsWithALineEnd) {
  support::BoardContents board;
  board.history = support::oldHistory();
  support::writeBoard(board);
  support::RecordingTerminal terminal(false, 0, false);
  EXPECT_EQ(previewBulletin(readBoard(files_, *inspection_, BoardUse::preview), terminal),
            std::nullopt);
  std::string drawn = expectedDrawing();
  drawn.replace(drawn.size() - 5, 5, "\x1b[0m\n");
  EXPECT_EQ(terminal.out, drawn);
}

// Control bytes in the title reach the terminal as their glyphs, never as
// bytes it would obey: the only escape sequences are the bulletin's colours.
TEST_F(Preview, DrawsTheTitlesControlBytesAsGlyphs) {
  support::BoardContents board;
  board.title = "A\x1b[2J\x07\x7f";
  support::writeBoard(board);
  support::RecordingTerminal terminal(true, 80, false);
  EXPECT_EQ(previewBulletin(readBoard(files_, *inspection_, BoardUse::preview), terminal),
            std::nullopt);
  // ← [ 2 J • ⌂ as UTF-8.
  EXPECT_NE(terminal.out.find("A\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x8C\x82"), std::string::npos)
      << terminal.out;
  std::string rest = terminal.out;
  for (std::size_t at; (at = rest.find('\x1b')) != std::string::npos;) {
    std::size_t end = rest.find('m', at);
    ASSERT_NE(end, std::string::npos);
    std::string sequence = rest.substr(at, end - at + 1);
    EXPECT_TRUE(sequence == "\x1b[0m" || sequence == "\x1b[1m" ||
                (sequence.size() == 5 && sequence.starts_with("\x1b[3")))
        << "an escape sequence that is not a colour: " << sequence.substr(1);
    rest.erase(at, end - at + 1);
  }
  for (char c : rest) {
    auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 32 || byte == '\n') << "control byte " << int(byte);
  }
}

TEST_F(Preview, ATerminalOf67ColumnsIsWideEnough) {
  support::writeBoard();
  support::RecordingTerminal terminal(true, 67, true);
  EXPECT_EQ(previewBulletin(readBoard(files_, *inspection_, BoardUse::preview), terminal),
            std::nullopt);
  EXPECT_EQ(terminal.err, "");
}

// Every escape sequence of a drawing, whatever the board's colours and
// title, is one of the console's contract, which the Windows console
// carries out.
TEST_F(Preview, SendsOnlyTheSequencesOfTheConsolesContract) {
  support::BoardContents board;
  board.history = support::oldHistory();
  board.title = "\x1b[2J\x1b[6n\x1b]0;x\x07";
  support::writeBoard(board);
  for (const char* colours : {"0\r\n1\r\n2\r\n3\r\n4\r\n5", "6\r\n7\r\n8\r\n9\r\n10\r\n11",
                              "12\r\n13\r\n14\r\n15\r\n0\r\n7"}) {
    writeFile("MossBell.Cfg",
              std::string(colours) + "\r\n" + board.title + "\r\nUSER.BBS\r\nLAST\r\n");
    support::RecordingTerminal terminal(true, 80, false);
    ASSERT_EQ(previewBulletin(readBoard(files_, *inspection_, BoardUse::preview), terminal),
              std::nullopt)
        << terminal.err;
    std::string_view out = terminal.out;
    int sequences = 0;
    for (std::size_t at = out.find('\x1b'); at != std::string_view::npos;
         at = out.find('\x1b', at + 1)) {
      std::size_t length = platform::sequenceLength(out.substr(at));
      ASSERT_GT(length, 0U) << colours;
      EXPECT_TRUE(platform::readScreenSequence(out.substr(at, length)))
          << out.substr(at + 1, length - 1) << " with colours " << colours;
      ++sequences;
    }
    EXPECT_GT(sequences, 11) << colours;  // at least one on each line
  }
}

}  // namespace
}  // namespace mossbell::install
