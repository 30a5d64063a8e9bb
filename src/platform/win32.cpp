// The Windows side of the platform layer: files, console, child processes
// and locks on Windows, through the Win32 API. File names and command lines
// are byte strings above the seam; here they become UTF-16 by the one rule
// of `widen` (the ANSI code page, in which a board's files are named).
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console_sequences.h"
#include "platform/held_lock.h"
#include "platform/platform.h"
#include "platform/win32_seam.h"

namespace mossbell::platform {
namespace {

ErrorKind kindOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
      return ErrorKind::notFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrorKind::accessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return ErrorKind::diskFull;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
      return ErrorKind::deviceError;
    case ERROR_DIRECTORY:
      return ErrorKind::notRegularFile;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_UNICODE_TRANSLATION:
      return ErrorKind::badName;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return ErrorKind::linkRefused;
    default:
      return ErrorKind::other;
  }
}

// The system's own words for `error`, without the line end it adds.
std::string errorText(DWORD error) {
  char* buffer = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length)
                                                     : "system error " + std::to_string(error);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

Status fromError(const char* operation, DWORD error) {
  return Status::failure(kindOf(error), operation, errorText(error));
}

Status lastError(const char* operation) {
  return fromError(operation, ::GetLastError());
}

Status badPath(const char* operation) {
  return Status::failure(ErrorKind::badName, operation, "empty or unusable file name");
}

Status closedFile(const char* operation) {
  return Status::failure(ErrorKind::other, operation, "file already closed");
}

// Bytes as UTF-16 by the ANSI code page. False for an empty text, a zero
// byte, or bytes that the code page does not define.
bool widen(std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty() || bytes.find('\0') != std::string_view::npos) return false;
  if (bytes.size() > 32767) return false;
  int size = static_cast<int>(bytes.size());
  int count = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (count <= 0) return false;
  wide.resize(static_cast<std::size_t>(count));
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                               count) == count;
}

// UTF-16 back to bytes of the ANSI code page (for paths shown to the user).
std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return "";
  int size = static_cast<int>(wide.size());
  int count = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return "";
  std::string bytes(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), count, nullptr, nullptr);
  return bytes;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Which file a handle refers to: its volume and its file index there.
struct Identity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const Identity&) const = default;
};

bool identityOf(HANDLE handle, Identity& identity, DWORD* attributes = nullptr) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return true;
}

// A file handle owned by one object; never inheritable.
class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);  // nothing left to report to
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  HANDLE handle() const { return handle_; }
  // Takes over `handle` (this file must not hold one yet). A file object is
  // made before the file it will hold is opened, so that running out of
  // memory can never leave a handle without an owner.
  void adopt(HANDLE handle) { handle_ = handle; }

  Status size(std::int64_t& bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE) return closedFile("size");
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle_, &size) == 0) return lastError("size");
    bytes = size.QuadPart;
    return Status::success();
  }

  Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return closedFile("read");
    OVERLAPPED at = overlappedAt(offset);
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, chunk));
    if (::ReadFile(handle_, buffer, want, &n, &at) == 0) {
      DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) return Status::success();  // at or past the end: no bytes
      return fromError("read", error);
    }
    got = n;
    return Status::success();
  }

  // Holes are not looked for: every offset may hold data, so readers read
  // a sparse file's holes as the zero bytes they hold.
  Status nextData(std::int64_t offset, std::int64_t& dataOffset) override {
    dataOffset = offset;
    if (handle_ == INVALID_HANDLE_VALUE) return closedFile("seek");
    return Status::success();
  }

  Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                 std::size_t& written) override {
    written = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return closedFile("write");
    while (written < count) {
      OVERLAPPED at = overlappedAt(offset + static_cast<std::int64_t>(written));
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - written, chunk));
      if (::WriteFile(handle_, bytes + written, want, &n, &at) == 0) return lastError("write");
      if (n == 0) return Status::failure(ErrorKind::diskFull, "write", "no bytes accepted");
      written += n;
    }
    return Status::success();
  }

  Status flushToDisk() override {
    if (handle_ == INVALID_HANDLE_VALUE) return closedFile("flush");
    // Devices (a printer, NUL) cannot be flushed to a disk; that is no failure.
    if (::GetFileType(handle_) != FILE_TYPE_DISK) return Status::success();
    if (::FlushFileBuffers(handle_) != 0) return Status::success();
    return lastError("flush");
  }

  Status close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return closedFile("close");
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (::CloseHandle(handle) == 0) return lastError("close");
    return Status::success();
  }

 private:
  static constexpr std::size_t chunk = 1U << 30;

  static OVERLAPPED overlappedAt(std::int64_t offset) {
    OVERLAPPED at{};
    auto position = static_cast<std::uint64_t>(offset);
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
  }

  HANDLE handle_;
};

// What an open accepts besides a disk file, and what it does to one.
struct OpenRules {
  bool allowDevice = false;  // a character device (a printer, NUL) is accepted
  bool truncate = false;     // a disk file is emptied once it is known to be one
};

// A path that names a directory, for the report of an open that failed.
bool namesDirectory(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Status openFailure(const char* operation, const std::wstring& path) {
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED && namesDirectory(path)) {
    return Status::failure(ErrorKind::notRegularFile, operation, "a directory, not a file");
  }
  return fromError(operation, error);
}

// Checks what was opened and, when asked, empties a disk file.
Status finishOpen(HANDLE handle, OpenRules rules, bool created) {
  DWORD type = ::GetFileType(handle);
  bool fine = type == FILE_TYPE_DISK || (rules.allowDevice && type == FILE_TYPE_CHAR);
  if (!fine) return Status::failure(ErrorKind::notRegularFile, "open", "not a disk file");
  if (rules.truncate && !created && type == FILE_TYPE_DISK) {
    LARGE_INTEGER start{};
    if (::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) == 0 ||
        ::SetEndOfFile(handle) == 0) {
      return lastError("truncate");
    }
  }
  return Status::success();
}

bool isSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// The directory part of `path` (with its separator, or the drive, or "" for
// the current directory) and its last part.
std::pair<std::wstring, std::wstring> splitPath(const std::wstring& path) {
  std::size_t cut = path.size();
  while (cut > 0 && !isSeparator(path[cut - 1]) && !(cut == 2 && path[1] == L':')) --cut;
  return {path.substr(0, cut), path.substr(cut)};
}

// The full form of `path` (a relative one taken from the current
// directory); `path` itself when the system cannot tell.
std::wstring fullPathOf(const std::wstring& path) {
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// The final path of the file behind `handle`, every link resolved, in the
// "\\?\" form that the file functions take at any length; empty when the
// system cannot tell.
std::wstring finalPathOf(HANDLE handle) {
  DWORD size = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (size == 0) return L"";
  std::wstring path(size, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= size) return L"";
  path.resize(length);
  return path;
}

// `path` without the "\\?\" prefix of a final path ("\\?\UNC\" becomes "\\").
std::wstring withoutLongPrefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The owner of what `handle` is open on, as a security identifier string;
// nothing when the file system keeps none or it cannot be read.
std::optional<std::wstring> ownerOf(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> text;
  wchar_t* converted = nullptr;
  if (owner != nullptr && ::ConvertSidToStringSidW(owner, &converted) != 0) {
    text = converted;
    ::LocalFree(converted);
  }
  ::LocalFree(descriptor);
  return text;
}

// The accounts this process acts as: its user, and the default owner of
// what it creates.
std::vector<std::wstring> runningAccounts() {
  std::vector<std::wstring> accounts;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return accounts;
  for (TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    ::GetTokenInformation(token, which, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || ::GetTokenInformation(token, which, buffer.data(), size, &size) == 0) continue;
    PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                  : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    wchar_t* converted = nullptr;
    if (::ConvertSidToStringSidW(sid, &converted) != 0) {
      accounts.emplace_back(converted);
      ::LocalFree(converted);
    }
  }
  ::CloseHandle(token);
  return accounts;
}

bool isRunning(const std::optional<std::wstring>& owner, const std::vector<std::wstring>& running) {
  return owner && std::find(running.begin(), running.end(), *owner) != running.end();
}

// Whether what `handle` is open on (without following it) is a link: a
// reparse point that stands for another name, as a symbolic link or a
// junction does. Other reparse points (compressed or cloud files) are files.
bool isNameLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
    return false;
  }
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

