#include "support/windows_program.h"

#include <windows.h>

#include <stdexcept>

#ifndef MOSSBELL_BINARY
#error "MOSSBELL_BINARY must name the built program"
#endif
#ifndef MOSSBELL_STAND_IN
#error "MOSSBELL_STAND_IN must name the built stand-in program"
#endif

namespace mossbell::support {
namespace {

// The number reported is the calling thread's last error at the moment this runs, so the failing
// call has to be the latest one to have set it.
[[noreturn]] void systemError(const std::string& step) {
  throw std::runtime_error("cannot start a child: " + step + ": error " +
                           std::to_string(::GetLastError()));
}

// `text` in UTF-16, read in the system's code page.
std::wstring widened(const std::string& text) {
  // MultiByteToWideChar fails on a length of zero, so empty text has to be answered here instead
  // of being reported as an error.
  if (text.empty()) return L"";
  // The first call only measures. The length is passed explicitly, so the size counts no
  // terminator and the second call fills the string exactly.
  int size =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) systemError("MultiByteToWideChar");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Ordinal comparison ignoring case, without any locale's rules: "Path" and "PATH" are the same
// name, as Windows treats environment names.
bool sameName(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The handles the test opened for one start, closed when the start is over.
struct HandleSet {
  std::vector<HANDLE> handles;

  // Checks for both failure values, because CreateFileW reports failure as INVALID_HANDLE_VALUE
  // while other calls leave a null handle. A failed handle is never stored, so the destructor
  // closes only real ones.
  HANDLE keep(HANDLE handle, const std::string& step) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) systemError(step);
    handles.push_back(handle);
    return handle;
  }
  // Takes `handle` out of the set; the caller owns it from then on.
  HANDLE release(HANDLE handle) {
    std::erase(handles, handle);
    return handle;
  }
  ~HandleSet() {
    for (HANDLE handle : handles) ::CloseHandle(handle);
  }
};

// Delete sharing matters for the captures: a file opened to be deleted on close can be opened
// again only by a caller that shares deletion, as `Child::captured` does.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A temporary file, deleted when its last handle closes, open for reading
// and writing and inheritable.
HANDLE captureFile(HandleSet& held) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0) systemError("GetTempPathW");
  // With 0 as its number argument this call picks an unused name and creates the empty file
  // itself, which is why the open below uses OPEN_EXISTING.
  if (::GetTempFileNameW(folder, L"mbc", 0, name) == 0) systemError("GetTempFileNameW");
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file =
      ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, shareAll, &inheritable, OPEN_EXISTING,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) ::DeleteFileW(name);
  return held.keep(file, "open capture");
}

// An inheritable handle for standard handle `target` (0 input, 1 output,
// 2 error) as `stream` says.
HANDLE streamHandle(const Stream& stream, int target, HandleSet& held) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  DWORD access = target == 0 ? GENERIC_READ : GENERIC_WRITE;
  switch (stream.kind) {
    case Stream::Kind::capture:
      if (target == 0) throw std::invalid_argument("standard input cannot be captured");
      return captureFile(held);
    case Stream::Kind::file:
      return held.keep(
          ::CreateFileW(widened(stream.path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inheritable, target == 0 ? OPEN_EXISTING : CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
          "open " + stream.path);
    case Stream::Kind::missing:
      // Returned without `keep`, which would take null for a failure. `Child::start` leaves the
      // null out of the inherit list and passes it on as the standard handle.
      return nullptr;
    case Stream::Kind::unreadPipe: {
      if (target == 0) throw std::invalid_argument("standard input cannot be an unread pipe");
      HANDLE readEnd = nullptr;
      HANDLE writeEnd = nullptr;
      // The reading end is closed before the child starts, so the child's writes fail at once
      // instead of filling a buffer that nobody empties.
      if (::CreatePipe(&readEnd, &writeEnd, &inheritable, 0) == 0) systemError("CreatePipe");
      ::CloseHandle(readEnd);
      return held.keep(writeEnd, "CreatePipe");
    }
    case Stream::Kind::nullDevice:
      break;
  }
  return held.keep(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr),
                   "open NUL");
}

// `arg` as the C runtime reads it back from a command line: bare when it has
// no blank or quote, else in quotes with each quote and the backslashes
// before it (or before the closing quote) escaped.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument must still get quotes, or it would vanish from the command line and shift
  // the arguments after it.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. For a\"b the count is 1 at the quote, so 3
    // backslashes are written and then the quote: two read back as one, the third escapes the
    // quote. Before any other character the count is written unchanged.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  // Backslashes at the end stand before the closing quote and are doubled, so that they do not
  // escape it: "my dir\" with one trailing backslash is written with two.
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

