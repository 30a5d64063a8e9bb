// The stand-in converter, compiler and command interpreter of the Windows
// whole-program tests: one program, copied under each name, that takes its
// role from the name it was started by (argv[0] without its folder and
// ".exe", in lower case).
//
//   ansi2mec  appends "ansi2mec COUNT [ARG]...\n" to calls.log in the working
//             directory, writes BASE.mec for its argument BASE.ans (the bytes
//             of the file named by MOSSBELL_STAND_IN_MEC, else "MEC\r\n") and
//             prints "ansi2mec stand-in\n".
//   mecca     appends "mecca COUNT [ARG]...\n" to calls.log and prints
//             "mecca stand-in\n".
//   shell     appends "shell [TEXT]\n" to calls.log, TEXT being its command
//             line after its own name, and does nothing else.
//
// The converter and the compiler also look, before they open any file, for
// inherited open files: with MOSSBELL_STAND_IN_HANDLES naming a log, they
// append "NAME:" and then " PATH" for each inheritable disk file handle that
// is not a standard handle (PATH relative to the working directory when the
// file is in it, "." for the directory itself), and "\n".
// With MOSSBELL_STAND_IN_WAIT_FOR naming a file, the converter waits (up to
// 30 seconds) for that file to exist after it has logged its call.
//
// Every file is written in binary. Exit status 0; 2 for an unknown name or a
// file that cannot be written.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// The value of an environment variable; nothing when it is not set.
std::optional<std::wstring> environmentValue(const wchar_t* name) {
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length);
  return value;
}

std::wstring widened(const std::string& text) {
  int size =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrowed(const std::wstring& wide) {
  int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

// Writes all of `bytes` to `handle`; false when the system refuses some.
bool writeAll(HANDLE handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (::WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) == 0 || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// Appends `bytes` to the file `path` (created when missing); false on failure.
bool appendTo(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = writeAll(file, bytes);
  return ::CloseHandle(file) != 0 && written;
}

// Replaces the file `path` with `bytes`; false on failure.
bool replaceFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = writeAll(file, bytes);
  return ::CloseHandle(file) != 0 && written;
}

// The whole file `path`; nothing when it cannot be read.
std::optional<std::string> readWhole(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

// The role a program started as `argv0` plays: its last path component, without
// ".exe", in lower case.
std::string roleOf(const std::string& argv0) {
  std::size_t slash = argv0.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  return name;
}

// The final path of the file behind `handle` ("\\?\" dropped); empty when the
// system cannot tell.
std::wstring finalPath(HANDLE handle) {
  wchar_t buffer[32768];
  DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= 32768) return L"";
  std::wstring path(buffer, length);
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  return path;
}

bool sameText(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The inheritable disk file handles of this process other than its standard
// handles, by final path. Called before this program opens any file itself.
std::vector<std::wstring> inheritedFiles() {
  HANDLE standard[3] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                        ::GetStdHandle(STD_ERROR_HANDLE)};
  std::vector<std::wstring> paths;
  for (std::uintptr_t value = 4; value <= 16384; value += 4) {
    HANDLE handle = reinterpret_cast<HANDLE>(value);
    if (std::find(std::begin(standard), std::end(standard), handle) != std::end(standard)) continue;
    DWORD flags = 0;
    if (::GetHandleInformation(handle, &flags) == 0 || (flags & HANDLE_FLAG_INHERIT) == 0) continue;
    if (::GetFileType(handle) != FILE_TYPE_DISK) continue;
    std::wstring path = finalPath(handle);
    paths.push_back(path.empty() ? L"?" : path);
  }
  return paths;
}

// The final path of the working directory; empty when it cannot be opened.
std::wstring workingDirectory() {
  HANDLE directory = ::CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return L"";
  std::wstring path = finalPath(directory);
  ::CloseHandle(directory);
  return path;
}

// The log line of the probe: "NAME:" and each path, relative to the working
// directory when inside it.
std::string handleLine(const std::string& role, const std::vector<std::wstring>& paths) {
  std::wstring board = workingDirectory();
  std::string line = role + ":";
  for (const std::wstring& path : paths) {
    std::wstring shown = path;
    if (!board.empty() && sameText(path, board)) {
      shown = L".";
    } else if (!board.empty() && path.size() > board.size() + 1 && path[board.size()] == L'\\' &&
               sameText(path.substr(0, board.size()), board)) {
      shown = path.substr(board.size() + 1);
    }
    line += " " + narrowed(shown);
  }
  return line + "\n";
}

// The line the POSIX stand-ins write: the name, the argument count and each
// argument in brackets.
std::string callLine(const std::string& role, int argc, char** argv) {
  std::string line = role + " " + std::to_string(argc - 1);
  for (int i = 1; i < argc; ++i) line += " [" + std::string(argv[i]) + "]";
  return line + "\n";
}

// This program's command line after its own name, as the C runtime splits
// the name off: a quoted name up to its closing quote, else up to a blank.
std::string commandTail() {
  std::wstring line = ::GetCommandLineW();
  std::size_t end = 0;
  if (!line.empty() && line[0] == L'"') {
    end = line.find(L'"', 1);
    end = end == std::wstring::npos ? line.size() : end + 1;
  } else {
    end = line.find_first_of(L" \t");
    if (end == std::wstring::npos) end = line.size();
  }
  while (end < line.size() && (line[end] == L' ' || line[end] == L'\t')) ++end;
  return narrowed(line.substr(end));
}

// Waits for the file named by MOSSBELL_STAND_IN_WAIT_FOR, up to 30 seconds.
void waitWhenAsked() {
  std::optional<std::wstring> awaited = environmentValue(L"MOSSBELL_STAND_IN_WAIT_FOR");
  if (!awaited) return;
  for (int tries = 0; tries < 3000; ++tries) {
    if (::GetFileAttributesW(awaited->c_str()) != INVALID_FILE_ATTRIBUTES) return;
    ::Sleep(10);
  }
}

// BASE.mec for the argument BASE.ans (any other argument gets ".mec" added).
std::wstring sourceFor(const std::string& bulletin) {
  std::string base = bulletin;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".ans") == 0)
    base.resize(base.size() - 4);
  return widened(base + ".mec");
}

int convertOrCompile(const std::string& role, int argc, char** argv) {
  std::optional<std::wstring> handleLog = environmentValue(L"MOSSBELL_STAND_IN_HANDLES");
  std::vector<std::wstring> inherited = inheritedFiles();
  if (handleLog && !appendTo(*handleLog, handleLine(role, inherited))) return 2;
  if (!appendTo(L"calls.log", callLine(role, argc, argv))) return 2;
  if (role == "ansi2mec") {
    waitWhenAsked();
    std::optional<std::wstring> mecFile = environmentValue(L"MOSSBELL_STAND_IN_MEC");
    std::optional<std::string> mec = mecFile ? readWhole(*mecFile) : std::string("MEC\r\n");
    if (!mec || argc < 2 || !replaceFile(sourceFor(argv[1]), *mec)) return 2;
  }
  writeAll(::GetStdHandle(STD_OUTPUT_HANDLE), role + " stand-in\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = roleOf(argc > 0 ? argv[0] : "");
  if (role == "ansi2mec" || role == "mecca") return convertOrCompile(role, argc, argv);
  if (role == "shell") return appendTo(L"calls.log", "shell [" + commandTail() + "]\n") ? 0 : 2;
  std::fputs("stand-in: started by an unknown name\n", stderr);
  return 2;
}
