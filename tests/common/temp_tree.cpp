/*
 * Builds a directory tree under /tmp and removes it with its object; beside it stand a guard for
 * the working directory, a wait for the file stamp clock and a forked run as nobody. Paths are
 * relative to the root, and File, Dir and Link create missing parents first. A failed ASSERT
 * returns only from the member it is in, so the calling test carries on unless it checks.
 */
#include "temp_tree.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pickfile {

namespace {

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  // With FTW_DEPTH a directory arrives as FTW_DP after its contents, when it can be empty. A
  // nonzero result stops the whole walk.
  if (type == FTW_DP)
    return rmdir(path) == 0 ? 0 : (chmod(path, 0700), rmdir(path));
  return unlink(path);
}

// Makes the missing parents of a path inside the tree.
void MakeParents(const std::string& root, std::string_view rel) {
  // For "a/b/c.txt" this makes "a" and then "a/b"; the last part is left to the caller. A parent
  // that exists already makes mkdir fail, which is ignored.
  for (std::size_t k = rel.find('/'); k != std::string_view::npos; k = rel.find('/', k + 1)) {
    mkdir((root + "/" + std::string(rel.substr(0, k))).c_str(), 0755);
  }
}

}  // namespace

TempTree::TempTree() {
  char pattern[] = "/tmp/pkXXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made)
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  root_ = made ? made : "/tmp";
  // Tests that drop to nobody must be able to reach the tree.
  chmod(root_.c_str(), 0755);
}

TempTree::~TempTree() {
  // This root means that mkdtemp failed, and removing it would empty the shared /tmp.
  if (root_ == "/tmp")
    return;
  // FTW_PHYS keeps the walk from following links, so a link is removed and its target left alone.
  nftw(root_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::Host(std::string_view rel) const {
  return root_ + "/" + std::string(rel);
}

std::string TempTree::Dos() const {
  return "C:\\tmp\\" + root_.substr(root_.rfind('/') + 1);
}

std::string TempTree::Dos(std::string_view rel) const {
  return Dos() + "\\" + std::string(rel);
}

void TempTree::File(std::string_view rel, std::int64_t size, mode_t mode) {
  MakeParents(root_, rel);
  std::string path = Host(rel);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  // Beyond the data a file is a hole, so a 10 GiB file costs nothing.
  if (size > 0 && size <= 4096) {
    std::string data(static_cast<std::size_t>(size), 'x');
    EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  } else if (size > 0) {
    EXPECT_EQ(ftruncate(fd, size), 0) << path;
  }
  close(fd);
  // The umask cuts the mode given to open (0666 becomes 0644 under 022), and a file that existed
  // keeps its old one, so the mode is set again in full.
  fchmodat(AT_FDCWD, path.c_str(), mode, 0);
}

void TempTree::Dir(std::string_view rel, mode_t mode) {
  MakeParents(root_, rel);
  std::string path = Host(rel);
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
  chmod(path.c_str(), mode);
}

void TempTree::Link(std::string_view rel, std::string_view target) {
  MakeParents(root_, rel);
  std::string path = Host(rel);
  ASSERT_EQ(symlink(std::string(target).c_str(), path.c_str()), 0)
      << path << ": " << std::strerror(errno);
}

void TempTree::Chmod(std::string_view rel, mode_t mode) {
  ASSERT_EQ(chmod(Host(rel).c_str(), mode), 0) << rel;
}

void TempTree::Stamp(std::string_view rel, std::time_t mtime) {
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host(rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << rel << ": " << std::strerror(errno);
}

void TempTree::MakeSample() {
  File("README", 0);
  File("readme.txt", 10);
  File("CMakeLists.txt", 1234);
  File(".bashrc", 5);
  File("big.bin", std::int64_t{10} << 30);
  File("sub/inner.c", 7);
  File("locked/secret.txt", 3);
  // MakeParents created this directory with 0755, so its mode is set afterwards.
  Chmod("locked", 0700);
  Link("dangling", "no such target");
  ASSERT_EQ(mkfifo(Host("fifo").c_str(), 0644), 0);
}

// A descriptor, unlike a path, still leads back if the directory is renamed meanwhile.
CwdGuard::CwdGuard() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

CwdGuard::~CwdGuard() {
  if (fd_ < 0)
    return;
  if (fchdir(fd_) != 0)
    ADD_FAILURE() << "could not go back to the working directory";
  close(fd_);
}

bool CanRunAsNobody() {
  return geteuid() == 0;
}

void LetStampsSettle() {
  struct timespec now, coarse;
  clock_gettime(CLOCK_REALTIME, &now);
  do {
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
    // Linux file systems commonly stamp from this coarse clock, which moves in ticks and lags the
    // precise one. The loop ends only once it is strictly later than now, so an equal reading
    // waits for another tick.
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
  } while (coarse.tv_sec < now.tv_sec ||
           (coarse.tv_sec == now.tv_sec && coarse.tv_nsec <= now.tv_nsec));
}

int RunAsNobody(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    // The user goes last, because without root the process could no longer change its groups.
    // Status 254 reports that a step failed.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(254);
    // _exit: the child must not run the test framework's exit handlers.
    _exit(body() & 0xFF);
  }
  int status = 0;
  // A signal handled by the parent can interrupt the wait, which then starts again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace pickfile
