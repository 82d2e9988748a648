#include "internal/dir_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <pickfile/platform/dos/dos_fs.h>
#include "internal/dir_cache.h"
#include "internal/dir_stream.h"
#include "internal/idle_ticker.h"
#include "internal/stat_pool.h"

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

StatContext ContextOf(int fd) {
  StatContext ctx;
  struct stat here;
  struct statvfs vfs;
  ctx.dir_fd = fd;
  ctx.dir_dev = fstat(fd, &here) == 0 ? here.st_dev : 0;
  ctx.read_only_fs = fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  ctx.who = CurrentCredentials();
  return ctx;
}

// One reading: the main thread reads names into batches and hands them to
// the pool, which works out what each name alone says and stats the entries;
// the main thread then names the batches in order.
class Reading {
 public:
  Reading(DirStream& dir,
          const DosMask& mask,
          std::uint16_t attr_set,
          FsCompletion completion,
          DirRead& out)
      : dir_(dir),
        mask_(mask),
        hidden_refused_(!(attr_set & kAttrHidden)),
        kind_refused_((kAttrSystem | kAttrDirectory) & ~attr_set),
        defer_(completion == FsCompletion::Deferred),
        // Every name matches: each batch is statted as soon as it is read,
        // or deferred, every entry the hidden bit admits is deferred.
        stat_as_read_(mask.MatchesAll() && !defer_),
        defer_as_read_(mask.MatchesAll() && defer_ && !kind_refused_),
        ctx_(ContextOf(dir.Fd())),
        out_(out),
        pool_(ctx_, StatThreads()) {}

  std::uint16_t Run() {
    if (defer_) {
      StatContext later = ctx_;
      later.dir_fd = fcntl(ctx_.dir_fd, F_DUPFD_CLOEXEC, 0);
      if (later.dir_fd < 0)
        return kDosAccessDenied;
      out_.later = std::make_unique<StatusBacklog>(later, StatThreads() - 1);
      // The names wait in the backlog for their statuses anyway: the aliases
      // are worked out from there rather than from a copy of their own.
      out_.namer.ReadHostsFrom(out_.later->FirstName(), out_.later->Names());
    }
    if (std::uint16_t code = ReadAll(); code != kDosOk)
      return code;
    pool_.Drain();
    NameDone();
    out_.namer.Finish();
    if (defer_)
      out_.later->NamesDone();
    if (!stat_as_read_ && !defer_as_read_)
      StatMatches();
    for (const std::unique_ptr<EntryBatch>& b : out_.batches)
      b->names.reset();
    return kDosOk;
  }

  void Learn(const std::string& dir, const DirState& state) const {
    for (const auto& [index, host] : subdirs_)
      TheDirCache().Learn(dir, state, host, out_.Name(index).View());
  }

 private:
  std::uint16_t ReadAll() {
    const bool at_root = AtRoot(ctx_.dir_fd);
    IdleTicker idle(kIdleEveryNames);
    EntryBatch* batch = nullptr;
    while (dirent* de = dir_.Next()) {
      idle.Tick();
      std::string_view name = de->d_name;
      // The root has no "." and "..", as on DOS.
      if (at_root && IsDotName(name))
        continue;
      if (!batch) {
        out_.batches.push_back(std::make_unique<EntryBatch>(
            static_cast<std::uint32_t>(out_.batches.size() * EntryBatch::kSize)));
        batch = out_.batches.back().get();
      }
      batch->marks[batch->count].wanted = !(hidden_refused_ && IsHiddenName(name));
      batch->marks[batch->count].SetIno(de->d_ino);
      batch->Add(name, de->d_type);
      if (batch->Full()) {
        Hand(batch);
        batch = nullptr;
        NameDone();
      }
    }
    if (dir_.Code() != kDosOk)
      return dir_.Code();
    if (batch)
      Hand(batch);
    dir_.TellNamesRead();
    return kDosOk;
  }

  void Hand(EntryBatch* b) {
    b->prepare_names = true;
    // Allocated here rather than by the worker: memory a worker allocates
    // comes from an arena of its own, and each arena keeps what is given back
    // to it, which would raise the peak by every thread's share.
    // Reused from batch to batch: made afresh for each, the blocks given
    // back between the names that stay would leave the heap in holes.
    if (spare_preps_.empty()) {
      b->preps = std::make_unique_for_overwrite<NamePrep[]>(EntryBatch::kSize);
    } else {
      b->preps = std::move(spare_preps_.back());
      spare_preps_.pop_back();
    }
    b->stat = stat_as_read_;
    b->attrs_from_names = defer_;
    b->defer_wanted = defer_as_read_;
    if (b->stat)
      b->KeepStatuses();
    pool_.Submit(b);
  }

