// What the DOS view keeps between calls, in the context in force: a fresh
// context starts with nothing learnt, nothing held and no search open.
#pragma once

#include <memory>

#include <pickfile/platform/pick_context.h>
#include "internal/attributes.h"
#include "internal/dir_cache.h"
#include "internal/held_names.h"
#include "internal/worker_pool.h"

namespace pickfile {

// The searches begun and not yet ended (dir_search.cpp).
class OpenSearches;

struct DosViewPart final : ContextPart {
  static constexpr ContextSlot kSlot = ContextSlot::DosView;

  // The worker pool's threads, kept while a pick runs (FsThreadsHold):
  // first, so that it goes after every search that works on them.
  std::unique_ptr<WorkerPool::Lease> pick_threads;
  unsigned pick_holds = 0;

  DirCache learnt;          // DOS names learnt of host directories
  HeldNames held;           // what the names the view handed out mean
  Credentials credentials;  // who looks, read again when the user changes
  // Made by the first search; shared only so that the part need not know
  // the searches' own type.
  std::shared_ptr<OpenSearches> searches;
};

// The view's part in the context in force. Main thread only: the workers
// that stat for a search are handed what they need (StatContext) before
// they start, and never reach the context.
DosViewPart& TheDosView();

}  // namespace pickfile
