#include "internal/split_reading.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <pickfile/platform/idle.h>

namespace pickfile {

namespace {

constexpr long kExt4Magic = 0xEF53;
// Below this a directory is read in a few milliseconds, less than the
// threads and descriptors save: about 40,000 entries of 8.3 names.
constexpr off_t kSplitFrom = 1024 * 1024;
// A range per this much of the directory, from one a reader up to
// kRangesPerReader a reader: a descriptor reads a piece past its range's
// end, which a small range would waste most of its reading on.
constexpr off_t kBytesPerRange = 1024 * 1024;
// Hash positions run from 0 to 2^63 - 1, the end of the directory.
constexpr std::uint64_t kPositions = std::uint64_t{1} << 63;
// A range's pieces grow from the first, which the caller waits for, to the
// largest: each is mapped on its own, and a mapping holds up every thread's
// page faults while it is made, so they are few.
constexpr std::size_t kFirstPiece = 16 * 1024;
constexpr std::size_t kLargestPiece = 512 * 1024;
// What a reader may have read ahead of the caller: beyond it, it waits for
// the caller to take some, so the ranges read ahead stay small beside the
// listing.
constexpr std::size_t kHeldAhead = 8 * 1024 * 1024;
constexpr auto kIdleWait = std::chrono::milliseconds(5);
// At most this many ranges a reader, taken in turn: the caller takes the
// entries range after range, so while it takes one the readers are on later
// ones, and a small first range lets it begin soon.
constexpr unsigned kRangesPerReader = 4;
// How often the reader that gives the caller's used pieces back looks for
// them: woken by the caller, it would cost the caller a system call a piece.
constexpr auto kGiveBackEvery = std::chrono::milliseconds(1);

// The records getdents64 gives, as struct dirent lays them out.
const dirent& RecordAt(const char* records, std::size_t at) {
  return *reinterpret_cast<const dirent*>(records + at);
}

}  // namespace

SplitReading::Piece::Piece(std::size_t capacity) {
  void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p != MAP_FAILED) {
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
  }
}

SplitReading::Piece::~Piece() {
  if (data_)
    munmap(data_, capacity_);
}

SplitReading::Piece& SplitReading::Piece::operator=(Piece&& o) noexcept {
  if (this != &o) {
    if (data_)
      munmap(data_, capacity_);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
  }
  return *this;
}

std::unique_ptr<SplitReading> SplitReading::Begin(int fd, unsigned threads) {
  struct statfs fs;
  struct stat st;
  int flags = 0;
  if (threads < 2 || fstatfs(fd, &fs) != 0 || fs.f_type != kExt4Magic || fstat(fd, &st) != 0 ||
      st.st_size < kSplitFrom || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_INDEX_FL))
    return nullptr;
  const auto ranges = static_cast<unsigned>(std::clamp<off_t>(
      st.st_size / kBytesPerRange, threads, static_cast<off_t>(threads) * kRangesPerReader));
  return Force(fd, ranges, threads);
}

std::unique_ptr<SplitReading> SplitReading::Force(int fd, unsigned ranges, unsigned readers) {
  std::unique_ptr<SplitReading> reading(new SplitReading(ranges < 1 ? 1 : ranges));
  if (!reading->Open(fd))
    return nullptr;
  reading->readers_ =
      reading->crew_.Lend(std::min(readers, ranges), [r = reading.get()] { r->Read(); }) > 0;
  return reading;
}

SplitReading::SplitReading(unsigned ranges) : ranges_(ranges) {
  const std::uint64_t step = kPositions / ranges;
  for (unsigned i = 0; i < ranges; ++i) {
    ranges_[i].begin = step * i;
    ranges_[i].end = i + 1 < ranges ? step * (i + 1) : std::numeric_limits<std::uint64_t>::max();
  }
}

bool SplitReading::Open(int fd) {
  // Descriptors of their own, each with its own position.
  for (Range& r : ranges_) {
    r.fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r.fd < 0 || lseek(r.fd, static_cast<off_t>(r.begin), SEEK_SET) < 0)
      return false;
  }
  return true;
}

SplitReading::~SplitReading() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  changed_.notify_all();
  spent_ready_.notify_all();
  crew_.Wait();
  for (Range& r : ranges_) {
    if (r.fd >= 0)
      close(r.fd);
  }
}

template <typename Ready>
void SplitReading::Await(std::unique_lock<std::mutex>& lock, Ready ready) {
  // A break or a signal is acted on while the readers read.
  while (!ready()) {
    changed_.wait_for(lock, kIdleWait);
    lock.unlock();
    IdleCall();
    lock.lock();
  }
}

void SplitReading::Read() {
  for (;;) {
    Range* r;
    {
      std::unique_lock lock(mu_);
      if (closing_ || next_claim_ == ranges_.size()) {
        // Giving a mapping back stops every thread of the process while its
        // pages are unmapped: done here, it costs the caller nothing.
        if (!closing_ && !giving_back_ && !all_taken_)
          GiveBack(lock);
        return;
      }
      r = &ranges_[next_claim_++];
    }
    // A reader must not throw: no room for what it keeps fails the reading.
    try {
      ReadRange(*r, false);
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mu_);
      r->failed = true;
      r->done = true;
      changed_.notify_all();
    }
  }
}

