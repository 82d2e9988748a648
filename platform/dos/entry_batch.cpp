/*
 * Finds the DOS attributes, size, time stamp and identity tag of directory entries, a batch at a
 * time. Names are gathered into one text buffer, then WorkOnBatch goes over them in up to three
 * steps: preparing DOS names, taking attributes from the names alone, and asking the system about
 * wanted entries. The second step may defer wanted entries, which the third then passes over, so
 * their order matters.
 */
#include "internal/entry_batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

#include <pickfile/platform/dos/dos_fs.h>

namespace pickfile {

namespace {

std::atomic<std::uint64_t> g_status_calls{0};

// Only what the record needs: the kind, the mode and owner for read-only,
// the size and the last-write time; and what marks the file (its inode and
// birth).
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE |
                                STATX_MTIME | STATX_INO | STATX_BTIME;

}  // namespace

// Leaves the inode and the wanted and deferred marks in out alone; when both calls fail, the tag
// keeps its value too.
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
    // The read-only flag describes the directory's own file system, so it must not count for a
    // link's target on another device.
    out.attr = AttrOf(f, hidden, ctx.read_only_fs && f.dev == ctx.dir_dev, ctx.who);
    out.size = S_ISDIR(f.mode) ? 0 : f.size;
    out.stamp = packer.Pack(f.mtime);
    out.tag = IdentityTag(sx);
    return;
  }
  // Gone since it was read: what the directory said of it.
  out.attr = AttrFromName(name, d_type);
  out.size = 0;
  out.stamp = kStampMin;
}

std::uint8_t AttrFromName(std::string_view name, std::uint8_t d_type) {
  std::uint8_t attr = KindAttr(d_type == DT_DIR, d_type == DT_REG);
  if (IsHiddenName(name))
    attr |= kAttrHidden;
  return attr;
}

bool KindKnown(std::uint8_t d_type) {
  // A link's type does not tell whether it leads to a directory, so it counts as unknown.
  return d_type != DT_UNKNOWN && d_type != DT_LNK;
}

void CountStatusCalls(std::uint64_t calls) {
  g_status_calls.fetch_add(calls, std::memory_order_relaxed);
}

std::uint64_t FsStatusCalls() {
  return g_status_calls.load(std::memory_order_relaxed);
}

void EntryBatch::Add(std::string_view name, std::uint8_t d_type) {
  // An offset rather than a pointer, since appending may move the text.
  names->at[count] = static_cast<std::uint32_t>(names->text.size());
  names->types[count] = d_type;
  names->text.append(name);
  names->text.push_back('\0');
  ++count;
}

EntryFacts EntryBatch::Facts(std::uint32_t i) const {
  EntryFacts f;
  f.ino = marks[i].Ino();
  f.attr = marks[i].attr;
  f.wanted = marks[i].wanted;
  f.deferred = marks[i].deferred;
  // Without statuses, size, stamp and tag stay as EntryFacts starts them.
  if (statuses) {
    f.size = statuses[i].size;
    f.stamp = statuses[i].stamp;
    f.tag = statuses[i].tag;
  }
  return f;
}

void EntryBatch::KeepStatuses() {
  if (!statuses)
    statuses = std::make_unique<Status[]>(kSize);
}

// KeepStatuses must have run before, as the status is stored straight into its array.
void EntryBatch::SetFacts(std::uint32_t i, const EntryFacts& f) {
  marks[i].SetIno(f.ino);
  marks[i].attr = f.attr;
  marks[i].wanted = f.wanted;
  marks[i].deferred = f.deferred;
  statuses[i] = {f.size, f.stamp, f.tag};
}

void WorkOnBatch(const StatContext& ctx, BatchScratch& scratch, EntryBatch& b) {
  const char* text = b.names->text.data();
  if (b.prepare_names) {
    for (std::uint32_t i = 0; i < b.count; ++i)
      b.preps[i] = PrepareName(text + b.names->at[i], scratch.cp);
  }
  if (b.attrs_from_names) {
    for (std::uint32_t i = 0; i < b.count; ++i) {
      b.marks[i].attr = AttrFromName(text + b.names->at[i], b.names->types[i]);
      b.marks[i].deferred = b.defer_wanted && b.marks[i].wanted;
    }
  }
  if (b.stat) {
    // Counted here and added once per batch, which spares the shared counter an update for each
    // entry. An entry that needs the second statx still counts once.
    std::uint64_t calls = 0;
    for (std::uint32_t i = 0; i < b.count; ++i) {
      if (b.marks[i].wanted && !b.marks[i].deferred) {
        // Starts from the stored facts, so that writing all of them back keeps the inode and marks
        // StatEntry does not set.
        EntryFacts f = b.Facts(i);
        StatEntry(ctx, scratch.packer, text + b.names->at[i], b.names->types[i], f);
        b.SetFacts(i, f);
        ++calls;
      }
    }
    CountStatusCalls(calls);
  }
}

}  // namespace pickfile
