#include "internal/dir_stream.h"

#include <sys/vfs.h>

#include <cerrno>
#include <functional>

#include <pickfile/platform/dos/dos_fs.h>
#include "internal/split_reading.h"
#include "internal/stat_pool.h"

namespace pickfile {

namespace {

std::function<void(const std::string&, FsListingStep)> g_listing_hook;
std::function<void(struct stat&)> g_dir_status_filter;

// File systems whose type alone tells how coarse their stamps are.
constexpr long kMsdosMagic = 0x4d44;      // FAT: two-second write times
constexpr long kExfatMagic = 0x2011BAB0;  // exFAT: ten-millisecond ones
constexpr std::int64_t kSecondNs = 1000000000;

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

void FsSetListingHook(std::function<void(const std::string& host_dir, FsListingStep step)> hook) {
  g_listing_hook = std::move(hook);
}

void FsSetDirStatusFilter(std::function<void(struct stat& st)> filter) {
  g_dir_status_filter = std::move(filter);
}

std::int64_t StampStepNs(int fd, const struct stat& st) {
  struct statfs fs;
  if (fstatfs(fd, &fs) == 0) {
    if (fs.f_type == kMsdosMagic)
      return 2 * kSecondNs;
    if (fs.f_type == kExfatMagic)
      return kSecondNs / 100;
  }
  // Both stamps on a whole second: a file system that keeps no more (ext2 or
  // ext3 with small inodes, say). A finer one would show a fraction in one
  // of them but once in a billion times.
  if (st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0)
    return kSecondNs;
  return 1;
}

DirState StateOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

bool DirStatus(const std::string& dir, struct stat& st) {
  if (stat(dir.c_str(), &st) != 0)
    return false;
  if (g_dir_status_filter)
    g_dir_status_filter(st);
  return true;
}

bool DirStatus(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0)
    return false;
  if (g_dir_status_filter)
    g_dir_status_filter(st);
  return true;
}

std::optional<DirState> StateOfPath(const std::string& dir) {
  struct stat st;
  if (!DirStatus(dir, st) || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return StateOf(st);
}

DirStream::DirStream(const std::string& host) : host_(host) {
  // The file system stamps a change with the coarse clock (or a finer one),
  // never with a time before it.
  clock_gettime(CLOCK_REALTIME_COARSE, &began_);
  d_ = opendir(host.c_str());
  if (!d_) {
    open_errno_ = errno;
    open_code_ = errno == EACCES || errno == EPERM ? kDosAccessDenied : kDosPathNotFound;
    return;
  }
  if (g_listing_hook)
    g_listing_hook(host, FsListingStep::Opened);
}

void DirStream::TellNamesRead() const {
  if (g_listing_hook)
    g_listing_hook(host_, FsListingStep::NamesRead);
}

DirStream::~DirStream() {
  split_.reset();  // its readers end before the directory is closed
  if (d_)
    closedir(d_);
}

dirent* DirStream::Next() {
  if (!split_tried_) {
    split_tried_ = true;
    split_ = SplitReading::Begin(Fd(), StatThreads());
  }
  if (split_) {
    dirent* de = split_->Next();
    if (!de && split_->Failed())
      code_ = kDosAccessDenied;
    return de;
  }
  errno = 0;
  dirent* de = readdir(d_);
  // The C library already takes a directory removed while it is read for
  // one at its end, as POSIX asks; anything else is a failure to read.
  if (!de && errno != 0)
    code_ = kDosAccessDenied;
  return de;
}

std::optional<DirState> DirStream::SettledState() const {
  struct stat st;
  if (!d_ || code_ != 0 || !DirStatus(Fd(), st))
    return std::nullopt;
  DirState s = StateOf(st);
  // A change within one step after the last would leave the stamps as they
  // are, so the state tells nothing until a whole step has passed since then.
  const std::int64_t step = StampStepNs(Fd(), st);
  const std::int64_t began = Nanoseconds(began_);
  if (began - s.mtime_ns < step || began - s.ctime_ns < step)
    return std::nullopt;
  return s;
}

}  // namespace pickfile
