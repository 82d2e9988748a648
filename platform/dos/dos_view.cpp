#include "internal/dos_view.h"

#include <cassert>

#include "internal/worker_pool.h"

namespace pickfile {

DosViewPart& TheDosView() {
  // A worker that reached it could make the part, or race the main thread.
  assert(!WorkerPool::OnWorker());
  return CurrentContext().Part<DosViewPart>();
}

}  // namespace pickfile