  // Names the batches that are done, in the directory's order.
  void NameDone() {
    for (EntryBatch* b : pool_.TakeDone())
      done_.push_back(b->first / EntryBatch::kSize);
    std::sort(done_.begin(), done_.end());
    std::size_t taken = 0;
    while (taken < done_.size() && done_[taken] == named_) {
      EntryBatch& b = *out_.batches[named_];
      if (defer_) {
        // The names go to the backlog, which reads their statuses later.
        for (std::uint32_t i = 0; i < b.count; ++i) {
          const DosNamer::KeptHost kept = out_.later->Add(b.Name(i), b.names->types[i]);
          out_.namer.Add(b.Name(i), b.preps[i], &kept);
        }
      } else {
        for (std::uint32_t i = 0; i < b.count; ++i)
          out_.namer.Add(b.Name(i), b.preps[i]);
      }
      spare_preps_.push_back(std::move(b.preps));
      if (b.stat || defer_)
        TakeSubdirs(b);
      ++named_;
      ++taken;
    }
    done_.erase(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(taken));
  }

  // Stats the entries whose names the mask lets through, now that every
  // name is known; deferred, only those the attribute set needs the kind
  // of, here and now, the rest are the backlog's.
  void StatMatches() {
    IdleTicker idle(kIdleEveryNames);
    for (const std::unique_ptr<EntryBatch>& b : out_.batches) {
      bool any = false;
      for (std::uint32_t i = 0; i < b->count; ++i) {
        idle.Tick();
        EntryBatch::Mark& m = b->marks[i];
        m.wanted = m.wanted && mask_.Matches(out_.Name(b->first + i).View());
        if (m.wanted && defer_)
          KnowKind(*b, i);
        any = any || m.wanted;
      }
      if (defer_)
        continue;
      b->prepare_names = false;
      b->stat = true;
      if (any) {
        b->KeepStatuses();
        pool_.Submit(b.get());
      }
    }
    pool_.Drain();
    for (EntryBatch* b : pool_.TakeDone())
      TakeSubdirs(*b);
  }

  // What the attribute set needs of an entry whose status is read later:
  // its kind, which the entry type tells (the attributes the name and type
  // tell were set as it was read) or, where it does not and the set refuses
  // a kind, a status read now.
  void KnowKind(EntryBatch& b, std::uint32_t i) {
    StatusBacklog& later = *out_.later;
    EntryBatch::Mark& m = b.marks[i];
    m.deferred = !kind_refused_ || KindKnown(later.Type(b.first + i));
    if (m.deferred)
      return;
    EntryFacts f = later.ReadForSearch(b.first + i);
    f.ino = m.Ino();
    f.wanted = true;
    f.deferred = false;
    b.KeepStatuses();
    b.SetFacts(i, f);
  }

  // Keeps the host names of subdirectories until their DOS names are known,
  // then lets the batch's names go.
  void TakeSubdirs(EntryBatch& b) {
    for (std::uint32_t i = 0; i < b.count && subdirs_.size() < kLearnedSubdirs; ++i) {
      const EntryBatch::Mark& m = b.marks[i];
      std::string_view name = b.Name(i);
      // Deferred, before the mask is applied: the entry type tells a
      // directory (a link to one is left to be listed when entered).
      const bool dir = defer_ ? b.names->types[i] == DT_DIR : (m.attr & kAttrDirectory) != 0;
      if (m.wanted && dir && !IsDotName(name))
        subdirs_.emplace_back(b.first + i, name);
    }
    b.names.reset();
  }

  DirStream& dir_;
  const DosMask& mask_;
  const bool hidden_refused_;
  const std::uint8_t kind_refused_;  // the kinds the attribute set keeps out
  const bool defer_;
  const bool stat_as_read_;
  const bool defer_as_read_;
  const StatContext ctx_;
  DirRead& out_;
  std::vector<std::size_t> done_;  // batches done, not yet named
  std::size_t named_ = 0;          // batches named
  std::vector<std::unique_ptr<NamePrep[]>> spare_preps_;
  std::vector<std::pair<std::uint32_t, std::string>> subdirs_;
  StatPool pool_;  // last: its threads end before anything they use
};

}  // namespace

FsOutcome<DirRead> ReadDirectory(const std::string& host,
                                 const DosMask& mask,
                                 std::uint16_t attr_set,
                                 FsCompletion completion) {
  DirStream dir(host);
  if (dir.OpenCode() != kDosOk)
    return FsOutcome<DirRead>::Fail(dir.OpenCode());
  FsOutcome<DirRead> out;
  Reading reading(dir, mask, attr_set, completion, out.value);
  if (std::uint16_t code = reading.Run(); code != kDosOk)
    return FsOutcome<DirRead>::Fail(code);
  if (std::optional<DirState> settled = dir.SettledState())
    reading.Learn(host, *settled);
  return out;
}

}  // namespace pickfile
