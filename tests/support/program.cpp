#include "support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/board_dir.h"

#ifndef MOSSBELL_BINARY
#error "MOSSBELL_BINARY must name the built program"
#endif

namespace mossbell::support {

ProgramResult runProgram(const std::string& dir, const std::string& binDir,
                         const std::vector<std::string>& args, int timeoutSeconds,
                         const std::string& fd3Path, const std::string& program) {
  static std::atomic<int> serial{0};
  std::string tag = std::to_string(::getpid()) + "." + std::to_string(serial++);
  std::string outPath = dir + "." + tag + ".stdout";
  std::string errPath = dir + "." + tag + ".stderr";
  std::string path = binDir + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  std::vector<std::string> argvText = {program.empty() ? MOSSBELL_BINARY : program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal, as under the board's event runner
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(120);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!fd3Path.empty()) {
      int record = ::open(fd3Path.c_str(), O_RDWR);
      if (record < 0 || ::dup2(record, 3) != 3) ::_exit(122);
    }
    ::setenv("PATH", path.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ProgramResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

void writeStandIns(const std::string& binDir, const std::string& mecContent, bool withConverter) {
  ::mkdir(binDir.c_str(), 0755);
  std::string mecBytes;
  for (unsigned char c : mecContent) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    mecBytes += octal;
  }
  std::string log =
      "printf '%s %s' \"$(basename \"$0\")\" \"$#\" >> calls.log\n"
      "for a in \"$@\"; do printf ' [%s]' \"$a\" >> calls.log; done\n"
      "printf '\\n' >> calls.log\n";
  if (withConverter) {
    writeFile(binDir + "/ansi2mec", "#!/bin/sh\n# stand-in converter for tests\n" + log +
                                        "printf '" + mecBytes +
                                        "' > \"${1%.ans}.mec\"\necho \"ansi2mec stand-in\"\n");
    ::chmod((binDir + "/ansi2mec").c_str(), 0755);
  }
  writeFile(binDir + "/mecca",
            "#!/bin/sh\n# stand-in compiler for tests\n" + log + "echo \"mecca stand-in\"\n");
  ::chmod((binDir + "/mecca").c_str(), 0755);
}

}  // namespace mossbell::support
