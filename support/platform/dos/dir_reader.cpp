#include "internal/dir_reader.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <pickfile/platform/dos/dos_fs.h>
#include "internal/dir_cache.h"
#include "internal/dir_stream.h"
#include "internal/idle_ticker.h"

namespace pickfile {

namespace {

// A search teaches the cache the DOS names of this many subdirectories at
// most, so entering one does not list the directory again.
constexpr std::size_t kLearnedSubdirs = 4096;

bool AtRoot(int fd) {
  struct stat here, root;
  return fstat(fd, &here) == 0 && stat("/", &root) == 0 && here.st_dev == root.st_dev &&
         here.st_ino == root.st_ino;
}

// What a search learns for the cache: the host names of subdirectories, kept
// until their DOS names are known.
class SubdirNotes {
 public:
  // Takes the subdirectories of a batch statted, then lets its names go.
  void Take(StatBatch& b) {
    for (std::uint32_t i = 0; i < b.count && notes_.size() < kLearnedSubdirs; ++i) {
      const EntryFacts& f = b.facts[i];
      std::string_view name = b.Name(i);
      if (f.wanted && (f.attr & kAttrDirectory) && !IsDotName(name))
        notes_.emplace_back(b.first + i, name);
    }
    b.DropNames();
  }
  void Learn(const std::string& dir, const DirState& state, const DosNamer& namer) const {
    for (const auto& [index, host] : notes_)
      TheDirCache().Learn(dir, state, host, namer.Name(index).View());
  }

 private:
  std::vector<std::pair<std::uint32_t, std::string>> notes_;
};

}  // namespace

FsOutcome<DirRead> ReadDirectory(const std::string& host,
                                 const DosMask& mask,
                                 std::uint16_t attr_set) {
  DirStream dir(host);
  if (dir.OpenCode() != kDosOk)
    return FsOutcome<DirRead>::Fail(dir.OpenCode());
  struct stat here;
  struct statvfs vfs;
  StatContext ctx;
  ctx.dir_fd = dir.Fd();
  ctx.dir_dev = fstat(ctx.dir_fd, &here) == 0 ? here.st_dev : 0;
  ctx.read_only_fs = fstatvfs(ctx.dir_fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  ctx.who = CurrentCredentials();
  const bool at_root = AtRoot(ctx.dir_fd);
  const bool hidden_refused = !(attr_set & kAttrHidden);
  // Every name matches: stat each batch as soon as it is read.
  const bool stat_as_read = mask.MatchesAll();

  FsOutcome<DirRead> out;
  DirRead& r = out.value;
  SubdirNotes subdirs;
  {
    StatPool pool(ctx, StatThreads());
    auto take_done = [&] {
      for (StatBatch* b : pool.TakeDone())
        subdirs.Take(*b);
    };
    IdleTicker idle(kIdleEveryNames);
    StatBatch* batch = nullptr;
    while (dirent* de = dir.Next()) {
      idle.Tick();
      std::string_view name = de->d_name;
      // The root has no "." and "..", as on DOS.
      if (at_root && IsDotName(name))
        continue;
      if (!batch) {
        r.batches.push_back(std::make_unique<StatBatch>(static_cast<std::uint32_t>(r.size())));
        batch = r.batches.back().get();
      }
      batch->facts[batch->count].wanted = !(hidden_refused && IsHiddenName(name));
      batch->Add(name, de->d_type);
      r.namer.Add(name);
      if (batch->Full()) {
        if (stat_as_read) {
          pool.Submit(batch);
          take_done();
        }
        batch = nullptr;
      }
    }
    if (dir.Code() != kDosOk)
      return FsOutcome<DirRead>::Fail(dir.Code());
    if (batch && stat_as_read)
      pool.Submit(batch);
    r.namer.Finish();
    if (!stat_as_read) {
      for (std::size_t i = 0; i < r.size(); ++i) {
        idle.Tick();
        EntryFacts& f = r.batches[i / StatBatch::kSize]->facts[i % StatBatch::kSize];
        f.wanted = f.wanted && mask.Matches(r.Name(i).View());
      }
      for (const std::unique_ptr<StatBatch>& b : r.batches) {
        if (std::any_of(b->facts, b->facts + b->count,
                        [](const EntryFacts& f) { return f.wanted; }))
          pool.Submit(b.get());
      }
    }
    pool.Drain();
    take_done();
  }
  if (std::optional<DirState> settled = dir.SettledState())
    subdirs.Learn(host, *settled, r.namer);
  return out;
}

}  // namespace pickfile
