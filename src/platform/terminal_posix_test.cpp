// The POSIX terminal's reading of typed answers: a line typed on a system
// that ends lines with CR LF loses its CR as well as its LF.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace mossbell::platform {
namespace {

// Standard input from a pipe holding `typed`, for as long as it lives.
class TypedInput {
 public:
  explicit TypedInput(const std::string& typed) {
    int ends[2];
    ok_ = ::pipe(ends) == 0;
    if (!ok_) return;
    ok_ = ::write(ends[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    ::close(ends[1]);
    saved_ = ::dup(STDIN_FILENO);
    ok_ = ok_ && saved_ >= 0 && ::dup2(ends[0], STDIN_FILENO) == STDIN_FILENO;
    ::close(ends[0]);
  }
  ~TypedInput() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  TypedInput(const TypedInput&) = delete;
  TypedInput& operator=(const TypedInput&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  int saved_ = -1;
};

TEST(PosixTerminal, TypedLinesLoseTheirLineEndsCrLfOrLf) {
  TypedInput input("My Board\r\nUSER.BBS\n\r\nlast");
  ASSERT_TRUE(input.ok());
  std::unique_ptr<Terminal> terminal = makeTerminal();
  std::vector<std::string> lines;
  for (std::string line; terminal->readInputLine(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"My Board", "USER.BBS", "", "last"}));
}

}  // namespace
}  // namespace mossbell::platform
