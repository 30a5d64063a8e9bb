#include "install/check_common.h"

#include <algorithm>

#include "console/cp437.h"
#include "core/path_parts.h"

namespace mossbell::install::check {
namespace {

// `path` inside PowerShell's single quotes, each ' doubled (the quotes not included).
std::string powershellQuoted(std::string_view path) {
  std::string quoted;
  for (char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted;
}

}  // namespace

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

std::string quotedFor(std::string_view text, const platform::SystemConventions& system) {
  if (system.posixShell) return shellQuoted(text);
  return "\"" + std::string(text) + "\"";
}

std::string fullPathIn(const std::string& directory, const std::string& path,
                       const platform::SystemConventions& system) {
  auto separator = [&](char c) { return system.separators.find(c) != std::string_view::npos; };
  bool rooted = !path.empty() && separator(path.front());
  bool drive = system.driveLetters && path.size() >= 2 && path[1] == ':';
  if (rooted || drive) return path;
  if (path == ".") return directory;
  std::string full = directory;
  if (full.empty() || !separator(full.back())) full.push_back(system.separators.front());
  return full + path;
}

std::string Findings::fullPath(const std::string& path) const {
  return fullPathIn(boardDirectory_, path, system_);
}

std::string Findings::pasted(const std::string& path) const {
  return quotedFor(fullPath(path), system_);
}

std::string Findings::lineEndFix(const std::string& name) const {
  return sedFix(fullPath(name), system_);
}

std::string Findings::byteOrderMarkFix(const std::string& name) const {
  return "fix: " + byteOrderMarkRemoval(fullPath(name), system_);
}

// sed on a POSIX system; on Windows PowerShell, reading and writing bytes
// (a text read would take the mark for the file's encoding).
std::string byteOrderMarkRemoval(const std::string& path,
                                 const platform::SystemConventions& system) {
  if (system.posixShell) return "sed -i '1s/^\\xEF\\xBB\\xBF//' " + shellQuoted(path);
  std::string quoted = powershellQuoted(path);
  return "powershell -NoProfile -Command \"$b=[IO.File]::ReadAllBytes('" + quoted +
         "'); [IO.File]::WriteAllBytes('" + quoted + "',$b[3..($b.Length-1)])\"";
}

std::string octal(std::uint32_t mode) {
  std::string digits;
  for (int shift = 9; shift >= 0; shift -= 3) {
    digits.push_back(static_cast<char>('0' + ((mode >> shift) & 7U)));
  }
  return digits;
}

std::string Findings::installer() const {
  return "mossbell-install --dir " + pasted(".");
}

// "NAME:N".
std::string at(const std::string& name, std::int64_t line) {
  return name + ":" + std::to_string(line);
}

// How a run ends when it reaches the stage of `pair` and fails there.
std::string endsWith(const MessagePair& pair) {
  return "ends with \"" + std::string(pair.line1) + "\"";
}

// sed on a POSIX system; on Windows PowerShell, reading and writing the
// bytes as ISO 8859-1, which keeps each byte as it is (the path in
// PowerShell's single quotes, each ' doubled, inside cmd's double quotes).
std::string sedFix(const std::string& path, const platform::SystemConventions& system) {
  if (system.posixShell) return "fix: sed -i 's/\\r*$/\\r/' " + shellQuoted(path);
  std::string quoted = powershellQuoted(path);
  return "fix: powershell -NoProfile -Command \"$e=[Text.Encoding]::GetEncoding(28591); "
         "$t=[IO.File]::ReadAllText('" +
         quoted +
         "',$e) -replace '\\r*\\n',([char]13+[char]10); "
         "[IO.File]::WriteAllText('" +
         quoted + "',$t,$e)\"";
}

// The bytes as a code page 437 screen shows them, written in UTF-8 so that
// no byte reaches the terminal as a control code.
std::string onScreen(std::string_view bytes) {
  return renderCp437(bytes);
}

// Text typed in UTF-8 as a UTF-8 terminal shows it; control bytes as their
// code page 437 glyphs.
std::string asTyped(std::string_view bytes) {
  return renderCp437(bytes, {.keepHighBytes = true});
}

// A board file the run cannot open: what it is, and the fix.
std::string unopenable(const std::string& name, const platform::Status& status,
                       std::string_view ending, std::string_view grant,
                       std::string_view installer) {
  std::string create = "; fix: create it with " + std::string(installer);
  switch (status.kind) {
    case ErrorKind::notFound:
      return name + " is missing; " + std::string(ending) + create;
    case ErrorKind::notRegularFile:
      return name + " is not a regular file (a directory, FIFO or device); " + std::string(ending) +
             "; fix: move it away, then create the file with " + std::string(installer);
    default:
      return name + " cannot be read (" + status.errorText + "); " + std::string(ending) +
             "; fix: " + std::string(grant);
  }
}

// Whether the file at `path` is a link that a run would refuse (named by
// checkLinks, so nothing else reports it).
bool isRefusedLink(platform::FileSystem& files, const std::string& path) {
  platform::FileHandle file;
  return files.openExisting(path, platform::OpenMode::readOnly, file).kind ==
         ErrorKind::linkRefused;
}

// How opening `path` for reading goes (the file is closed again).
platform::Status openStatus(platform::FileSystem& files, const std::string& path) {
  platform::FileHandle file;
  platform::Status status = files.openExisting(path, platform::OpenMode::readOnly, file);
  if (status.ok()) (void)file->close();  // only whether it opens was asked
  return status;
}

// A directory may be searched when its "." may be looked up in it.
std::optional<std::string> unsearchablePart(platform::BoardInspection& inspection,
                                            const std::string& path) {
  if (!platform::systemConventions().posixShell) return std::nullopt;  // no search bit to name
  std::optional<std::string> directory = directoryOf(path);
  if (!directory && path.starts_with('/')) directory = "/";
  std::vector<std::string> parts;
  if (!path.starts_with('/')) parts.emplace_back(".");
  if (directory) {
    std::string prefix = path.starts_with('/') ? "/" : "";
    if (path.starts_with('/')) parts.emplace_back("/");
    std::size_t start = 0;
    const std::string& whole = *directory;
    while (start <= whole.size()) {
      std::size_t slash = std::min(whole.find('/', start), whole.size());
      std::string part = whole.substr(start, slash - start);
      if (!part.empty()) {
        prefix += (prefix.empty() || prefix.back() == '/' ? "" : "/") + part;
        parts.push_back(prefix);
      }
      start = slash + 1;
    }
  }
  for (const std::string& part : parts) {
    if (!inspection.isDirectory(part)) return std::nullopt;
    if (!inspection.isDirectory(part == "/" ? "/." : part + "/.")) return part;
  }
  return std::nullopt;
}

std::string runningName(platform::BoardInspection& inspection) {
  return inspection.accountName(inspection.runningAccount());
}

bool sharesTheBoard(platform::BoardInspection& inspection) {
  std::int64_t running = inspection.runningAccount();
  std::optional<std::int64_t> owner = inspection.ownerOf(".");
  return owner && *owner != running && inspection.accountMay(".", running, true);
}

std::string chownName(platform::BoardInspection& inspection, std::int64_t account) {
  return inspection.accountNamed(account).value_or(std::to_string(account));
}

std::string chgrpName(platform::BoardInspection& inspection, std::int64_t group) {
  return inspection.groupNamed(group).value_or(std::to_string(group));
}

std::optional<std::string> directoryOf(const std::string& path) {
  return mossbell::directoryOf(path, platform::systemConventions());
}

}  // namespace mossbell::install::check