Status refusedLink() {
  return Status::failure(ErrorKind::linkRefused, "open",
                         "a link that belongs neither to this account nor to the owner of what "
                         "it leads to");
}

Status refusedLink(const char* why) {
  return Status::failure(ErrorKind::linkRefused, "open", why);
}

// What the system tells of `handle`, as the opener reads it.
bool systemFacts(HANDLE handle, HandleFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) return false;
  facts.volume = info.dwVolumeSerialNumber;
  facts.indexHigh = info.nFileIndexHigh;
  facts.indexLow = info.nFileIndexLow;
  facts.attributes = info.dwFileAttributes;
  facts.names = info.nNumberOfLinks;
  facts.link = isNameLink(handle);
  return true;
}

// A little-endian field of `bytes` at `at`, when the bytes hold it.
template <typename T>
bool fieldAt(const std::vector<unsigned char>& bytes, std::size_t at, T& value) {
  if (at + sizeof(T) > bytes.size()) return false;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return true;
}

// A link's substitute name ("\??\C:\dir", "\??\UNC\server\share",
// "\??\Volume{...}\") as a path the file functions take; nothing for
// any other form (a name in another namespace of the system).
std::optional<std::wstring> win32FormOf(const std::wstring& name) {
  const std::wstring prefix = L"\\??\\";
  if (name.rfind(prefix, 0) != 0) return std::nullopt;
  std::wstring rest = name.substr(prefix.size());
  if (rest.size() >= 3 && rest[1] == L':' && isSeparator(rest[2])) return rest;
  if (rest.rfind(L"UNC\\", 0) == 0) return L"\\\\" + rest.substr(4);
  if (rest.rfind(L"Volume{", 0) == 0) return L"\\\\?\\" + rest;
  return std::nullopt;
}

// The name the link open at `handle` stands for, read from its reparse
// data: a symbolic link's (full or relative) or a junction's (full);
// nothing for another kind of reparse point or data that does not hold one.
std::optional<LinkText> systemLinkText(HANDLE handle) {
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                        static_cast<DWORD>(data.size()), &got, nullptr) == 0) {
    return std::nullopt;
  }
  data.resize(got);
  DWORD tag = 0;
  if (!fieldAt(data, 0, tag)) return std::nullopt;
  bool symbolic = tag == IO_REPARSE_TAG_SYMLINK;
  if (!symbolic && tag != IO_REPARSE_TAG_MOUNT_POINT) return std::nullopt;
  constexpr std::size_t body = 8;  // after the tag and the two lengths
  WORD offset = 0;
  WORD length = 0;
  ULONG flags = 0;
  if (!fieldAt(data, body, offset) || !fieldAt(data, body + 2, length)) return std::nullopt;
  if (symbolic && !fieldAt(data, body + 8, flags)) return std::nullopt;
  std::size_t names = body + (symbolic ? 12 : 8);
  if (length % 2 != 0 || names + offset + length > data.size()) return std::nullopt;
  std::wstring name(length / 2, L'\0');
  std::memcpy(name.data(), data.data() + names + offset, length);
  constexpr ULONG relativeFlag = 1;  // SYMLINK_FLAG_RELATIVE
  if (symbolic && (flags & relativeFlag) != 0) return LinkText{name, true};
  std::optional<std::wstring> full = win32FormOf(name);
  if (!full) return std::nullopt;
  return LinkText{*full, false};
}

// A handle that closes when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// Where the root of a full path ends: after "C:\", or after the share of
// "\\SERVER\SHARE\".
std::size_t rootLength(const std::wstring& full) {
  if (full.size() >= 3 && full[1] == L':' && isSeparator(full[2])) return 3;
  if (full.size() < 2 || !isSeparator(full[0]) || !isSeparator(full[1])) return 0;
  std::size_t at = 2;
  for (int part = 0; part < 2 && at < full.size(); ++part) {
    while (at < full.size() && !isSeparator(full[at])) ++at;
    if (at < full.size()) ++at;
  }
  return at;
}

// The full path that a link at `linkPath` (a full path) leads to by `text`:
// a relative text is taken from the link's directory (from its root when
// it starts with a separator).
std::wstring targetOf(const std::wstring& linkPath, const LinkText& text) {
  if (!text.relative) return fullPathOf(text.path);
  if (isSeparator(text.path.front())) {
    std::wstring root = linkPath.substr(0, rootLength(linkPath));
    if (!root.empty() && isSeparator(root.back())) root.pop_back();
    return fullPathOf(root + text.path);
  }
  return fullPathOf(splitPath(linkPath).first + text.path);
}

// A volume's own path ("\\?\Volume{...}\"), where a mount point leads.
bool namesVolume(const std::wstring& path) {
  return path.rfind(L"\\\\?\\Volume{", 0) == 0;
}

// How this file system opens files: through one call (CreateFileW, or a
// test's), as a client no pipe server may act as, and trusting links and
// second names of files only as the link rules say. Every name is opened
// without following a link at it; a link is judged by the handle that
// opened it, and what it leads to is opened the same way in turn (at most
// maxLinkHops links for one open, in every part), so that what is used is
// what was judged and every hop of a chain is judged on its own.
class Opener {
 public:
  explicit Opener(FileCalls calls) : calls_(std::move(calls)), running_(runningAccounts()) {}

  // Opens `path` with `flags` and the security quality of service that
  // lets no server act as this account.
  HANDLE create(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                SECURITY_ATTRIBUTES* security = nullptr) const {
    return calls_.create(path.c_str(), access, share, security, disposition,
                         flags | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION);
  }

