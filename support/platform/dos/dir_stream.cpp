#include "internal/dir_stream.h"

#include <cerrno>
#include <functional>

#include <pickfile/platform/dos/dos_fs.h>

namespace pickfile {

namespace {

std::function<void(const std::string&, FsListingStep)> g_listing_hook;

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

void FsSetListingHook(std::function<void(const std::string& host_dir, FsListingStep step)> hook) {
  g_listing_hook = std::move(hook);
}

DirState StateOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

std::optional<DirState> StateOfPath(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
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
    g_listing_hook(host, FsListingStep::kOpened);
}

void DirStream::TellNamesRead() const {
  if (g_listing_hook)
    g_listing_hook(host_, FsListingStep::kNamesRead);
}

DirStream::~DirStream() {
  if (d_)
    closedir(d_);
}

dirent* DirStream::Next() {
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
  if (!d_ || code_ != 0 || fstat(Fd(), &st) != 0)
    return std::nullopt;
  DirState s = StateOf(st);
  std::int64_t began = Nanoseconds(began_);
  if (s.mtime_ns >= began || s.ctime_ns >= began)
    return std::nullopt;
  return s;
}

}  // namespace pickfile
