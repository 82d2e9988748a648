// A run of directory entries read one after another: the piece of work that
// the threads of a search take in turn.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/attributes.h"
#include "internal/dos_namer.h"

namespace pickfile {

// What a search keeps of an entry besides its name.
struct EntryFacts {
  std::int64_t size = 0;
  // Which entry it is: the directory's own word for its inode, and a mark of
  // the file it leads to (0 when its status could not be taken), so that the
  // entry shown can be found again and told from another in its place.
  std::uint64_t ino = 0;
  std::uint32_t stamp = 0;
  std::uint32_t tag = 0;
  std::uint8_t attr = 0;
  bool wanted = true;     // false: refused by its name, never statted
  bool deferred = false;  // wanted, its status read after the search; attr from the name
};

// What every stat of one directory shares. Read only, by every thread.
struct StatContext {
  int dir_fd = -1;
  dev_t dir_dev = 0;
  bool read_only_fs = false;
  Credentials who;
};

// What each thread keeps for itself from batch to batch.
struct BatchScratch {
  StampPacker packer;
  std::string cp;
};

struct EntryBatch {
  static constexpr std::uint32_t kSize = 256;

  explicit EntryBatch(std::uint32_t first_index) : first(first_index) {}
  bool Full() const { return count == kSize; }
  void Add(std::string_view name, std::uint8_t d_type);
  // The names lie one after another, each zero-terminated: the next one's
  // start tells where one ends, with no search for its end.
  std::string_view Name(std::uint32_t i) const {
    const std::size_t end = i + 1 < count ? names->at[i + 1] : names->text.size();
    return {names->text.data() + names->at[i], end - names->at[i] - 1};
  }

  // Set by the main thread before the batch is handed over: what to do.
  bool prepare_names = false;  // fill preps, allocated for count entries
  bool stat = false;           // fill the facts of the wanted entries
  // Deferred: the attributes the names and types tell, and where every name
  // is admitted as it stands, the wanted entries marked deferred.
  bool attrs_from_names = false;
  bool defer_wanted = false;

  struct Names {
    std::string text;  // zero-terminated, one after another
    std::uint32_t at[kSize];
    std::uint8_t types[kSize];
  };
  // What is known of an entry before any status, kept for every entry: one
  // record of 12 bytes, so a read in the answer's order (which is not the
  // directory's) costs one cache miss. The inode word is held in halves to
  // pack it so.
  struct Mark {
    std::uint32_t ino_low = 0;
    std::uint32_t ino_high = 0;
    std::uint8_t attr = 0;
    bool wanted = true;     // as EntryFacts
    bool deferred = false;  // as EntryFacts
    std::uint64_t Ino() const { return std::uint64_t{ino_high} << 32 | ino_low; }
    void SetIno(std::uint64_t ino) {
      ino_low = static_cast<std::uint32_t>(ino);
      ino_high = static_cast<std::uint32_t>(ino >> 32);
    }
  };
  static_assert(sizeof(Mark) == 12);
  // The rest of a status taken during the search.
  struct Status {
    std::int64_t size;
    std::uint32_t stamp;
    std::uint32_t tag;
  };
  // Entry i as a whole; size, stamp and tag 0 where no status was taken.
  EntryFacts Facts(std::uint32_t i) const;
  // Room for the statuses of every entry, made by the main thread before any
  // is taken (memory a worker allocates stays in an arena of its own).
  void KeepStatuses();
  // Entry i statted; the room is made.
  void SetFacts(std::uint32_t i, const EntryFacts& f);

  std::uint32_t first;  // the index of the first entry in the directory
  std::uint32_t count = 0;
  std::unique_ptr<Names> names = std::make_unique<Names>();  // until named and statted
  std::unique_ptr<NamePrep[]> preps;                         // until named
  Mark marks[kSize];
  // Only where entries were statted: a search that reads its statuses later
  // stats almost none, and what the rest would hold is zeros.
  std::unique_ptr<Status[]> statuses;
};

// Does what the batch asks for.
void WorkOnBatch(const StatContext& ctx, BatchScratch& scratch, EntryBatch& b);

// Reads the status of one entry of the directory; an entry gone since it was
// read keeps what the directory said of it (its kind from d_type, size 0,
// the earliest stamp).
void StatEntry(const StatContext& ctx,
               StampPacker& packer,
               const char* name,
               std::uint8_t d_type,
               EntryFacts& out);

// Adds to the count FsStatusCalls answers; callers count a run of calls at
// once, so that threads do not contend for it call by call.
void CountStatusCalls(std::uint64_t calls);

// What the name and the entry type alone say of an entry's attributes: its
// kind (DT_UNKNOWN and links read as system files) and the hidden bit.
std::uint8_t AttrFromName(std::string_view name, std::uint8_t d_type);
// Whether the entry type tells the entry's kind as its status would.
bool KindKnown(std::uint8_t d_type);

}  // namespace pickfile
