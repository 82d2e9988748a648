// A large hashed directory on ext4 read by several descriptors at once.
// There a directory's offsets are positions in the order of its names'
// hashes, and a descriptor set to a position reads the entries from there on
// in the order one descriptor reading from the start gives them. So each of a
// few descriptors reads its own range of positions, beside the others, and
// the entries are handed out range after range: the same entries in the same
// order as the plain reading, read in a fraction of its time.
#pragma once

#include <dirent.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/worker_pool.h"

namespace pickfile {

class SplitReading {
 public:
  // The reading of the directory open at fd (which is left as it is) by as
  // many threads as given, where it pays: an ext4 directory with a hash
  // index, large enough; nullptr where the plain reading is the one to use.
  static std::unique_ptr<SplitReading> Begin(int fd, unsigned threads);
  // The reading in `ranges` ranges by up to `readers` threads, wherever the
  // directory is (a directory whose offsets are not hash positions then
  // comes whole from the first); nullptr when a descriptor cannot be had.
  static std::unique_ptr<SplitReading> Force(int fd, unsigned ranges, unsigned readers);
  // Readers finish the piece in hand and end.
  ~SplitReading();
  SplitReading(const SplitReading&) = delete;
  SplitReading& operator=(const SplitReading&) = delete;

  // The next entry, valid until the next call; nullptr at the end, or on a
  // failure to read, which Failed then tells.
  dirent* Next();
  bool Failed() const { return failed_; }

 private:
  // Records as the kernel gives them, in memory mapped for them alone: given
  // back to the system once the caller has taken them, where a reader's
  // heap arena would keep it.
  class Piece {
   public:
    Piece() = default;
    explicit Piece(std::size_t capacity);  // no data() when there is no room
    ~Piece();
    Piece(Piece&& o) noexcept { *this = std::move(o); }
    Piece& operator=(Piece&& o) noexcept;
    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    void resize(std::size_t n) { size_ = n; }  // at most the capacity

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  // What one descriptor has read of its range and the caller not yet taken.
  struct Range {
    int fd = -1;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;  // the first position past it
    std::deque<Piece> pieces;
    std::size_t held = 0;  // bytes in pieces
    bool done = false;
    bool failed = false;
    // Only its first record, whose own position the reading never sees:
    // it may lie past the range, where a later range reads it again.
    bool first_alone = false;
    std::size_t first_size = 0;  // of the first record read, once read
  };

  explicit SplitReading(unsigned ranges);
  bool Open(int fd);
  void Read();  // a reader: ranges in turn until none is left
  // A reader with no range left: gives back the pieces the caller has used
  // until it has taken the last, so the caller spends no time on it.
  void GiveBack(std::unique_lock<std::mutex>& lock);
  // The caller's piece used up: to the reader that gives pieces back, or
  // given back here where none does.
  void Spent(Piece piece);
  // caller: read on the caller's thread, which makes the idle call between
  // pieces and never waits for itself to take them.
  void ReadRange(Range& r, bool caller);
  // Waits until ready(), making the idle call every few milliseconds.
  template <typename Ready>
  void Await(std::unique_lock<std::mutex>& lock, Ready ready);
  // Where the pool had no thread to spare: claims and reads on this thread
  // every range up to index.
  void ReadUpTo(std::size_t index);
  // A range's lone first record is handed out where it was read; a later
  // range that reads the same name again (it lay past its range, or the
  // next range's first record was made meanwhile) does not hand it out a
  // second time. A name is one entry, and its hash fixes its position.
  struct Uncertain {
    std::string name;
    std::uint64_t before;  // the position of the record that followed it
    std::size_t range;
  };
  // Whether d, at position at_least or after, is an uncertain entry handed
  // out already; forgets those that can no longer come.
  bool ShownBefore(const dirent& d, std::uint64_t at_least);

  std::vector<Range> ranges_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::size_t next_claim_ = 0;  // the first range no reader has taken
  bool readers_ = false;        // the pool lent any
  bool closing_ = false;
  std::condition_variable spent_ready_;
  std::vector<Piece> spent_;  // taken by the caller, not yet given back
  bool giving_back_ = false;  // a reader gives them back
  bool all_taken_ = false;    // the caller has taken the last piece

  // The caller's place.
  std::size_t range_ = 0;
  Piece piece_;
  std::size_t at_ = 0;
  bool piece_taken_ = false;    // of the range at range_
  std::uint64_t position_ = 0;  // the next record's position, or before it
  std::vector<Uncertain> uncertain_;
  bool failed_ = false;
  WorkerPool::Crew crew_;  // last: its bodies end before anything they use
};

}  // namespace pickfile