  // Which file a name refers to now, without following a link at it; false
  // when nothing can be opened there.
  bool identityAt(const std::wstring& path, Identity& identity) const {
    HANDLE handle = create(path, FILE_READ_ATTRIBUTES, shareAll, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = identityOf(handle, identity);
    ::CloseHandle(handle);
    return known;
  }

  // Refuses a path whose directory parts cannot be judged (opened for
  // their attributes and owner) or pass through a link that mayFollowLink
  // refuses, at any hop of a chain; a part that does not exist is left to
  // the open itself, which reports it. `hops` counts the links followed.
  Status checkDirectoryParts(const std::wstring& path, int& hops) const {
    std::wstring full = fullPathOf(path);
    std::size_t end = full.size();
    while (end > 0 && !isSeparator(full[end - 1])) --end;  // the last part is the open's own
    for (std::size_t at = rootLength(full); at < end; ++at) {
      if (!isSeparator(full[at])) continue;
      Status judged = judgeDirectory(full.substr(0, at), hops);
      if (!judged.ok()) return judged;
    }
    return Status::success();
  }

  Status checkDirectoryParts(const std::wstring& path) const {
    int hops = 0;
    return checkDirectoryParts(path, hops);
  }

  // Opens the existing file at `path` with `access`, without following a
  // link at it. A link there is judged by that handle and followed by
  // opening what it leads to the same way, hop by hop, each when
  // mayFollowLink allows it (`followed` then tells so), else refused; the
  // handle that was judged last is the one returned. A file with more than
  // one name is refused unless mayUseFileWithNames allows it.
  Status openExistingFile(const std::wstring& path, DWORD access, int& hops, HANDLE& opened,
                          bool& followed) const {
    opened = INVALID_HANDLE_VALUE;
    followed = false;
    constexpr DWORD noLink = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    std::wstring name = path;
    OwnedHandle handle(create(name, access, shareAll, OPEN_EXISTING, noLink));
    if (!handle.valid()) return openFailure("open", name);
    HandleFacts facts;
    for (;;) {
      if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {  // a device: finishOpen judges it
        opened = handle.release();
        return Status::success();
      }
      if (!calls_.facts(handle.get(), facts)) return lastError("open");
      if (!facts.link) break;
      std::optional<std::wstring> linkOwner = calls_.owner(handle.get());
      Status hop = nextHop(handle.get(), name, hops);
      if (!hop.ok()) return hop;
      HANDLE target = create(name, access, shareAll, OPEN_EXISTING, noLink);
      if (target == INVALID_HANDLE_VALUE) return openFailure("open", name);
      handle.reset(target);
      if (!mayFollowLink(linkOwner, calls_.owner(target), running_)) return refusedLink();
      followed = true;
    }
    if (facts.names > 1 &&
        !mayUseFileWithNames(facts.names, calls_.owner(handle.get()), running_, boardOwner())) {
      return Status::failure(ErrorKind::linkRefused, "open",
                             "a file with another name (a hard link) that belongs neither to "
                             "this account nor to the board directory's owner");
    }
    opened = handle.release();
    return Status::success();
  }

  // Creates the file at `path` when nothing has that name (never through a
  // link: the name itself is created), else opens what is there by
  // openExistingFile. `created` tells which, and `followed` (when given)
  // whether a link at the name was followed. The handle is set only on
  // success.
  Status openChecked(const std::wstring& path, DWORD access, bool create, OpenRules rules,
                     std::unique_ptr<Win32File>& file, bool& created,
                     bool* followed = nullptr) const {
    created = false;
    bool followedLink = false;
    int hops = 0;
    Status parts = checkDirectoryParts(path, hops);
    if (!parts.ok()) return parts;
    auto opened = std::make_unique<Win32File>(INVALID_HANDLE_VALUE);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (create) {
      handle = this->create(path, access, shareAll, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
      if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
        return openFailure("open", path);
      }
      created = handle != INVALID_HANDLE_VALUE;
    }
    if (handle == INVALID_HANDLE_VALUE) {
      Status existing = openExistingFile(path, access, hops, handle, followedLink);
      if (!existing.ok()) return existing;
    }
    if (followed != nullptr) *followed = followedLink;
    opened->adopt(handle);
    Status finished = finishOpen(handle, rules, created);
    if (!finished.ok()) {
      if (created) {
        (void)opened->close();
        ::DeleteFileW(path.c_str());
      }
      return finished;
    }
    file = std::move(opened);
    return Status::success();
  }

 private:
  // The owner of the current directory, which is the board directory.
  std::optional<std::wstring> boardOwner() const {
    OwnedHandle directory(
        create(L".", READ_CONTROL, shareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!directory.valid()) return std::nullopt;
    return calls_.owner(directory.get());
  }

  // Judges the directory part `path`, opened without following a link:
  // when it is a link, each hop is judged against what it leads to (itself
  // opened the same way), as mayFollowLink says. A part (or a link's
  // target) that does not exist passes, for the open to report; one that
  // cannot be opened for its attributes and owner, or read, is refused.
  Status judgeDirectory(std::wstring path, int& hops) const {
    constexpr DWORD look = FILE_READ_ATTRIBUTES | READ_CONTROL;
    constexpr DWORD noLink = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    bool reachedByLink = false;
    std::optional<std::wstring> linkOwner;
    for (;;) {
      OwnedHandle part(create(path, look, shareAll, OPEN_EXISTING, noLink));
      if (!part.valid()) {
        DWORD error = ::GetLastError();
        if (kindOf(error) == ErrorKind::notFound) return Status::success();
        return fromError("open directory", error);
      }
      HandleFacts facts;
      if (!calls_.facts(part.get(), facts)) return lastError("open directory");
      std::optional<std::wstring> owner;
      if (reachedByLink || facts.link) owner = calls_.owner(part.get());
      if (reachedByLink && !mayFollowLink(linkOwner, owner, running_)) return refusedLink();
      if (!facts.link) return Status::success();
      Status hop = nextHop(part.get(), path, hops);
      if (!hop.ok()) return hop;
      reachedByLink = true;
      linkOwner = std::move(owner);
    }
  }

  // Moves `path` on from the link open at `link` to the full path of what
  // it leads to, read from that link's own data, once the directory parts
  // of that path are judged. Refused past maxLinkHops links, or when the
  // data cannot be read or leads into a device namespace or to a pipe.
  Status nextHop(HANDLE link, std::wstring& path, int& hops) const {
    if (++hops > maxLinkHops) return refusedLink("more links on the way than the system follows");
    std::optional<LinkText> text = calls_.linkText(link);
    if (!text || text->path.empty()) return refusedLink("a link whose target cannot be read");
    std::wstring target = targetOf(fullPathOf(path), *text);
    if (!namesVolume(target) && reachesAnotherNamespace(narrow(target), systemConventions())) {
      return refusedLink("a link into a device namespace or to a pipe");
    }
    Status parts = checkDirectoryParts(target, hops);
    if (!parts.ok()) return parts;
    path = std::move(target);
    return Status::success();
  }

  FileCalls calls_;
  std::vector<std::wstring> running_;
};

// The file attributes a replacement keeps (the read-only attribute never
// reaches it: a read-only file is refused before it is replaced).
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives `target` the file attributes (those of `keptAttributes`) of
// `model` and, when `model` has permissions of its own (its access list
// does not take after its directory's), those permissions too; a file that
// takes after its directory is replaced by one that does the same.
Status copyProtection(HANDLE model, DWORD attributes, HANDLE target) {
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(target, FileBasicInfo, &basic, sizeof basic) == 0) {
    return lastError("attributes");
  }
  basic.FileAttributes = (attributes & keptAttributes) | FILE_ATTRIBUTE_NORMAL;
  if ((attributes & keptAttributes) != 0) basic.FileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(target, FileBasicInfo, &basic, sizeof basic) == 0) {
    return lastError("attributes");
  }
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD got = ::GetSecurityInfo(model, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &acl, nullptr, &descriptor);
  if (got != ERROR_SUCCESS)
    return Status::success();  // nothing to keep: the directory's rules hold
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool own = ::GetSecurityDescriptorControl(descriptor, &control, &revision) != 0 &&
             (control & SE_DACL_PROTECTED) != 0;
  DWORD set =
      !own || acl == nullptr
          ? ERROR_SUCCESS
          : ::SetSecurityInfo(target, SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
  ::LocalFree(descriptor);
  if (set != ERROR_SUCCESS) return fromError("set permissions", set);
  return Status::success();
}

// How long a replace keeps trying when another process holds the file for
// a moment (a virus scanner, a backup, the board reading it).
constexpr int moveAttempts = 20;
constexpr int moveRetryMs = 50;

bool momentary(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// A file being replaced: its path and the path of the new file beside it,
// the file as it was opened for reading, and which file that was. Without
// an original, it creates a file that does not exist yet.
class Win32Replacement final : public Replacement {
 public:
  Win32Replacement(std::shared_ptr<const Opener> opener, std::wstring path, std::wstring tempPath,
                   std::unique_ptr<Win32File> original, bool throughLink)
      : opener_(std::move(opener)),
        path_(std::move(path)),
        tempPath_(std::move(tempPath)),
        original_(std::move(original)),
        throughLink_(throughLink) {
    creating_ = !original_;
    if (!creating_) identityOf(original_->handle(), originalId_, &attributes_);
    if (!creating_) model_ = ::ReOpenFile(original_->handle(), READ_CONTROL, shareAll, 0);
  }
  ~Win32Replacement() override {
    releaseModel();
    if (!tempMade_ || committed_) return;
    Identity now;
    if (opener_->identityAt(tempPath_, now) && now == temp_) ::DeleteFileW(tempPath_.c_str());
  }
  Win32Replacement(const Win32Replacement&) = delete;
  Win32Replacement& operator=(const Win32Replacement&) = delete;

  FileHandle takeOriginal() override { return std::move(original_); }
  bool reachedThroughLink() const override { return throughLink_; }

  Status createNew(FileHandle& file) override {
    Status writable = creating_ ? Status::success() : checkOriginalWritable();
    if (!writable.ok()) return writable;
    auto fresh = std::make_unique<Win32File>(INVALID_HANDLE_VALUE);
    HANDLE handle = INVALID_HANDLE_VALUE;
    Status made = createTemp(handle);
    if (!made.ok()) return made;
    fresh->adopt(handle);
    if (!creating_ && model_ != INVALID_HANDLE_VALUE) {
      Status kept = copyProtection(model_, attributes_, handle);
      releaseModel();  // an open handle to the old file would keep it from being replaced
      if (!kept.ok()) return kept;
    }
    file = std::move(fresh);
    return Status::success();
  }

  Status commit() override {
    releaseModel();
    original_.reset();  // not taken: an open handle to the old file keeps it from being replaced
    Status same = creating_ ? Status::success() : checkStillNamed();
    if (!same.ok()) return same;
    DWORD flags = MOVEFILE_WRITE_THROUGH | (creating_ ? 0 : MOVEFILE_REPLACE_EXISTING);
    for (int attempt = 1;; ++attempt) {
      if (::MoveFileExW(tempPath_.c_str(), path_.c_str(), flags) != 0) break;
      DWORD error = ::GetLastError();
      if (!momentary(error) || creating_ || attempt == moveAttempts) {
        return fromError("rename", error);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(moveRetryMs));
    }
    committed_ = true;
    return Status::success();
  }

 private:
  void releaseModel() {
    if (model_ != INVALID_HANDLE_VALUE) ::CloseHandle(model_);
    model_ = INVALID_HANDLE_VALUE;
  }

  // The name still names the file that was read.
  Status checkStillNamed() {
    Identity now;
    if (!opener_->identityAt(path_, now)) return lastError("open");
    if (now != originalId_) {
      return Status::failure(ErrorKind::accessDenied, "rename", "the file was replaced meanwhile");
    }
    return Status::success();
  }

  // Refuses to replace a file that this account may not write, or that is
  // marked read-only (which an administrator could otherwise still open).
  Status checkOriginalWritable() {
    if ((attributes_ & FILE_ATTRIBUTE_READONLY) != 0) {
      return Status::failure(ErrorKind::accessDenied, "open", "the file is read-only");
    }
    HANDLE handle = opener_->create(path_, GENERIC_WRITE, shareAll, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return lastError("open");
    Win32File probe(handle);
    Identity now;
    if (!identityOf(handle, now)) return lastError("open");
    if (now != originalId_) {
      return Status::failure(ErrorKind::accessDenied, "open", "the file was replaced meanwhile");
    }
    return probe.close();
  }

  // Creates the new file, never through a link; a stale one (or a link of
  // that name) is removed first, a few times at most.
  Status createTemp(HANDLE& handle) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      handle = opener_->create(tempPath_, GENERIC_WRITE | WRITE_DAC, shareAll, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
      if (handle != INVALID_HANDLE_VALUE) {
        if (!identityOf(handle, temp_)) {
          Status failed = lastError("create");
          ::CloseHandle(handle);
          ::DeleteFileW(tempPath_.c_str());
          return failed;
        }
        tempMade_ = true;
        return Status::success();
      }
      DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS) return fromError("create", error);
      if (::DeleteFileW(tempPath_.c_str()) == 0 && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return lastError("remove");
      }
    }
    return Status::failure(ErrorKind::accessDenied, "create",
                           "the temporary file keeps coming back");
  }

  std::shared_ptr<const Opener> opener_;
  std::wstring path_;
  std::wstring tempPath_;
  std::unique_ptr<Win32File> original_;
  bool throughLink_ = false;
  bool creating_ = false;
  Identity originalId_;
  DWORD attributes_ = 0;
  HANDLE model_ = INVALID_HANDLE_VALUE;
  Identity temp_;
  bool tempMade_ = false;
  bool committed_ = false;
};

// The board lock: the lock file, open without delete sharing (so it cannot
// be deleted or renamed while a run holds it) and locked.
class Win32Lock final : public HeldLock {
 public:
  explicit Win32Lock(std::unique_ptr<Win32File> file) : file_(std::move(file)) {}