void SplitReading::GiveBack(std::unique_lock<std::mutex>& lock) {
  giving_back_ = true;
  for (;;) {
    spent_ready_.wait_for(lock, kGiveBackEvery, [&] { return closing_ || all_taken_; });
    if (spent_.empty()) {
      if (closing_ || all_taken_)
        break;
      continue;
    }
    std::vector<Piece> pieces = std::exchange(spent_, {});
    lock.unlock();
    pieces.clear();
    lock.lock();
  }
  giving_back_ = false;
}

void SplitReading::Spent(Piece piece) {
  if (!giving_back_)
    return;  // unmapped here as it goes
  spent_.push_back(std::move(piece));
}

void SplitReading::ReadRange(Range& r, bool caller) {
  std::uint64_t next_pos = r.begin;  // the position of the next record to come
  bool failed = false;
  std::size_t kept = 0;
  std::size_t first_size = 0;  // of the range's first record, 0 until one is read
  std::size_t size = kFirstPiece;
  for (bool more = true; more; size = std::min(size * 2, kLargestPiece)) {
    Piece piece(size);
    // A reader must not throw: no room for a piece fails the reading.
    if (!piece.data()) {
      failed = true;
      break;
    }
    const long got = syscall(SYS_getdents64, r.fd, piece.data(), size);
    // A directory removed while it is read ends there, as the C library
    // takes it.
    if (got < 0 && errno != ENOENT)
      failed = true;
    if (got <= 0)
      break;
    // The records of the range: each record tells the position of the one
    // after it, the first one's own is only known to be at the range's
    // start or after.
    std::size_t keep = 0;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const dirent& d = RecordAt(piece.data(), at);
      if (first_size == 0) {
        first_size = d.d_reclen;
      } else if (next_pos >= r.end) {
        more = false;
        break;
      }
      next_pos = static_cast<std::uint64_t>(d.d_off);
      at += d.d_reclen;
      keep = at;
    }
    piece.resize(keep);
    kept += keep;
    std::unique_lock lock(mu_);
    r.first_size = first_size;
    if (keep > 0) {
      r.held += keep;
      r.pieces.push_back(std::move(piece));
    }
    changed_.notify_all();
    if (caller) {
      lock.unlock();
      IdleCall();
      continue;
    }
    changed_.wait(lock, [&] { return closing_ || r.held < kHeldAhead; });
    if (closing_)
      return;
  }
  std::lock_guard lock(mu_);
  r.failed = failed;
  // One record alone whose successor lies past the range: the record itself
  // may too.
  r.first_alone = !failed && first_size > 0 && kept == first_size && next_pos >= r.end;
  r.done = true;
  changed_.notify_all();
}

void SplitReading::ReadUpTo(std::size_t index) {
  if (readers_)
    return;  // they take every range in turn
  for (;;) {
    Range* r;
    {
      std::lock_guard lock(mu_);
      if (next_claim_ > index)
        return;
      r = &ranges_[next_claim_++];
    }
    ReadRange(*r, true);
  }
}

dirent* SplitReading::Next() {
  for (;;) {
    if (at_ < piece_.size()) {
      auto* d = reinterpret_cast<dirent*>(piece_.data() + at_);
      at_ += d->d_reclen;
      const std::uint64_t at_least = position_;  // where d lies, or after
      position_ = static_cast<std::uint64_t>(d->d_off);
      if (!uncertain_.empty() && ShownBefore(*d, at_least))
        continue;
      return d;
    }
    if (range_ == ranges_.size() || failed_) {
      std::lock_guard lock(mu_);
      if (!all_taken_) {
        all_taken_ = true;
        spent_ready_.notify_all();
      }
      return nullptr;
    }
    // The next piece of this range, once read; a range no reader took is
    // read here.
    ReadUpTo(range_);
    Range& r = ranges_[range_];
    std::unique_lock lock(mu_);
    Await(lock, [&] { return !r.pieces.empty() || r.done; });
    if (!r.pieces.empty()) {
      const bool first_piece = !piece_taken_;
      Spent(std::exchange(piece_, std::move(r.pieces.front())));
      r.pieces.pop_front();
      r.held -= piece_.size();
      if (first_piece)
        position_ = r.begin;
      piece_taken_ = true;
      at_ = 0;
      changed_.notify_all();
      // A first piece of one record: whether the range read more is known
      // once it is done.
      if (first_piece && piece_.size() == r.first_size) {
        Await(lock, [&] { return !r.pieces.empty() || r.done; });
        if (r.done && r.first_alone) {
          const dirent& d = RecordAt(piece_.data(), 0);
          uncertain_.push_back({d.d_name, static_cast<std::uint64_t>(d.d_off), range_});
        }
      }
      continue;
    }
    failed_ = r.failed;
    ++range_;
    piece_taken_ = false;
  }
}

bool SplitReading::ShownBefore(const dirent& d, std::uint64_t at_least) {
  bool shown = false;
  std::erase_if(uncertain_, [&](const Uncertain& u) {
    if (u.range == range_)
      return false;
    // Past the record that followed it, the entry cannot come again.
    if (at_least >= u.before)
      return true;
    shown = shown || u.name == d.d_name;
    return false;
  });
  return shown;
}

}  // namespace pickfile
