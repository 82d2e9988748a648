#include <pickfile/cmd/answer_file.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/signal_hold.h>

namespace pickfile {

namespace {

std::string Absolute(std::string_view file) {
  if (file.starts_with('/'))
    return std::string(file);
  std::string s = FsCurrentHostDir();
  if (s.empty())
    return {};
  if (s.back() != '/')
    s += '/';
  return s + std::string(file);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Failure(const std::string& path, int error) {
  return "cannot write the answer to " + path + ": " + std::strerror(error);
}

// How long a wait for a reader, or for room in a pipe, sleeps between looks
// at the signals held meanwhile.
constexpr int kLookMs = 50;

// Signals wait while the answer is written, but a pipe nobody reads could
// keep them waiting for ever: once one has come, that wait is given up
// (false, errno EINTR) and the signal has its way.
bool GivenUp() {
  if (!EndSignalWaiting())
    return false;
  errno = EINTR;
  return true;
}

// Waits until fd takes a write (a regular file always does), or gives up.
bool AwaitRoom(int fd) {
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kLookMs) != 0)
      return true;  // room, or an error the write then tells
    if (GivenUp())
      return false;
  }
}

bool WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    if (!AwaitRoom(fd))
      return false;
    ssize_t w = write(fd, s.data(), s.size());
    if (w < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (w <= 0)
      return false;
    s.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

// A named pipe opens for writing once it has a reader: looked for without
// blocking, so that the wait can be given up.
int OpenInPlace(const std::string& path) {
  for (;;) {
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 || errno != ENXIO || stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
      return fd;
    if (GivenUp())
      return -1;
    poll(nullptr, 0, kLookMs);
  }
}

std::string WriteInPlace(const std::string& path, std::string_view answer) {
  int fd = OpenInPlace(path);
  if (fd < 0)
    return Failure(path, errno);
  bool ok = WriteAll(fd, answer);
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? std::string() : Failure(path, error);
}

AnswerSync g_sync = nullptr;

int Sync(int fd) {
  return g_sync ? g_sync(fd) : fsync(fd);
}

// The descriptor a name stands for when it names one the process already
// has; -1 for any other name. Leading zeros are refused, as the kernel does.
int DescriptorNamed(std::string_view path) {
  constexpr std::pair<std::string_view, int> kStandard[] = {
      {"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
  for (auto [name, fd] : kStandard) {
    if (path == name)
      return fd;
  }
  for (std::string_view dir : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(dir))
      continue;
    std::string_view n = path.substr(dir.size());
    int fd = -1;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), fd);
    if (ec != std::errc() || end != n.data() + n.size() || (n.size() > 1 && n[0] == '0'))
      return -1;
    return fd;
  }
  return -1;
}

bool MayAccess(const std::string& path, int how) {
  return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

// The answer replaces the file by a rename in its directory; in a sticky
// one only the file's owner, the directory's and root may do that.
bool StickyRefuses(const std::string& dir, const struct stat& file) {
  struct stat st;
  uid_t me = geteuid();
  return stat(dir.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) && me != 0 && file.st_uid != me &&
         st.st_uid != me;
}

// The mode a new file gets from open(0666) under the current umask.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AnswerFile PrepareAnswerFile(std::string_view file) {
  AnswerFile out;
  out.path = Absolute(file);
  if (out.path.empty()) {
    out.error =
        "cannot write the answer to " + std::string(file) + ": the current directory is gone";
    return out;
  }
  if (int fd = DescriptorNamed(out.path); fd >= 0) {
    // Through the descriptor itself: following the link to the file and
    // replacing it would lose what a >> redirection had kept.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
      out.error = Failure(out.path, EBADF);
    else
      out.fd = fd;
    return out;
  }
  struct stat st;
  bool exists = stat(out.path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      out.error = Failure(out.path, EISDIR);
      return out;
    }
    out.in_place = !S_ISREG(st.st_mode);
    if (!out.in_place) {
      // The file the link leads to is replaced, not the link.
      char* real = realpath(out.path.c_str(), nullptr);
      if (real) {
        out.path = real;
        std::free(real);
      }
    }
  } else if (errno != ENOENT) {
    out.error = Failure(out.path, errno);
    return out;
  } else if (struct stat lst; lstat(out.path.c_str(), &lst) == 0) {
    out.error = "cannot write the answer to " + out.path + ": it is a link that leads nowhere";
    return out;
  }
  if (out.in_place) {
    if (!MayAccess(out.path, W_OK))
      out.error = Failure(out.path, errno);
    return out;
  }
  std::string dir = DirectoryOf(out.path);
  if (exists && !MayAccess(out.path, W_OK))
    out.error = Failure(out.path, errno);  // as the shell's > would refuse it
  else if (!MayAccess(dir, W_OK | X_OK))
    out.error = Failure(out.path, errno);
  else if (exists && StickyRefuses(dir, st))
    out.error = Failure(out.path, EPERM);
  return out;
}

std::string WriteAnswerFile(const AnswerFile& file, std::string_view answer) {
  if (file.fd >= 0)
    return WriteAll(file.fd, answer) ? std::string() : Failure(file.path, errno);
  if (file.in_place)
    return WriteInPlace(file.path, answer);
  std::string temp = DirectoryOf(file.path) + "/.pickfile-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return Failure(file.path, errno);
  struct stat st;
  bool replacing = stat(file.path.c_str(), &st) == 0;
  if (replacing) {
    // The answer takes the place of the file as it was: same mode and,
    // where we may, same owner.
    (void)fchown(fd, st.st_uid, st.st_gid);
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, NewFileMode());
  }
  bool ok = WriteAll(fd, answer) && Sync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), file.path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return Failure(file.path, error);
  }
  return {};
}

void SetAnswerSync(AnswerSync sync) {
  g_sync = sync;
}

}  // namespace pickfile