  Status close() override { return file_->close(); }  // closing the handle releases the lock

 private:
  std::unique_ptr<Win32File> file_;
};

// The one byte of the lock file that a run locks: far past any end the file
// will have, so that the lock (which Windows enforces on reads and writes)
// never keeps another program from the file's bytes.
constexpr DWORD lockedByteHigh = 0x40000000;

// Locks the byte at lockedByteHigh of `handle` exclusively, polling until `deadline`.
Status lockBefore(HANDLE handle, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    OVERLAPPED at{};
    at.OffsetHigh = lockedByteHigh;
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
        0) {
      return Status::success();
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return fromError("lock", error);
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::failure(ErrorKind::timedOut, "lock", "held by another run");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The longest path and path part that the file functions take without the
// long-path prefix.
constexpr std::size_t longestPath = MAX_PATH - 1;
constexpr std::size_t longestName = 255;

// A path as the file functions take it: UTF-16 by `widen`, and never a
// path into a device namespace or to a named pipe (reachesAnotherNamespace)
// or one that names a stream of a file (namesAStream), which are refused
// before anything is opened.
bool widenPath(std::string_view bytes, std::wstring& wide) {
  SystemConventions system = systemConventions();
  return !reachesAnotherNamespace(bytes, system) && !namesAStream(bytes, system) &&
         widen(bytes, wide);
}

class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(FileCalls calls)
      : opener_(std::make_shared<const Opener>(std::move(calls))) {}

  Status openExisting(std::string_view path, OpenMode mode, FileHandle& file) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return badPath("open");
    DWORD access = mode == OpenMode::readOnly    ? GENERIC_READ
                   : mode == OpenMode::readWrite ? GENERIC_READ | GENERIC_WRITE
                                                 : GENERIC_WRITE;
    return openHandle(wide, access, false, {mode == OpenMode::writeOnly, false}, file);
  }

