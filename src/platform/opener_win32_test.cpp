// The Windows opener's rules for links and the directories on the way, run
// against a namespace of folders, files and links that the tests make up
// (wine makes neither junctions nor files of other accounts): every open
// and every query of a handle goes through the calls of win32_seam.h.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32_seam.h"
#include "support/board_dir.h"

namespace mossbell::platform {
namespace {

using support::BoardDir;
using support::writeFile;

const std::wstring ownerA = L"S-1-5-21-1-2-3-1002";
const std::wstring ownerB = L"S-1-5-21-1-2-3-1003";

// Names under C:\FAKE as the system would open them. Each name is a node
// (a folder, a file or a link to a full path) with an owner; a handle the
// calls give out is a real handle on a file of the board directory that
// holds the node's bytes, so what an open reached can be read back.
class MadeUpNames {
 public:
  enum class Kind { folder, file, link };
  struct Node {
    Kind kind = Kind::folder;
    std::wstring owner;
    std::wstring target;      // a link's: the full path it leads to
    bool deniesLook = false;  // its access list refuses READ_CONTROL
    std::string bytes;
  };

  explicit MadeUpNames(std::string board) : board_(std::move(board)) { add(L"C:\\FAKE", {}); }

  // Gives `path` (a full path) to a new node; an earlier node of that name
  // keeps its handles but loses the name.
  void add(const std::wstring& path, Node node) {
    std::string backing = board_ + "\\N" + std::to_string(nodes_.size());
    writeFile(backing, node.bytes);
    nodes_.push_back({std::move(node), backing});
    names_[path] = nodes_.size() - 1;
  }
  void folder(const std::wstring& path, const std::wstring& owner) {
    add(path, {Kind::folder, owner, L"", false, ""});
  }
  void file(const std::wstring& path, const std::wstring& owner, std::string bytes) {
    add(path, {Kind::file, owner, L"", false, std::move(bytes)});
  }
  void link(const std::wstring& path, const std::wstring& owner, const std::wstring& target) {
    add(path, {Kind::link, owner, target, false, ""});
  }

  // Called with each path before it is opened.
  std::function<void(const std::wstring&)> beforeOpen;

  FileCalls calls() {
    FileCalls calls;
    calls.create = [this](const wchar_t* path, DWORD access, DWORD, SECURITY_ATTRIBUTES*,
                          DWORD disposition,
                          DWORD flags) { return open(path, access, disposition, flags); };
    calls.facts = [this](HANDLE handle, HandleFacts& facts) {
      const Node* node = nodeOf(handle);
      if (node == nullptr) return false;
      facts = {1,
               0,
               static_cast<DWORD>(handles_[handle]),
               FILE_ATTRIBUTE_NORMAL,
               1,
               node->kind == Kind::link};
      if (node->kind == Kind::folder) facts.attributes = FILE_ATTRIBUTE_DIRECTORY;
      if (node->kind == Kind::link) facts.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      return true;
    };
    calls.owner = [this](HANDLE handle) -> std::optional<std::wstring> {
      const Node* node = nodeOf(handle);
      if (node == nullptr) return std::nullopt;
      return node->owner;
    };
    calls.linkText = [this](HANDLE handle) -> std::optional<LinkText> {
      const Node* node = nodeOf(handle);
      if (node == nullptr || node->kind != Kind::link) return std::nullopt;
      return LinkText{node->target, false};
    };
    return calls;
  }

 private:
  struct Held {
    Node node;
    std::string backing;
  };

  const Node* nodeOf(HANDLE handle) const {
    auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : &nodes_[found->second].node;
  }

  std::optional<std::size_t> named(const std::wstring& path) const {
    auto found = names_.find(path);
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }

  // The node `path` leads to as the system walks it: links in its folders
  // followed, and the one at its end unless `followLast` is false (at most
  // 63 links, as the system allows). Nothing, with the system's error in
  // `error`, when nothing has that name.
  std::optional<std::size_t> resolve(const std::wstring& path, bool followLast, int& hops,
                                     DWORD& error) const {
    std::wstring at = path.substr(0, 2);
    std::optional<std::size_t> node;
    for (std::size_t start = 3; start <= path.size();) {
      std::size_t end = std::min(path.find(L'\\', start), path.size());
      bool last = end == path.size();
      at += L"\\" + path.substr(start, end - start);
      start = end + 1;
      node = named(at);
      while (node && nodes_[*node].node.kind == Kind::link && (!last || followLast)) {
        if (++hops > 63) {
          error = ERROR_CANT_RESOLVE_FILENAME;
          return std::nullopt;
        }
        node = resolve(nodes_[*node].node.target, true, hops, error);
        if (!node) return std::nullopt;
        at = pathOf(*node);
      }
      if (!node || (!last && nodes_[*node].node.kind != Kind::folder)) {
        error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        return std::nullopt;
      }
    }
    return node;
  }

