// A temporary directory tree for file-system tests: files of set sizes (big
// ones sparse), set modification times, subdirectories, links and modes. The
// tree goes away with everything in it when the fixture does.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace pickfile {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The host path of the tree, or of a path inside it.
  const std::string& Root() const { return root_; }
  std::string Host(std::string_view rel) const;
  // The tree's DOS path as the current directory reads there, such as
  // C:\tmp\pkAb12Cd (the tree's name is 8.3-shaped).
  std::string Dos() const;
  std::string Dos(std::string_view rel) const;  // rel with "\" separators

  // Each makes what it names, parents first; the test fails if it cannot.
  void File(std::string_view rel, std::int64_t size = 0, mode_t mode = 0644);
  void Dir(std::string_view rel, mode_t mode = 0755);
  void Link(std::string_view rel, std::string_view target);
  void Chmod(std::string_view rel, mode_t mode);
  // Sets the modification time (of the link itself when rel is a link).
  void Stamp(std::string_view rel, std::time_t mtime);

  // A small tree of every kind of entry:
  //   README (0 bytes), readme.txt (10), CMakeLists.txt (1234), .bashrc
  //   (hidden, 5), big.bin (10 GiB, sparse), sub/ with inner.c (7), locked/
  //   (mode 0700, holds secret.txt), dangling (a link to nothing),
  //   fifo (a named pipe).
  void MakeSample();

 private:
  std::string root_;
};

// Puts the process's working directory back when it goes out of scope.
class CwdGuard {
 public:
  CwdGuard();
  ~CwdGuard();
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  int fd_;
};

// Waits until the clock that file systems stamp changes with has passed the
// present moment: what was changed before then is known to the DOS view as
// settled, and may be remembered by it.
void LetStampsSettle();

// Runs body in a child process as the user and group nobody (65534), without
// supplementary groups, and returns its exit status (0..255), or 128 plus the
// signal that ended it. Root ignores file permissions, so permission tests
// must run their subject this way.
constexpr uid_t kNobody = 65534;
int RunAsNobody(const std::function<int()>& body);
// Only root can become nobody (or give files to it): a test that needs to
// skips under an ordinary user, who cannot see past their own permissions.
bool CanRunAsNobody();
constexpr const char* kNeedsRoot = "needs root, to run its subject as nobody";

}  // namespace pickfile