  Status openTruncated(std::string_view path, FileHandle& file) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return badPath("open");
    return openHandle(wide, GENERIC_WRITE, true, {true, true}, file);
  }

  Status openOrCreateReadWrite(std::string_view path, FileHandle& file) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return badPath("open");
    return openHandle(wide, GENERIC_READ | GENERIC_WRITE, true, {}, file);
  }

  Status createEmpty(std::string_view path) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return badPath("create");
    Status parts = opener_->checkDirectoryParts(wide);
    if (!parts.ok()) return parts;
    HANDLE handle = opener_->create(wide, GENERIC_WRITE, shareAll, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
      return ::GetLastError() == ERROR_FILE_EXISTS ? Status::success() : lastError("create");
    }
    return Win32File(handle).close();
  }

  Status openForReplace(std::string_view path, std::string_view tempName,
                        std::unique_ptr<Replacement>& replacement) override {
    std::wstring wide;
    std::wstring tempWide;
    if (!widenPath(path, wide) || !widen(tempName, tempWide)) return badPath("open");
    std::unique_ptr<Win32File> original;
    bool created = false;
    bool followed = false;
    Status opened =
        opener_->openChecked(wide, GENERIC_READ, false, {}, original, created, &followed);
    if (!opened.ok()) return opened;
    // The file replaced is the one read, in its own directory, wherever a
    // link that was followed leads: a link at the name, or one the system
    // follows without showing it (where the file read has another name).
    std::wstring final = finalPathOf(original->handle());
    bool throughLink =
        !final.empty() &&
        (followed || !samePath(splitPath(withoutLongPrefix(final)).second, splitPath(wide).second));
    std::wstring replaced = throughLink ? final : wide;
    replacement = std::make_unique<Win32Replacement>(
        opener_, replaced, splitPath(replaced).first + tempWide, std::move(original), throughLink);
    return Status::success();
  }

  Status openForCreate(std::string_view path, std::string_view tempName,
                       std::unique_ptr<Replacement>& replacement) override {
    std::wstring wide;
    std::wstring tempWide;
    if (!widenPath(path, wide) || !widen(tempName, tempWide)) return badPath("create");
    std::wstring directory = splitPath(wide).first;
    if (!directory.empty() && !namesDirectory(directory)) {
      return Status::failure(ErrorKind::notFound, "open directory", "no such directory");
    }
    Status parts = opener_->checkDirectoryParts(wide);
    if (!parts.ok()) return parts;
    replacement =
        std::make_unique<Win32Replacement>(opener_, wide, directory + tempWide, nullptr, false);
    return Status::success();
  }

  // New files take the directory's inherited permissions, as every file
  // made there does; the model file is opened only to report a failure.
  Status modelNewFilesOn(std::string_view path) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return badPath("open");
    std::unique_ptr<Win32File> opened;
    bool created = false;
    Status status = opener_->openChecked(wide, GENERIC_READ, false, {}, opened, created);
    if (!status.ok()) return status;
    return opened->close();
  }

  // The lock file is held open without delete sharing, so its name cannot
  // be deleted or replaced while it is held: `guarded` needs no lock here.
  Status lockExclusive(std::string_view path, std::string_view, int timeoutMs,
                       FileHandle& lock) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return badPath("lock");
    Status parts = opener_->checkDirectoryParts(wide);
    if (!parts.ok()) return parts;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    constexpr DWORD shareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
    constexpr DWORD noLink = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    auto file = std::make_unique<Win32File>(INVALID_HANDLE_VALUE);
    HANDLE handle = opener_->create(wide, GENERIC_READ, shareNoDelete, CREATE_NEW, noLink);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
      handle = opener_->create(wide, GENERIC_READ, shareNoDelete, OPEN_EXISTING, noLink);
    }
    if (handle == INVALID_HANDLE_VALUE) return openFailure("open", wide);
    file->adopt(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) return lastError("open");
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return Status::failure(ErrorKind::linkRefused, "open", "the lock file is a symbolic link");
    }
    if (info.nNumberOfLinks > 1) {
      return Status::failure(ErrorKind::linkRefused, "open",
                             "the lock file has another name (a hard link)");
    }
    Status checked = finishOpen(handle, {}, false);
    if (checked.ok()) checked = lockBefore(handle, deadline);
    if (!checked.ok()) return checked;
    lock = std::make_unique<Win32Lock>(std::move(file));
    return Status::success();
  }

 private:
  Status openHandle(const std::wstring& path, DWORD access, bool create, OpenRules rules,
                    FileHandle& file) const {
    std::unique_ptr<Win32File> opened;
    bool created = false;
    Status status = opener_->openChecked(path, access, create, rules, opened, created);
    if (!status.ok()) return status;
    file = std::move(opened);
    return Status::success();
  }

  std::shared_ptr<const Opener> opener_;
};

// The volume and file index of the file `path` names, its links
// followed; nothing when it cannot be opened for its attributes or is not
// a file on a volume. A device name is never opened.
std::optional<Identity> followedIdentity(std::string_view path) {
  std::wstring wide;
  if (namesADevice(path, systemConventions()) || !widenPath(path, wide)) return std::nullopt;
  HANDLE handle = ::CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  Identity identity;
  bool known = ::GetFileType(handle) == FILE_TYPE_DISK && identityOf(handle, identity);
  ::CloseHandle(handle);  // opened for its attributes alone: nothing to report
  if (!known) return std::nullopt;
  return identity;
}

// The installer's questions about the board, answered from the file's
// attributes. Accounts are security identifiers here, not numbers.
class Win32BoardInspection final : public BoardInspection {
 public:
  bool isDirectory(std::string_view path) override {
    std::wstring wide;
    return widenPath(path, wide) && namesDirectory(wide);
  }

  bool pathFits(std::string_view path) override {
    if (path.size() > longestPath) return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
      if (i - start > longestName) return false;
      start = i + 1;
    }
    return true;
  }

  bool isLink(std::string_view path) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return false;
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  bool sameFile(std::string_view a, std::string_view b) override {
    std::optional<Identity> first = followedIdentity(a);
    std::optional<Identity> second = first ? followedIdentity(b) : std::nullopt;
    return first && second && *first == *second;
  }

  // Accounts are security identifiers here, not numbers: no owner is
  // reported, so no check compares accounts.
  std::optional<std::int64_t> ownerOf(std::string_view) override { return std::nullopt; }
  std::string accountName(std::int64_t account) override {
    return "account " + std::to_string(account);
  }
  std::int64_t runningAccount() override { return -1; }
  // By the read-only attribute, the one permission every Windows file has.
  bool accountMay(std::string_view path, std::int64_t, bool forWriting) override {
    std::wstring wide;
    if (!widenPath(path, wide)) return false;
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return !forWriting || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  // No numbered entry to list: --check judges the board here by what this
  // process may open.
  std::optional<std::string> accountNamed(std::int64_t) override { return std::nullopt; }
  std::optional<std::string> groupNamed(std::int64_t) override { return std::nullopt; }
  std::optional<std::int64_t> accountNumber(std::string_view) override { return std::nullopt; }
  std::optional<std::vector<std::int64_t>> groupsOf(std::int64_t) override { return std::nullopt; }
  std::optional<std::vector<std::int64_t>> groupMembers(std::int64_t) override {
    return std::nullopt;
  }
};

// Writes all of `bytes` to a file or pipe handle; the rest is dropped on a
// failure (console output never fails).
// Writes every byte; at the first write that fails the rest is dropped and
// the system's error code returned (0 when every byte was taken).
DWORD writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
    if (::WriteFile(handle, bytes.data(), want, &n, nullptr) == 0) {
      DWORD error = ::GetLastError();
      return error != 0 ? error : ERROR_WRITE_FAULT;
    }
    if (n == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(n);
  }
  return 0;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// The number of bytes at the end of `bytes` that begin a UTF-8 sequence
// not complete yet.
std::size_t incompleteTail(std::string_view bytes) {
  std::size_t back = 0;
  while (back < bytes.size() && back < 3) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
    if ((byte & 0xC0) != 0x80) {
      std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back + 1 ? back + 1 : 0;
    }
    ++back;
  }
  return 0;
}

