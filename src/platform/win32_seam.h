// What the Windows platform file lets its own tests reach: the one call
// through which it opens every file and the queries by which it judges
// what it opened, the rules by which it trusts a
// link or a second name of a file, and how its console screen carries out
// the console's sequences. Nothing above the platform layer
// includes this header.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_sequences.h"
#include "platform/platform.h"

namespace mossbell::platform {

// The shape of CreateFileW (without its template handle): every file the
// Windows file system opens or creates goes through one such call, with
// SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION among its flags, so that
// no pipe server can act as this account.
using CreateFileCall =
    std::function<HANDLE(const wchar_t* path, DWORD access, DWORD share,
                         SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags)>;

// What the opener reads of a handle it opened: which file it is (volume
// and file index), its attributes, how many names it has, and whether it is
// a link (a symbolic link or junction: a reparse point that stands for
// another name).
struct HandleFacts {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  DWORD attributes = 0;
  DWORD names = 1;
  bool link = false;
};

// The name a link stands for, as its reparse data holds it: a full path,
// or (`relative`) one taken from the link's own directory.
struct LinkText {
  std::wstring path;
  bool relative = false;
};

// Every call the opener makes on the system to open and judge a name: the
// one open (`create`) and what it reads of the handles it opened. Each
// query answers false or nothing when the system cannot tell.
struct FileCalls {
  CreateFileCall create;
  std::function<bool(HANDLE, HandleFacts&)> facts;
  std::function<std::optional<std::wstring>(HANDLE)> owner;
  std::function<std::optional<LinkText>(HANDLE)> linkText;
};

// The system's own calls (CreateFileW and the handle queries).
FileCalls systemFileCalls();

// The file system, opening every file through `create` and judging what
// it opened by the system's own queries (makeFileSystem passes CreateFileW
// itself).
std::unique_ptr<FileSystem> makeFileSystemWith(CreateFileCall create);

// The file system, opening and judging every name through `calls`.
std::unique_ptr<FileSystem> makeFileSystemWithCalls(FileCalls calls);

// The most links (symbolic links and junctions) one open passes through,
// in every part of the path and at every hop of a chain.
constexpr int maxLinkHops = 40;

// Owners are security identifiers in their string form ("S-1-5-32-544");
// nothing when the file system keeps no owner. `running` holds the
// accounts this process acts as: its user and the default owner of what it
// creates (the Administrators group for an administrator).

// A link (a symbolic link or junction) is followed only when it belongs to
// an account of `running` or to the owner of what it leads to.
bool mayFollowLink(const std::optional<std::wstring>& linkOwner,
                   const std::optional<std::wstring>& targetOwner,
                   const std::vector<std::wstring>& running);

// A file with more than one name (hard links) is used only when it belongs
// to an account of `running` or to the board directory's owner.
bool mayUseFileWithNames(DWORD names, const std::optional<std::wstring>& owner,
                         const std::vector<std::wstring>& running,
                         const std::optional<std::wstring>& boardOwner);

// What one sequence of the console's contract does to a console screen:
// the colours of text drawn from now on, whether the window's rows are
// blanked (in those colours), and where the cursor goes (nothing: it
// stays).
struct ConsoleChange {
  WORD attribute;
  bool blankWindow = false;
  std::optional<COORD> cursor;
};

// The change `sequence` makes to a console whose buffer, window and cursor
// `info` gives, drawing in `attribute`. Every command of the contract does
// something; the cursor never leaves the window's rows or the buffer's
// columns.
ConsoleChange consoleAfter(const ScreenSequence& sequence, const CONSOLE_SCREEN_BUFFER_INFO& info,
                           WORD attribute);

}  // namespace mossbell::platform
