// One reading of a host directory, entry by entry.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace pickfile {

class SplitReading;

// What changes in a directory's status when an entry is added, removed or
// renamed in it, or when another directory takes its place.
struct DirState {
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const DirState&) const = default;
};
DirState StateOf(const struct stat& st);
// The status of a directory, by path (links followed) or descriptor, as the
// test filter lets it through; false when it has none.
bool DirStatus(const std::string& dir, struct stat& st);
bool DirStatus(int fd, struct stat& st);
// The state of the directory at a host path (links followed), if it has one.
std::optional<DirState> StateOfPath(const std::string& dir);
// The least time between two changes of a directory on the file system of fd
// that its stamps st can tell apart: 2 s on FAT, 1 s where stamps keep whole
// seconds, 1 ns where they are as fine as the clock that makes them.
std::int64_t StampStepNs(int fd, const struct stat& st);

class DirStream {
 public:
  // Opens the directory and tells the listing hook.
  explicit DirStream(const std::string& host);
  ~DirStream();
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  // 0 when open; 3 when missing or no directory, 5 when it may not be read.
  std::uint16_t OpenCode() const { return open_code_; }
  // The errno of a failed open.
  int OpenErrno() const { return open_errno_; }
  int Fd() const { return dirfd(d_); }

  // The next entry; nullptr at the end or on an error, which Code tells apart.
  // A large hashed directory is read by several threads at once, its entries
  // handed out in the order of the plain reading.
  dirent* Next();
  // After Next gave nullptr: 0 at the end, 5 when reading failed.
  std::uint16_t Code() const { return code_; }
  // Tells the listing hook that every name has been read.
  void TellNamesRead() const;

  // The directory's state once it has been read, when nothing can have
  // changed in it since the reading began, so what was read may be kept for
  // as long as the state stays the same. A change within the clock's tick
  // before the reading, or within the file system's stamp step after the
  // last change, would not show in the stamps, so such a state is not given.
  std::optional<DirState> SettledState() const;

 private:
  std::string host_;
  DIR* d_ = nullptr;
  std::uint16_t open_code_ = 0;
  int open_errno_ = 0;
  std::uint16_t code_ = 0;
  struct timespec began_ {};
  bool split_tried_ = false;
  std::unique_ptr<SplitReading> split_;
};

}  // namespace pickfile
