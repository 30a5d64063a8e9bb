// The example board's stand-in converter and compiler for Windows, for
// trying mossbell out: one program, shipped as bin\ansi2mec.exe and
// bin\mecca.exe, that takes its role from the name it was started by (its
// last path part without ".exe", in any letter case). It does what the
// example's shell stand-ins (board/bin/ansi2mec, board/bin/mecca) do, byte
// for byte, and writes nothing else into the board:
//
//   ansi2mec BASE.ans  writes BASE.mec anew, "; stand-in conversion of
//                      BASE.ans" and "[cls]", each ended by CR LF, and
//                      prints "ansi2mec (stand-in): wrote BASE.mec".
//   mecca BASE.mec     prints "mecca (stand-in): would compile BASE.mec".
//
// BASE.mec is written straight over: mossbell has checked that file before
// it starts the converter. An argument without ".ans" gets ".mec" added.
// Exit status 0; 1 when BASE.mec cannot be written; 2 when started by
// another name or without an argument.
#include <cstdio>
#include <string>

namespace {

// The role a program started as `argv0` plays: its last path part, without
// ".exe", in lower case.
std::string roleOf(const std::string& argv0) {
  std::size_t slash = argv0.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
    name.resize(name.size() - 4);
  }
  return name;
}

// Writes the stand-in conversion of `bulletin` to BASE.mec; 1 on failure.
int convert(const std::string& bulletin) {
  std::string base = bulletin;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".ans") == 0) {
    base.resize(base.size() - 4);
  }
  std::string output = base + ".mec";
  std::string text = "; stand-in conversion of " + bulletin + "\r\n[cls]\r\n";
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr) return 1;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return 1;
  std::printf("ansi2mec (stand-in): wrote %s\n", output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = roleOf(argc > 0 ? argv[0] : "");
  if ((role != "ansi2mec" && role != "mecca") || argc < 2) {
    std::fputs("stand-in: start me as ansi2mec BASE.ans or mecca BASE.mec\n", stderr);
    return 2;
  }
  if (role == "ansi2mec") return convert(argv[1]);
  std::printf("mecca (stand-in): would compile %s\n", argv[1]);
  return 0;
}