// The console's colours at the start of a run, and after a reset.
constexpr WORD lightGreyOnBlack = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// Blanks `rows` whole rows of the screen buffer from row `top`, in `attribute`.
void blankRows(HANDLE console, const CONSOLE_SCREEN_BUFFER_INFO& info, SHORT top, int rows,
               WORD attribute) {
  if (rows <= 0 || info.dwSize.X <= 0) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(rows);
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, top}, &done);
  ::FillConsoleOutputAttribute(console, attribute, cells, COORD{0, top}, &done);
}

// The PC text attribute of an ANSI colour digit (red 1, green 2, blue 4):
// the console's bits are blue 1, green 2, red 4.
WORD consoleColour(int ansiDigit) {
  return static_cast<WORD>(((ansiDigit & 1) != 0 ? FOREGROUND_RED : 0) |
                           ((ansiDigit & 2) != 0 ? FOREGROUND_GREEN : 0) |
                           ((ansiDigit & 4) != 0 ? FOREGROUND_BLUE : 0));
}

// The attribute after the steps of one colour sequence: a reset is light
// grey on black, bold the bright foreground, a foreground or background
// replaces that half of the attribute.
WORD attributeAfter(WORD attribute, const std::vector<ColourStep>& steps) {
  constexpr WORD foreground = 0x0F;
  constexpr WORD background = 0xF0;
  for (const ColourStep& step : steps) {
    switch (step.kind) {
      case ColourStep::Kind::reset:
        attribute = lightGreyOnBlack;
        break;
      case ColourStep::Kind::bold:
        attribute |= FOREGROUND_INTENSITY;  // the bright form, as a PC draws it
        break;
      case ColourStep::Kind::foreground: {
        // A dark colour keeps the bright form that bold gave.
        WORD bright = step.colour >= 8 ? FOREGROUND_INTENSITY : (attribute & FOREGROUND_INTENSITY);
        attribute =
            static_cast<WORD>((attribute & background) | consoleColour(step.colour & 7) | bright);
        break;
      }
      case ColourStep::Kind::background: {
        WORD bright = step.colour >= 8 ? BACKGROUND_INTENSITY : 0;
        WORD colour = static_cast<WORD>((consoleColour(step.colour & 7) << 4) | bright);
        attribute = static_cast<WORD>((attribute & foreground) | colour);
        break;
      }
    }
  }
  return attribute;
}

}  // namespace

ConsoleChange consoleAfter(const ScreenSequence& sequence, const CONSOLE_SCREEN_BUFFER_INFO& info,
                           WORD attribute) {
  ConsoleChange change{attribute, false, std::nullopt};
  COORD cursor = info.dwCursorPosition;
  SMALL_RECT window = info.srWindow;
  switch (sequence.command) {
    case ScreenCommand::colour:
      change.attribute = attributeAfter(attribute, sequence.colours);
      return change;
    case ScreenCommand::clear:
      change.blankWindow = true;
      return change;
    case ScreenCommand::home:
      cursor = {0, window.Top};
      break;
    case ScreenCommand::up:
      cursor.Y = static_cast<SHORT>(cursor.Y > window.Top ? cursor.Y - 1 : cursor.Y);
      break;
    case ScreenCommand::down:
      cursor.Y = static_cast<SHORT>(cursor.Y < window.Bottom ? cursor.Y + 1 : cursor.Y);
      break;
    case ScreenCommand::right:
      cursor.X = static_cast<SHORT>(cursor.X + 1 < info.dwSize.X ? cursor.X + 1 : cursor.X);
      break;
    case ScreenCommand::left:
      cursor.X = static_cast<SHORT>(cursor.X > 0 ? cursor.X - 1 : 0);
      break;
  }
  change.cursor = cursor;
  return change;
}

namespace {

// A console screen. The text from above is UTF-8 with the few escape
// sequences the console code sends (colour, clear, home, one step up,
// down, right or left); this draws the text through UTF-16 and carries the
// sequences out with the console functions, which every Windows console
// has, whether or not it interprets escape sequences itself.
class ConsoleScreen {
 public:
  explicit ConsoleScreen(HANDLE handle) : handle_(handle) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (isConsole(handle_) && ::GetConsoleScreenBufferInfo(handle_, &info) != 0) {
      attribute_ = info.wAttributes;
    }
  }

  // Draws `bytes`; a UTF-8 character or a sequence cut between two calls
  // is kept for the next.
  void write(std::string_view bytes) {
    pending_.append(bytes);
    std::string_view rest(pending_);
    while (!rest.empty()) {
      std::size_t escape = rest.find('\x1b');
      std::size_t text = escape == std::string_view::npos ? rest.size() : escape;
      if (text > 0) {
        std::size_t keep = escape == std::string_view::npos ? incompleteTail(rest) : 0;
        draw(rest.substr(0, text - keep));
        rest.remove_prefix(text - keep);
        if (keep > 0) break;
        continue;
      }
      std::size_t length = sequenceLength(rest);
      if (length == 0) break;
      obey(rest.substr(0, length));
      rest.remove_prefix(length);
    }
    pending_.erase(0, pending_.size() - rest.size());
  }

 private:
  // Draws text whose rows the console code ends with CR LF, wrapping long
  // ones itself. A console moves the cursor to the next row as soon as a
  // row is full, where a terminal waits for the next character; a line end
  // right after a full row is therefore dropped here, so no blank row
  // appears between the two.
  void draw(std::string_view text) {
    std::size_t start = 0;
    for (;;) {
      std::size_t end = text.find("\r\n", start);
      std::string_view row = text.substr(start, end == std::string_view::npos ? end : end - start);
      if (!row.empty()) {
        writeWide(row);
        wrappedAtTheEdge_ = cursorAtRowStart();
      }
      if (end == std::string_view::npos) return;
      if (!wrappedAtTheEdge_) writeWide("\r\n");
      wrappedAtTheEdge_ = false;
      start = end + 2;
    }
  }

  bool cursorAtRowStart() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return ::GetConsoleScreenBufferInfo(handle_, &info) != 0 && info.dwCursorPosition.X == 0;
  }

  void writeWide(std::string_view text) {
    int size = static_cast<int>(text.size());
    int count = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (count <= 0) return;
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
    std::size_t done = 0;
    while (done < wide.size()) {
      DWORD n = 0;
      auto want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (::WriteConsoleW(handle_, wide.data() + done, want, &n, nullptr) == 0 || n == 0) return;
      done += n;
    }
  }

  // Carries out one sequence of the console's contract; any other is dropped.
  void obey(std::string_view bytes) {
    std::optional<ScreenSequence> sequence = readScreenSequence(bytes);
    if (!sequence) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(handle_, &info) == 0) return;
    ConsoleChange change = consoleAfter(*sequence, info, attribute_);
    if (sequence->command != ScreenCommand::colour) wrappedAtTheEdge_ = false;  // placed anew
    attribute_ = change.attribute;
    // Set even when unchanged here: a child may have left other colours.
    if (sequence->command == ScreenCommand::colour) ::SetConsoleTextAttribute(handle_, attribute_);
    if (change.blankWindow) clearWindow(info);
    if (change.cursor) ::SetConsoleCursorPosition(handle_, *change.cursor);
  }

  // Blanks the rows of the window in the current colours.
  void clearWindow(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    SMALL_RECT window = info.srWindow;
    blankRows(handle_, info, window.Top, window.Bottom - window.Top + 1, attribute_);
  }

  HANDLE handle_;
  WORD attribute_ = lightGreyOnBlack;
  std::string pending_;
  bool wrappedAtTheEdge_ = false;  // the last row drawn filled its row to the edge
};