std::wstring commandLineFor(const Launch& launch) {
  std::wstring line = quoted(widened(launch.program));
  for (const std::string& arg : launch.args) line += L" " + quoted(widened(arg));
  return line;
}

// The name of an environment entry "NAME=value" (a name may start with '=').
std::wstring entryName(const std::wstring& entry) {
  // The search starts at index 1 so that a leading '=' belongs to the name: "=C:=C:\work" gives
  // "=C:", and "PATH=x" gives "PATH".
  return entry.substr(0, entry.find(L'=', 1));
}

std::vector<std::wstring> testEnvironment() {
  std::vector<std::wstring> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) systemError("GetEnvironmentStringsW");
  // The block is a run of terminated strings ended by an empty one. The step uses the entry just
  // copied: its length plus one for the terminator.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += entries.back().size() + 1) {
    entries.emplace_back(entry);
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

// The environment block of the child: the test's own with the launch's
// names removed, PATH prefixed and the launch's entries set.
std::wstring environmentFor(const Launch& launch) {
  std::vector<std::wstring> entries = testEnvironment();
  std::vector<std::pair<std::wstring, std::wstring>> settings;
  for (const auto& [name, value] : launch.environment) {
    settings.emplace_back(widened(name), widened(value));
  }
  if (!launch.pathPrefix.empty()) {
    std::wstring path;
    for (const std::wstring& entry : entries) {
      // The old value comes from the test's own environment, before anything is erased, so naming
      // PATH in `removed` does not empty what follows the prefix.
      if (sameName(entryName(entry), L"PATH")) path = entry.substr(entry.find(L'=', 1) + 1);
    }
    // With prefix "bin" and an old PATH of "C:\Tools" the value is "bin;C:\Tools". Without an old
    // value no semicolon is added, since that would leave an empty entry.
    settings.emplace_back(L"PATH", widened(launch.pathPrefix) + (path.empty() ? L"" : L";" + path));
  }
  std::vector<std::wstring> gone;
  for (const std::string& name : launch.removed) gone.push_back(widened(name));
  // Names about to be set are erased too, so an old "ComSpec" cannot stand beside a new "COMSPEC".
  // Because settings are added after the erasing, a name both removed and set ends up set.
  for (const auto& setting : settings) gone.push_back(setting.first);
  std::erase_if(entries, [&gone](const std::wstring& entry) {
    for (const std::wstring& name : gone) {
      if (sameName(entryName(entry), name)) return true;
    }
    return false;
  });
  for (const auto& [name, value] : settings) entries.push_back(name + L"=" + value);
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  // Each entry already carries its own terminator; this extra one ends the block.
  return block + L'\0';
}

// A list of the handles a child inherits, for STARTUPINFOEXW.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    // This call is expected to fail: with no buffer it only reports the size the list needs.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (::InitializeProcThreadAttributeList(list_, 1, 0, &size) == 0) {
      systemError("InitializeProcThreadAttributeList");
    }
    // The attribute list keeps a pointer to the handle array rather than a copy, so `handles_`
    // must stay alive and unchanged until the list is deleted.
    if (::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr) == 0) {
      ::DeleteProcThreadAttributeList(list_);
      systemError("UpdateProcThreadAttribute");
    }
  }
  ~InheritList() { ::DeleteProcThreadAttributeList(list_); }
  // Copying is ruled out because `list_` points into `storage_`, and two owners would delete the
  // same list.
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The handle `inheritedFile` names: read-write, inheritable.
HANDLE inheritedHandle(const std::string& path, HandleSet& held) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // OPEN_EXISTING makes a missing file an error of the start. Full sharing lets others still open
  // the file while the child holds it, provided they share reading and writing themselves.
  return held.keep(::CreateFileW(widened(path).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll,
                                 &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                   "open " + path);
}

}  // namespace

