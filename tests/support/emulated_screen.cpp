/*
 * Runs a program on a pseudo-terminal, gives what it prints to libvterm and reads the drawn screen
 * back. Runs go through the loop in converse, which types the answers, copies the output to both
 * `raw` and the emulator, and watches for the child's end. The emulator's replies to queries
 * arrive by callback, wait in `pending_` and leave through `master_`, which is set only during a
 * run. The cell readers count from 1 and use cellAt, which turns that into libvterm's count from
 * 0.
 */
#include "support/emulated_screen.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <optional>

namespace mossbell::support {

EmulatedScreen::EmulatedScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, &EmulatedScreen::answer, this);
}

EmulatedScreen::~EmulatedScreen() {
  vterm_free(vt_);
}

// Goes past `raw`, so converse cannot take this text for a prompt.
void EmulatedScreen::feed(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

int EmulatedScreen::run(Launch launch, const std::string& typed) {
  if (typed.empty()) return converse(std::move(launch), {});
  // An empty prompt is found at once, even in an empty `raw`, so the text is typed before any
  // output is read.
  return converse(std::move(launch), {{"", typed}});
}

int EmulatedScreen::converse(Launch launch, const std::vector<Answer>& answers) {
  launch.terminal = TerminalSize{rows_, cols_};
  Child child = Child::start(launch);
  // Set before any output reaches the emulator, since a reply may be written from inside
  // vterm_input_write.
  master_ = child.terminal();
  std::size_t next = 0;        // the answer to type next
  std::size_t searchFrom = 0;  // where in `raw` its prompt may start
  std::optional<int> status;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (; next < answers.size(); ++next) {
      std::size_t at = raw.find(answers[next].prompt, searchFrom);
      if (at == std::string::npos) break;
      // The next prompt must start after this one: two steps that both wait for "Name?" need it
      // printed twice.
      searchFrom = at + answers[next].prompt.size();
      const std::string& typed = answers[next].typed;
      if (::write(master_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
        master_ = -1;
        return -1;
      }
    }
    sendDueAnswers();
    pollfd entry{master_, POLLIN, 0};
    // The short wait lets delayed replies go out, and the child's end be noticed, while nothing is
    // printed.
    int ready = ::poll(&entry, 1, 20);
    if (ready > 0) {
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        raw.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (status) break;  // the slave side is gone and drained
    } else if (status) {
      break;
    }
    // The loop goes on after the exit is seen, so output still in the terminal is read before the
    // run ends.
    if (!status) status = child.wait(std::chrono::milliseconds(0));
  }
  master_ = -1;  // closed with the child
  return status.value_or(-1);
}

std::string EmulatedScreen::row(int r) const {
  std::string text;
  for (int c = 0; c < cols_; ++c) text += cellText(r, c + 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string EmulatedScreen::text() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += row(r) + "\n";
  return all;
}

std::string EmulatedScreen::cellText(int r, int c) const {
  VTermScreenCell cell = cellAt(r, c);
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
      // U+2588, for example, becomes E2 96 88.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

int EmulatedScreen::foreground(int r, int c) const {
  VTermScreenCell cell = cellAt(r, c);
  return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
}

int EmulatedScreen::background(int r, int c) const {
  VTermScreenCell cell = cellAt(r, c);
  // Asked first, so that a cell with no background set counts as black, which expectLightCyanRows
  // relies on.
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return 0;
  return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
}

std::pair<int, int> EmulatedScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return {position.row + 1, position.col + 1};
}

void EmulatedScreen::answer(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<EmulatedScreen*>(user);
  self->pending_.emplace_back(std::chrono::steady_clock::now() + self->answerDelay,
                              std::string(bytes, length));
  self->sendDueAnswers();
}

void EmulatedScreen::sendDueAnswers() {
  auto now = std::chrono::steady_clock::now();
  // Only the front is looked at, so replies leave in the order they were queued.
  while (!pending_.empty() && pending_.front().first <= now) {
    const std::string& bytes = pending_.front().second;
    for (std::size_t sent = 0; sent < bytes.size();) {
      ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // `bytes` refers into the queue, so the entry is erased only after the write loop.
    pending_.erase(pending_.begin());
  }
}

VTermScreenCell EmulatedScreen::cellAt(int r, int c) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
  return cell;
}

// "AB  \r\nC\r\n" gives "AB", "C" and an empty row; text after the last CR LF is left out.
std::vector<std::string> rowsOf(const std::string& lines) {
  std::vector<std::string> rows;
  for (std::size_t start = 0, end; (end = lines.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    std::string row = lines.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  rows.push_back("");
  return rows;
}

int cellsOf(const std::string& row) {
  int cells = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so E2 96 88 is one cell.
  for (unsigned char byte : row) cells += (byte & 0xC0) != 0x80;
  return cells;
}

void expectLightCyanRows(const EmulatedScreen& screen, const std::vector<std::string>& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int row = static_cast<int>(r) + 1;
    EXPECT_EQ(screen.row(row), rows[r]) << "row " << row << "\n" << screen.text();
    // Colours are checked only as far as the expected text goes; an empty row is checked for its
    // text alone.
    for (int column = 1; column <= cellsOf(rows[r]); ++column) {
      EXPECT_EQ(screen.foreground(row, column), lightCyan)
          << "row " << row << ", column " << column;
      EXPECT_EQ(screen.background(row, column), 0) << "row " << row << ", column " << column;
    }
  }
}

}  // namespace mossbell::support