// The console's screen buffer, opened by name: the screen even when
// standard output is redirected. Invalid when the process has no console.
class ConsoleOutput {
 public:
  ConsoleOutput()
      : handle_(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr)) {}
  ~ConsoleOutput() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  bool info(CONSOLE_SCREEN_BUFFER_INFO& info) const {
    return handle_ != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(handle_, &info) != 0;
  }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// Puts the console input into unechoed, unbuffered key input while it lives.
class RawKeys {
 public:
  explicit RawKeys(HANDLE input) : input_(input) {
    active_ = ::GetConsoleMode(input_, &saved_) != 0 && ::SetConsoleMode(input_, 0) != 0;
  }
  ~RawKeys() {
    if (active_) ::SetConsoleMode(input_, saved_);
  }
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;
  bool active() const { return active_; }

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool active_ = false;
};

std::optional<std::wstring> environmentValue(const std::wstring& name);

class Win32Terminal final : public Terminal {
 public:
  Win32Terminal()
      : out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        in_(::GetStdHandle(STD_INPUT_HANDLE)),
        err_(::GetStdHandle(STD_ERROR_HANDLE)),
        screen_(out_) {}

  bool stdoutIsTerminal() override { return isConsole(out_); }
  bool stdinIsTerminal() override { return isConsole(in_); }
  bool drawsUtf8() override { return ::GetConsoleCP() == CP_UTF8; }
  // The screen draws every code page 437 glyph: the text is handed over as
  // UTF-8 and drawn through UTF-16.
  ScreenCharset screenCharset() override { return ScreenCharset::utf8; }
  // The console functions carry out every sequence the console code sends.
  bool takesEscapes() override { return true; }
  bool colourRefused() override {
    std::optional<std::wstring> value = environmentValue(L"NO_COLOR");
    return value.has_value() && !value->empty();
  }