Child Child::start(const Launch& launch) {
  // Declared first, so it is destroyed last and closes the test's copies on every way out, a throw
  // included.
  HandleSet held;
  HANDLE standard[3] = {streamHandle(launch.in, 0, held), streamHandle(launch.out, 1, held),
                        streamHandle(launch.err, 2, held)};
  std::vector<HANDLE> inherited;
  for (HANDLE handle : standard) {
    if (handle != nullptr) inherited.push_back(handle);
  }
  if (!launch.inheritedFile.empty())
    inherited.push_back(inheritedHandle(launch.inheritedFile, held));
  // Handle inheritance is switched on for CreateProcessW below; this list narrows it to these
  // handles, so other inheritable handles of the test stay out of the child.
  InheritList list(inherited);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = standard[0];
  startup.StartupInfo.hStdOutput = standard[1];
  startup.StartupInfo.hStdError = standard[2];
  startup.lpAttributeList = list.get();

  std::wstring program = widened(launch.program);
  // Kept in a named string because CreateProcessW may write into the command line buffer.
  std::wstring line = commandLineFor(launch);
  std::wstring environment = environmentFor(launch);
  std::wstring directory = widened(launch.directory);
  PROCESS_INFORMATION started{};
  if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                       environment.data(), directory.empty() ? nullptr : directory.c_str(),
                       &startup.StartupInfo, &started) == 0) {
    systemError("CreateProcessW " + launch.program);
  }
  ::CloseHandle(started.hThread);
  Child child;
  child.process_ = started.hProcess;
  // Releasing takes the capture out of `held`; otherwise it would be closed on return and the
  // child object could not read it.
  if (launch.out.kind == Stream::Kind::capture) child.captureOut_ = held.release(standard[1]);
  if (launch.err.kind == Stream::Kind::capture) child.captureErr_ = held.release(standard[2]);
  for (void* capture : {child.captureOut_, child.captureErr_}) {
    // The captures had to be inheritable for this child. Clearing the flag keeps them from
    // reaching later processes that are started with inheritance on.
    if (capture != nullptr) ::SetHandleInformation(capture, HANDLE_FLAG_INHERIT, 0);
  }
  return child;
}

// The source's handles become null, so its destructor neither ends the process nor closes anything
// that now belongs to the new object.
Child::Child(Child&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)),
      status_(other.status_),
      captureOut_(std::exchange(other.captureOut_, nullptr)),
      captureErr_(std::exchange(other.captureErr_, nullptr)) {}

Child::~Child() {
  // Must come before the handles are closed, since ending the process needs `process_`.
  kill();
  for (void* handle : {process_, captureOut_, captureErr_}) {
    if (handle != nullptr) ::CloseHandle(handle);
  }
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  // A known status is returned again without asking the system, so repeated waits agree.
  if (status_ || process_ == nullptr) return status_;
  // A timeout of zero only polls, which lets a test ask whether the child is still running.
  DWORD waited = ::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count()));
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  DWORD code = 0;
  if (waited != WAIT_OBJECT_0 || ::GetExitCodeProcess(process_, &code) == 0) {
    status_ = -1;  // not ours to wait for any more
  } else {
    status_ = static_cast<int>(code);
  }
  return status_;
}

void Child::kill() {
  if (process_ == nullptr || status_) return;
  ::TerminateProcess(process_, 1);
  ::WaitForSingleObject(process_, INFINITE);
  // `wait` then returns this -1 and not the exit code 1 passed to TerminateProcess.
  status_ = -1;
}

std::string Child::captured(void* file) {
  std::string bytes;
  if (file == nullptr) return bytes;
  // A file object of its own, so that reading leaves the child's position alone.
  HANDLE reader = ::ReOpenFile(file, GENERIC_READ, shareAll, 0);
  if (reader == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot read a capture: error " + std::to_string(::GetLastError()));
  }
  char buffer[65536];
  DWORD got = 0;
  // Reading starts at the beginning on each call and stops at the present end of the file, so a
  // child still running yields what it has written so far.
  while (::ReadFile(reader, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(reader);
  return bytes;
}

ProgramResult run(const Launch& launch, std::chrono::seconds timeout) {
  return runToEnd<Child>(launch, timeout);
}

Launch mossbellIn(const std::string& dir, const std::string& binDir) {
  Launch launch;
  launch.program = MOSSBELL_BINARY;
  launch.directory = dir;
  launch.pathPrefix = binDir;
  return launch;
}

void copyStandIn(const std::string& binDir, const std::string& name) {
  std::wstring folder = widened(binDir);
  // A folder that already exists is accepted, so several programs can be copied into one. Only the
  // last level of the path is created; its parent must exist.
  if (::CreateDirectoryW(folder.c_str(), nullptr) == 0 &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    throw std::runtime_error("cannot create " + binDir);
  }
  std::wstring target = folder + L"\\" + widened(name) + L".exe";
  // The FALSE lets the copy overwrite an earlier one of the same name.
  if (::CopyFileW(widened(MOSSBELL_STAND_IN).c_str(), target.c_str(), FALSE) == 0) {
    throw std::runtime_error("cannot copy the stand-in to " + binDir + "\\" + name + ".exe");
  }
}

void writeStandIns(const std::string& binDir) {
  copyStandIn(binDir, "ansi2mec");
  copyStandIn(binDir, "mecca");
}

}  // namespace mossbell::support
