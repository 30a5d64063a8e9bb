// What the fuzz targets share: a silent terminal, a process runner that
// starts nothing, and a check that stops the fuzzer on a broken promise.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace mossbell::fuzzing {

class SilentTerminal final : public platform::Terminal {
 public:
  bool stdoutIsTerminal() override { return false; }
  bool stdinIsTerminal() override { return false; }
  bool drawsUtf8() override { return true; }
  platform::ScreenCharset screenCharset() override { return platform::ScreenCharset::utf8; }
  bool takesEscapes() override { return true; }
  bool colourRefused() override { return false; }
  int width() override { return 80; }
  void writeOut(std::string_view bytes) override { out += bytes; }
  platform::Status outputStatus() override { return platform::Status::success(); }
  void clearControllingTerminal() override {}
  std::optional<int> cursorColumn(int) override { return std::nullopt; }
  void pause(int) override {}
  void discardTypedKeys() override {}
  void waitForKey() override {}
  bool readInputLine(std::string&) override { return false; }
  void writeError(std::string_view) override {}
  std::string out;
};

class IdleProcessRunner final : public platform::ProcessRunner {
 public:
  platform::Status runWithPath(std::string_view, std::string_view) override {
    ++runs;
    return platform::Status::success();
  }
  std::optional<std::string> findOnPath(std::string_view) override { return std::nullopt; }
  std::optional<std::string> searchPath() override { return std::nullopt; }
  std::string interpreter() override { return "/bin/sh"; }
  std::optional<std::string> interpreterSetting() override { return std::nullopt; }
  int runs = 0;
};

// Stops the fuzzer with a finding when a promise is broken.
inline void require(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace mossbell::fuzzing