  int width() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!isConsole(out_) || ::GetConsoleScreenBufferInfo(out_, &info) == 0) return 0;
    return info.dwSize.X > 0 ? info.dwSize.X : 0;
  }

  void writeOut(std::string_view bytes) override {
    if (isConsole(out_)) {
      screen_.write(bytes);
      return;
    }
    DWORD error = writeAll(out_, bytes);
    if (error != 0 && output_.ok()) output_ = fromError("write", error);
  }
  Status outputStatus() override { return output_; }

  // Blanks the whole screen buffer, light grey on black, cursor at the top left.
  void clearControllingTerminal() override {
    ConsoleOutput console;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console.info(info)) return;  // no console: nothing to clear
    blankRows(console.handle(), info, 0, info.dwSize.Y, lightGreyOnBlack);
    ::SetConsoleTextAttribute(console.handle(), lightGreyOnBlack);
    ::SetConsoleCursorPosition(console.handle(), COORD{0, 0});
  }

  // The screen buffer says where the cursor is; no question is sent.
  std::optional<int> cursorColumn(int) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!isConsole(out_) || ::GetConsoleScreenBufferInfo(out_, &info) == 0) return std::nullopt;
    return info.dwCursorPosition.X + 1;
  }

  void pause(int milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }

  void discardTypedKeys() override {
    if (isConsole(in_)) ::FlushConsoleInputBuffer(in_);
  }

  void waitForKey() override {
    if (!isConsole(in_)) return;
    RawKeys raw(in_);
    if (!raw.active()) return;
    for (;;) {
      INPUT_RECORD record{};
      DWORD got = 0;
      if (::ReadConsoleInputW(in_, &record, 1, &got) == 0) return;
      if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
  }

  bool readInputLine(std::string& line) override {
    line.clear();
    for (;;) {
      char c = 0;
      DWORD n = 0;
      if (::ReadFile(in_, &c, 1, &n, nullptr) == 0 || n == 0) return !line.empty();
      if (c == '\n') break;
      line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  void writeError(std::string_view bytes) override { writeAll(err_, bytes); }

 private:
  HANDLE out_;
  HANDLE in_;
  HANDLE err_;
  ConsoleScreen screen_;
  Status output_;  // the first refusal of standard output
};

// The environment's entries, each "NAME=value".
std::vector<std::wstring> environmentEntries() {
  std::vector<std::wstring> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += entries.back().size() + 1) {
    entries.emplace_back(entry);
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

// The value of the first environment entry named `name` in any letter case
// (Windows itself treats names so); nothing when there is none.
std::optional<std::wstring> environmentValue(const std::wstring& name) {
  for (const std::wstring& entry : environmentEntries()) {
    std::size_t equals = entry.find(L'=', 1);  // a name may start with '=' ("=C:")
    if (equals != name.size()) continue;
    if (::CompareStringOrdinal(entry.c_str(), static_cast<int>(equals), name.c_str(),
                               static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
      return entry.substr(equals + 1);
    }
  }
  return std::nullopt;
}

// Whether `path` is a full path: from a drive's root ("C:\...") or a
// share's ("\\SERVER\..."), so that neither the current directory nor the
// current drive takes part in it.
bool isFullPath(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && isSeparator(path[2])) {
    return (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
  }
  return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]);
}

// The system's own cmd.exe, in the system directory; empty (which no
// start accepts) when the system cannot name that directory.
std::wstring systemCommandInterpreter() {
  wchar_t system[MAX_PATH] = {};
  UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"";
  return std::wstring(system, length) + L"\\cmd.exe";
}

// The command interpreter: COMSPEC when it is a full path to an existing
// file (a relative one would be taken from the current directory, the
// board), else the system's own cmd.exe.
std::wstring commandInterpreter() {
  std::optional<std::wstring> named = environmentValue(L"COMSPEC");
  if (named && isFullPath(*named)) {
    DWORD attributes = ::GetFileAttributesW(named->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return *named;
    }
  }
  return systemCommandInterpreter();
}

// The standard handles, inheritable, so that a child started with them as
// its standard handles gets them.
void makeInheritable(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

// The parts of a list such as PATH or PATHEXT: split at ';', each without
// the double quotes that may surround a folder holding ';' or spaces, empty
// parts left out.
std::vector<std::wstring> listParts(const std::wstring& list) {
  std::vector<std::wstring> parts;
  std::wstring part;
  bool quoted = false;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    wchar_t c = i < list.size() ? list[i] : L';';
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && (!quoted || i == list.size())) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  return parts;
}

// The first file `program` with an ending of PATHEXT in a folder of PATH,
// folders in order and each folder's endings in order, as its full path.
// The current directory is searched only where PATH names it. Nothing when
// there is none.
std::optional<std::wstring> programOnPath(const std::wstring& program) {
  std::wstring endings = environmentValue(L"PATHEXT").value_or(L".COM;.EXE;.BAT;.CMD");
  for (const std::wstring& folder : listParts(environmentValue(L"PATH").value_or(L""))) {
    std::wstring prefix = folder;
    if (!isSeparator(prefix.back())) prefix += L'\\';
    for (const std::wstring& ending : listParts(endings)) {
      std::wstring candidate = fullPathOf(prefix + program + ending);
      DWORD attributes = ::GetFileAttributesW(candidate.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

// The standard handles a child is given, each once, leaving out missing ones.
std::vector<HANDLE> standardHandles(const STARTUPINFOW& startup) {
  std::vector<HANDLE> handles;
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    if (std::find(handles.begin(), handles.end(), handle) == handles.end()) {
      handles.push_back(handle);
    }
  }
  return handles;
}

// An attribute list that lets a child inherit `handles` and no other
// handle; released with the object. `ready` is false when the system
// refused to make it.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (::InitializeProcThreadAttributeList(list_, 1, 0, &size) == 0) {
      list_ = nullptr;
      return;
    }
    ready_ =
        ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  ~InheritOnly() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

// Starts `line` with `interpreter`, inheriting the standard handles and no
// other handle, and waits for it to end.
Status startAndWait(const std::wstring& interpreter, std::wstring line) {
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.StartupInfo.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.StartupInfo.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::vector<HANDLE> handles = standardHandles(startup.StartupInfo);
  for (HANDLE handle : handles) makeInheritable(handle);
  InheritOnly inherit(handles);
  if (!handles.empty() && !inherit.ready()) return lastError("start");
  startup.lpAttributeList = handles.empty() ? nullptr : inherit.list();
  BOOL inheritHandles = handles.empty() ? FALSE : TRUE;
  PROCESS_INFORMATION child{};
  if (::CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, inheritHandles,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                       &child) == 0) {
    return lastError("start");
  }
  ::CloseHandle(child.hThread);
  DWORD waited = ::WaitForSingleObject(child.hProcess, INFINITE);
  Status status = waited == WAIT_OBJECT_0 ? Status::success() : lastError("wait");
  ::CloseHandle(child.hProcess);
  return status;
}

const char* const changedByInterpreter =
    "the command interpreter would change a path holding %, \" or a control character";

// What the run says on standard error when the program found on PATH has
// a path the command interpreter would change (a folder name can hold %,
// which cmd expands even inside quotes), so that it is not started.
std::string notStarted(std::string_view program, const std::string& found) {
  return "mossbell: " + std::string(program) + " is not started: its path, " + found +
         ", holds %, which the command interpreter would expand\r\n";
}

class Win32ProcessRunner final : public ProcessRunner {
 public:
  // Starts the program found on PATH by its full path, as
  // "COMSPEC" /D /V:OFF /S /C ""FULL PATH" "PATH"": /D keeps the AutoRun
  // commands of the registry out, /V:OFF delayed expansion (which would
  // take ! and ^ in a path), and /S takes the outer quotes off. A program
  // found nowhere on PATH is reported on standard error and nothing starts.
  Status runWithPath(std::string_view program, std::string_view path) override {
    if (!interpreterTakesLiterally(path, systemConventions())) {
      return Status::failure(ErrorKind::badName, "start", changedByInterpreter);
    }
    std::wstring programWide;
    std::wstring pathWide;
    if (!widen(program, programWide) || !widen(path, pathWide)) return badPath("start");
    std::optional<std::wstring> found = programOnPath(programWide);
    if (!found) {
      writeAll(::GetStdHandle(STD_ERROR_HANDLE),
               "mossbell: " + std::string(program) + " was not found on PATH\r\n");
      return Status::success();
    }
    if (std::string foundPath = narrow(*found);
        !interpreterTakesLiterally(foundPath, systemConventions())) {
      writeAll(::GetStdHandle(STD_ERROR_HANDLE), notStarted(program, foundPath));
      return Status::failure(ErrorKind::badName, "start", changedByInterpreter);
    }
    std::wstring interpreter = commandInterpreter();
    return startAndWait(interpreter, L"\"" + interpreter + L"\" /D /V:OFF /S /C \"\"" + *found +
                                         L"\" \"" + pathWide + L"\"\"");
  }

  // PATH as programOnPath searches it.
  std::optional<std::string> searchPath() override {
    std::optional<std::wstring> path = environmentValue(L"PATH");
    if (!path) return std::nullopt;
    return narrow(*path);
  }

  std::string interpreter() override { return narrow(commandInterpreter()); }

  std::optional<std::string> interpreterSetting() override {
    std::optional<std::wstring> named = environmentValue(L"COMSPEC");
    if (!named) return std::nullopt;
    return narrow(*named);
  }

  std::optional<std::string> findOnPath(std::string_view program) override {
    std::wstring name;
    if (!widen(program, name)) return std::nullopt;
    std::optional<std::wstring> found = programOnPath(name);
    if (!found) return std::nullopt;
    return narrow(*found);
  }
};

// A standard handle that is missing is put on NUL, so that no file of ours
// can take its place and console output has somewhere to go.
void fillMissingStandardHandle(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  ::SetLastError(NO_ERROR);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
      (::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR)) {
    return;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
  HANDLE null =
      ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
}

// Windows accounts are security identifiers, not numbers: the account rule
// keeps the account the run was started as, and nothing is switched.
class Win32Accounts final : public Accounts {
 public:
  bool runsAsSuperuser() override { return false; }
  Status factsOf(std::string_view, FileFacts&) override {
    return Status::failure(ErrorKind::other, "stat", "accounts are not numbers on this system");
  }
  bool isListed(std::int64_t) override { return false; }
  Status becomeAccount(std::int64_t) override {
    return Status::failure(ErrorKind::accessDenied, "switch account",
                           "accounts are not numbers on this system");
  }
};

}  // namespace

FileCalls systemFileCalls() {
  return {[](const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
             DWORD disposition, DWORD flags) {
            return ::CreateFileW(path, access, share, security, disposition, flags, nullptr);
          },
          systemFacts, ownerOf, systemLinkText};
}

std::unique_ptr<FileSystem> makeFileSystemWithCalls(FileCalls calls) {
  // No system dialog box for a drive without a disk: the open fails instead.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return std::make_unique<Win32FileSystem>(std::move(calls));
}

std::unique_ptr<FileSystem> makeFileSystemWith(CreateFileCall create) {
  FileCalls calls = systemFileCalls();
  calls.create = std::move(create);
  return makeFileSystemWithCalls(std::move(calls));
}

std::unique_ptr<FileSystem> makeFileSystem() {
  return makeFileSystemWithCalls(systemFileCalls());
}

bool mayFollowLink(const std::optional<std::wstring>& linkOwner,
                   const std::optional<std::wstring>& targetOwner,
                   const std::vector<std::wstring>& running) {
  if (!linkOwner) return false;
  return isRunning(linkOwner, running) || (targetOwner && *linkOwner == *targetOwner);
}

bool mayUseFileWithNames(DWORD names, const std::optional<std::wstring>& owner,
                         const std::vector<std::wstring>& running,
                         const std::optional<std::wstring>& boardOwner) {
  if (names <= 1) return true;
  return isRunning(owner, running) || (owner && boardOwner && *owner == *boardOwner);
}

std::unique_ptr<Terminal> makeTerminal() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    fillMissingStandardHandle(which);
  }
  return std::make_unique<Win32Terminal>();
}

std::unique_ptr<ProcessRunner> makeProcessRunner() {
  return std::make_unique<Win32ProcessRunner>();
}

std::unique_ptr<Accounts> makeAccounts() {
  return std::make_unique<Win32Accounts>();
}

std::unique_ptr<BoardInspection> makeBoardInspection() {
  return std::make_unique<Win32BoardInspection>();
}

SystemConventions systemConventions() {
  return windowsConventions;
}

std::optional<std::string> currentDirectory() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return narrow(buffer);
}

std::optional<std::string> programDirectory() {
  std::wstring buffer(32768, L'\0');
  DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  std::size_t separator = buffer.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::nullopt;
  buffer.resize(separator);
  return narrow(buffer);
}

bool changeDirectory(std::string_view path) {
  std::wstring wide;
  return widenPath(path, wide) && ::SetCurrentDirectoryW(wide.c_str()) != 0;
}

void writeEmergency(std::string_view bytes) noexcept {
  writeAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

}  // namespace mossbell::platform