  std::wstring pathOf(std::size_t node) const {
    for (const auto& [path, index] : names_) {
      if (index == node) return path;
    }
    return L"C:\\GONE";
  }

  HANDLE open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    if (beforeOpen) beforeOpen(path);
    DWORD error = ERROR_FILE_NOT_FOUND;
    int hops = 0;
    std::optional<std::size_t> node =
        disposition == OPEN_EXISTING && path.rfind(L"C:\\FAKE", 0) == 0
            ? resolve(path, (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0, hops, error)
            : std::nullopt;
    if (node && nodes_[*node].node.deniesLook && (access & READ_CONTROL) != 0) {
      node.reset();
      error = ERROR_ACCESS_DENIED;
    }
    if (!node) {
      ::SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = ::CreateFileA(nodes_[*node].backing.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) handles_[handle] = *node;
    return handle;
  }

  std::string board_;
  std::vector<Held> nodes_;
  std::map<std::wstring, std::size_t> names_;
  std::map<HANDLE, std::size_t> handles_;
};

class Win32Opener : public testing::Test {
 protected:
  // What reading `path` through the file system gives: its bytes, or the
  // kind of its failure.
  std::string read(const char* path) {
    std::unique_ptr<FileSystem> files = makeFileSystemWithCalls(names_.calls());
    FileHandle file;
    Status status = files->openExisting(path, OpenMode::readOnly, file);
    if (!status.ok()) return "failed: " + kindName(status.kind);
    char buffer[64];
    std::size_t got = 0;
    if (!file->readAt(0, buffer, sizeof buffer, got).ok()) return "failed: read";
    return std::string(buffer, got);
  }

  static std::string kindName(ErrorKind kind) {
    switch (kind) {
      case ErrorKind::notFound:
        return "notFound";
      case ErrorKind::accessDenied:
        return "accessDenied";
      case ErrorKind::linkRefused:
        return "linkRefused";
      default:
        return "other";
    }
  }

