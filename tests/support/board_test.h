// Fixtures for unit tests that work in a fresh board directory, alone or as
// a table of cases. Every case of a table carries a name: it names the
// case's test, and it is what a failure report prints of the case (each case
// type has a PrintTo that prints it), so no report shows a case as raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell::support {

// The test-name generator for a table whose cases have a `name`, either a
// member or a member function.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    if constexpr (requires { info.param.name(); }) {
      return info.param.name();
    } else {
      return info.param.name;
    }
  }
};

// A test in a fresh board directory (the current directory while the test
// runs), with the real file system behind `files_` and the system's own
// answers to the board questions in `inspection_`.
class BoardTest : public ::testing::Test {
 protected:
  BoardDir dir_;
  FaultyFileSystem files_;
  std::unique_ptr<platform::BoardInspection> inspection_ = platform::makeBoardInspection();
};

// A table of cases, each run as a BoardTest.
template <typename Case>
class BoardCaseTest : public BoardTest, public ::testing::WithParamInterface<Case> {};

// A case that is one file's bytes, or a missing file.
struct FileCase {
  std::string name;
  std::optional<std::string> bytes;  // nothing: the file is missing
  friend void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
};

// Writes the case's bytes to `path`; leaves `path` alone for a missing file.
inline void placeFile(const std::string& path, const FileCase& c) {
  if (c.bytes) writeFile(path, *c.bytes);
}

}  // namespace mossbell::support
