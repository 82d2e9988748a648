// A directory read for a search: the DOS name of every entry, and the status
// of those that the search does not refuse by name alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/dos_mask.h"
#include "internal/dos_namer.h"
#include "internal/entry_batch.h"
#include "internal/fs_outcome.h"
#include "internal/status_backlog.h"

namespace pickfile {

struct DirRead {
  DosNamer namer;
  std::vector<std::unique_ptr<EntryBatch>> batches;

  std::size_t size() const { return namer.size(); }
  const DosName& Name(std::size_t i) const { return namer.Name(i); }
  EntryFacts Facts(std::size_t i) const {
    return batches[i / EntryBatch::kSize]->Facts(i % EntryBatch::kSize);
  }
  const EntryBatch::Mark& Mark(std::size_t i) const {
    return batches[i / EntryBatch::kSize]->marks[i % EntryBatch::kSize];
  }
  // Deferred: every entry's name and type, in the directory's order, and
  // where the statuses left for later are read, on a descriptor of its own
  // for the directory.
  std::unique_ptr<StatusBacklog> later;
};

// Reads the whole directory at host. With a mask that does not match every
// name, names it cannot match are never statted; neither are hidden names
// when the attribute set refuses them. Deferred, the only entries statted
// are those whose kind the attribute set needs and the entry type does not
// tell; the others are marked `deferred`. 3 when the directory is missing or
// went away while it was read, 5 when it cannot be read.
FsOutcome<DirRead> ReadDirectory(const std::string& host,
                                 const DosMask& mask,
                                 std::uint16_t attr_set,
                                 FsCompletion completion);

}  // namespace pickfile