  BoardDir dir_;
  MadeUpNames names_{dir_.path()};
};

// A folder on the way that cannot be opened for its attributes and owner
// (a junction, or a folder, whose access list refuses READ_CONTROL) is
// refused, though the system would walk through it; one that does not
// exist is the open's own notFound.
TEST_F(Win32Opener, AFolderOnTheWayThatCannotBeJudgedIsRefused) {
  names_.folder(L"C:\\FAKE\\DATA", ownerA);
  names_.file(L"C:\\FAKE\\DATA\\A.TXT", ownerA, "data");
  names_.add(L"C:\\FAKE\\J", {MadeUpNames::Kind::link, ownerB, L"C:\\FAKE\\DATA", true, ""});
  names_.add(L"C:\\FAKE\\SHUT", {MadeUpNames::Kind::folder, ownerA, L"", true, ""});
  names_.file(L"C:\\FAKE\\SHUT\\A.TXT", ownerA, "shut");
  EXPECT_EQ(read("C:\\FAKE\\DATA\\A.TXT"), "data");
  EXPECT_EQ(read("C:\\FAKE\\J\\A.TXT"), "failed: accessDenied");
  EXPECT_EQ(read("C:\\FAKE\\SHUT\\A.TXT"), "failed: accessDenied");
  EXPECT_EQ(read("C:\\FAKE\\MISSING\\A.TXT"), "failed: notFound");
  EXPECT_EQ(read("C:\\FAKE\\DATA\\MISSING.TXT"), "failed: notFound");
}

// The file used is the one the judged link led to: a link swapped for
// another (of another account, to a file the link's owner keeps) right
// after the first was judged is never followed.
TEST_F(Win32Opener, ALinkSwappedAfterItWasJudgedIsNotFollowed) {
  names_.file(L"C:\\FAKE\\TRUSTED.DAT", ownerA, "trusted");
  names_.file(L"C:\\FAKE\\SECRET.DAT", ownerA, "secret");
  names_.link(L"C:\\FAKE\\LINK.DAT", ownerA, L"C:\\FAKE\\TRUSTED.DAT");
  bool linkOpened = false;
  bool swapped = false;
  names_.beforeOpen = [&](const std::wstring& path) {
    if (linkOpened && !swapped) {
      swapped = true;
      names_.link(L"C:\\FAKE\\LINK.DAT", ownerB, L"C:\\FAKE\\SECRET.DAT");
    }
    if (path == L"C:\\FAKE\\LINK.DAT") linkOpened = true;
  };
  EXPECT_EQ(read("C:\\FAKE\\LINK.DAT"), "trusted");
  EXPECT_TRUE(swapped);
}

// Every hop of a chain of links is judged on its own, against what it
// leads to, as the last part of a path and as a folder on the way: one
// link of another account among them refuses the chain, though the first
// and the last belong to the same account.
TEST_F(Win32Opener, EveryHopOfAChainIsJudged) {
  names_.folder(L"C:\\FAKE\\DATA", ownerA);
  names_.file(L"C:\\FAKE\\DATA\\A.TXT", ownerA, "data");
  names_.link(L"C:\\FAKE\\MID", ownerB, L"C:\\FAKE\\DATA");
  names_.link(L"C:\\FAKE\\FIRST", ownerA, L"C:\\FAKE\\MID");
  names_.link(L"C:\\FAKE\\MIDFILE", ownerB, L"C:\\FAKE\\DATA\\A.TXT");
  names_.link(L"C:\\FAKE\\FIRSTFILE", ownerA, L"C:\\FAKE\\MIDFILE");
  names_.link(L"C:\\FAKE\\B1", ownerB, L"C:\\FAKE\\B2");
  names_.link(L"C:\\FAKE\\B2", ownerB, L"C:\\FAKE\\BDATA");
  names_.folder(L"C:\\FAKE\\BDATA", ownerB);
  names_.file(L"C:\\FAKE\\BDATA\\B.TXT", ownerB, "b's");
  names_.link(L"C:\\FAKE\\BFILE", ownerB, L"C:\\FAKE\\B1\\B.TXT");
  // A link whose own target passes through a refused link on its way.
  names_.link(L"C:\\FAKE\\VIA", ownerA, L"C:\\FAKE\\MID\\A.TXT");
  struct Case {
    const char* path;
    const char* read;
  };
  for (const Case& c : {Case{"C:\\FAKE\\FIRST\\A.TXT", "failed: linkRefused"},
                        Case{"C:\\FAKE\\FIRSTFILE", "failed: linkRefused"},
                        Case{"C:\\FAKE\\VIA", "failed: linkRefused"},
                        Case{"C:\\FAKE\\B1\\B.TXT", "b's"}, Case{"C:\\FAKE\\BFILE", "b's"}}) {
    EXPECT_EQ(read(c.path), c.read) << c.path;
  }
}

// At most 40 links for one open, counted over every part and every hop.
TEST_F(Win32Opener, FortyLinksAreFollowedAndNoMore) {
  names_.folder(L"C:\\FAKE\\DATA", ownerA);
  names_.file(L"C:\\FAKE\\DATA\\A.TXT", ownerA, "data");
  // L0 -> L1 -> ... -> L40 -> DATA\A.TXT, and a folder chain D1 -> ... -> D20 -> DATA.
  names_.link(L"C:\\FAKE\\L0", ownerA, L"C:\\FAKE\\L1");
  for (int i = 1; i <= 40; ++i) {
    std::wstring next =
        i == 40 ? L"C:\\FAKE\\DATA\\A.TXT" : L"C:\\FAKE\\L" + std::to_wstring(i + 1);
    names_.link(L"C:\\FAKE\\L" + std::to_wstring(i), ownerA, next);
  }
  for (int i = 1; i <= 20; ++i) {
    std::wstring next = i == 20 ? L"C:\\FAKE\\DATA" : L"C:\\FAKE\\D" + std::to_wstring(i + 1);
    names_.link(L"C:\\FAKE\\D" + std::to_wstring(i), ownerA, next);
  }
  // Twenty folder links, one file link, then L21 to L40: 41 links, or 40 from D2.
  names_.link(L"C:\\FAKE\\DATA\\TO21", ownerA, L"C:\\FAKE\\L21");
  struct Case {
    const char* path;
    const char* read;
  };
  for (const Case& c : {Case{"C:\\FAKE\\L1", "data"}, Case{"C:\\FAKE\\L0", "failed: linkRefused"},
                        Case{"C:\\FAKE\\D1\\A.TXT", "data"}, Case{"C:\\FAKE\\D2\\TO21", "data"},
                        Case{"C:\\FAKE\\D1\\TO21", "failed: linkRefused"}}) {
    EXPECT_EQ(read(c.path), c.read) << c.path;
  }
}

}  // namespace
}  // namespace mossbell::platform
