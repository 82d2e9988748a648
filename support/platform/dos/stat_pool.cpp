#include "internal/stat_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/idle.h>

namespace pickfile {

namespace {

// More threads than this gain little: the directory is read by one.
constexpr unsigned kMaxStatThreads = 8;
// Work worth more threads: a batch or two are done sooner than threads start.
constexpr std::size_t kBatchesBeforeWorkers = 3;
constexpr auto kIdleWait = std::chrono::milliseconds(5);

// Only what the record needs: the kind, the mode and owner for read-only,
// the size and the last-write time.
constexpr unsigned kStatxMask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME;

void StatEntry(const StatContext& ctx,
               StampPacker& packer,
               const char* name,
               std::uint8_t d_type,
               EntryFacts& out) {
  const bool hidden = IsHiddenName(name);
  struct statx sx;
  // A broken link or a loop reports its own data.
  if (statx(ctx.dir_fd, name, AT_NO_AUTOMOUNT, kStatxMask, &sx) == 0 ||
      statx(ctx.dir_fd, name, AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, kStatxMask, &sx) == 0) {
    const FileFacts f = FactsOf(sx);
    out.attr = AttrOf(f, hidden, ctx.read_only_fs && f.dev == ctx.dir_dev, ctx.who);
    out.size = S_ISDIR(f.mode) ? 0 : f.size;
    out.stamp = packer.Pack(f.mtime);
    return;
  }
  // Gone since it was read, or never to be statted: what the directory said.
  out.attr = KindAttr(d_type == DT_DIR, d_type == DT_REG);
  if (hidden)
    out.attr |= kAttrHidden;
  out.size = 0;
  out.stamp = kStampMin;
}

}  // namespace

void StatBatch::Add(std::string_view name, std::uint8_t d_type) {
  names->at[count] = static_cast<std::uint32_t>(names->text.size());
  names->types[count] = d_type;
  names->text.append(name);
  names->text.push_back('\0');
  ++count;
}

std::string_view StatBatch::Name(std::uint32_t i) const {
  return names->text.data() + names->at[i];
}

void StatBatchEntries(const StatContext& ctx, StampPacker& packer, StatBatch& b) {
  for (std::uint32_t i = 0; i < b.count; ++i) {
    if (b.facts[i].wanted)
      StatEntry(ctx, packer, b.names->text.data() + b.names->at[i], b.names->types[i], b.facts[i]);
  }
}

unsigned StatThreads() {
  cpu_set_t set;
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(static_cast<unsigned>(std::max(cores, 1)), 1u, kMaxStatThreads);
}

StatPool::StatPool(const StatContext& ctx, unsigned threads)
    : ctx_(ctx), wanted_workers_(threads > 1 ? threads - 1 : 0) {}

StatPool::~StatPool() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_)
    t.join();
}

// Workers block every signal, so signals and the break key still reach the
// main thread alone, as they would without workers.
void StatPool::Spawn() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    while (workers_.size() < wanted_workers_)
      workers_.emplace_back(&StatPool::Work, this);
  } catch (const std::system_error&) {
    // Fewer threads than wished for: the main thread stats the rest.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void StatPool::Work() {
  StampPacker packer;
  std::unique_lock lock(mu_);
  for (;;) {
    work_ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (closing_)
      return;
    StatBatch* b = queue_.front();
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    StatBatchEntries(ctx_, packer, *b);
    lock.lock();
    --busy_;
    done_.push_back(b);
    work_done_.notify_one();
  }
}

void StatPool::StatHere(StatBatch* b, std::unique_lock<std::mutex>& lock) {
  ++busy_;
  lock.unlock();
  StatBatchEntries(ctx_, packer_, *b);
  IdleCall();
  lock.lock();
  --busy_;
  done_.push_back(b);
}

void StatPool::Submit(StatBatch* b) {
  std::unique_lock lock(mu_);
  if (wanted_workers_ == 0) {
    StatHere(b, lock);
    return;
  }
  queue_.push_back(b);
  if (++submitted_ == kBatchesBeforeWorkers) {
    lock.unlock();
    Spawn();
    lock.lock();
  }
  work_ready_.notify_one();
}

void StatPool::Drain() {
  std::unique_lock lock(mu_);
  while (!queue_.empty() || busy_ > 0) {
    if (!queue_.empty()) {
      StatBatch* b = queue_.front();
      queue_.pop_front();
      StatHere(b, lock);
      continue;
    }
    if (work_done_.wait_for(lock, kIdleWait, [&] { return queue_.empty() && busy_ == 0; }))
      break;
    lock.unlock();
    IdleCall();
    lock.lock();
  }
}

std::vector<StatBatch*> StatPool::TakeDone() {
  std::lock_guard lock(mu_);
  return std::exchange(done_, {});
}

}  // namespace pickfile
