// The floors the listing is measured against: what any lister must do to
// list a directory, read every name and stat every entry. Standard C++ and
// POSIX only, so that the end-to-end tools, built on their own, share them
// with the in-process benchmark.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

// One thread: readdir and fstatat of every entry, nothing kept. The count of
// entries stat'ed; 0 when the directory cannot be read.
inline std::size_t ReadAndStat(const char* dir) {
  DIR* d = opendir(dir);
  if (!d)
    return 0;
  std::size_t count = 0;
  struct stat st;
  while (dirent* de = readdir(d)) {
    if (fstatat(dirfd(d), de->d_name, &st, 0) == 0)
      ++count;
  }
  closedir(d);
  return count;
}

// The names-only floor, the limit of a list that draws before it stats:
// getdents64 straight into a buffer, every name kept, the names sorted, no
// status read. The count of names; 0 when the directory cannot be read.
inline std::size_t ReadAndSortNames(const char* dir) {
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  // The records as the kernel gives them, in one growing buffer, then a
  // view of each name.
  std::vector<char> records;
  constexpr std::size_t kChunk = 1 << 16;
  for (;;) {
    const std::size_t at = records.size();
    records.resize(at + kChunk);
    const long got = syscall(SYS_getdents64, fd, records.data() + at, kChunk);
    if (got <= 0) {
      records.resize(at);
      break;
    }
    records.resize(at + static_cast<std::size_t>(got));
  }
  close(fd);
  struct Record {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
  };
  std::vector<std::string_view> names;
  for (std::size_t at = 0; at < records.size();) {
    const auto* r = reinterpret_cast<const Record*>(records.data() + at);
    names.emplace_back(r->name);
    at += r->reclen;
  }
  std::sort(names.begin(), names.end());
  return names.size();
}

// How the parallel floor shares the work.
struct ParallelShape {
  std::size_t block_entries;  // names read in a row before the workers get them
  bool reader_stats_too;      // once the directory is read, the reader stats as well
};

// The parallel floor: this thread reads the names in blocks while `workers`
// threads stat the blocks already read, so the stats of the first blocks
// overlap the reading of the later ones. Names and stats are kept, as a
// lister must.
inline std::size_t ReadAndStatParallel(const char* dir, unsigned workers, ParallelShape shape) {
  // What a lister keeps of an entry besides its name.
  struct Kept {
    off_t size;
    time_t mtime;
    mode_t mode;
    bool ok;
  };
  struct Block {
    std::string names;  // zero-separated
    std::vector<std::uint32_t> starts;
    std::vector<Kept> kept;
  };
  DIR* d = opendir(dir);
  if (!d)
    return 0;
  const int dfd = dirfd(d);
  std::vector<std::unique_ptr<Block>> blocks;
  blocks.reserve(4096);
  std::mutex mu;
  std::condition_variable cv;
  std::size_t published = 0;
  bool read_all = false;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> count{0};

  auto stat_blocks = [&] {
    std::size_t local = 0;
    struct stat st;
    for (;;) {
      std::size_t at = next.fetch_add(1);
      Block* block;
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return published > at || read_all; });
        if (at >= published)
          break;
        block = blocks[at].get();
      }
      block->kept.resize(block->starts.size());
      for (std::size_t i = 0; i < block->starts.size(); ++i) {
        Kept& k = block->kept[i];
        k.ok = fstatat(dfd, block->names.data() + block->starts[i], &st, 0) == 0;
        k.size = st.st_size;
        k.mtime = st.st_mtime;
        k.mode = st.st_mode;
        local += k.ok;
      }
    }
    count += local;
  };
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < workers; ++i)
    pool.emplace_back(stat_blocks);

  auto publish = [&](std::unique_ptr<Block> block) {
    std::lock_guard lock(mu);
    blocks.push_back(std::move(block));
    published = blocks.size();
    cv.notify_one();
  };
  auto block = std::make_unique<Block>();
  while (dirent* de = readdir(d)) {
    block->starts.push_back(static_cast<std::uint32_t>(block->names.size()));
    block->names.append(de->d_name, std::strlen(de->d_name) + 1);
    if (block->starts.size() == shape.block_entries) {
      publish(std::move(block));
      block = std::make_unique<Block>();
    }
  }
  if (!block->starts.empty())
    publish(std::move(block));
  {
    std::lock_guard lock(mu);
    read_all = true;
  }
  cv.notify_all();
  if (shape.reader_stats_too || workers == 0)
    stat_blocks();
  for (std::thread& t : pool)
    t.join();
  closedir(d);
  return count;
}

}  // namespace bench
