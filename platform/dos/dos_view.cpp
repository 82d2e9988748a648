#include "internal/dos_view.h"

#include <cassert>

#include <pickfile/platform/dos/dos_fs.h>

#include "internal/worker_pool.h"

namespace pickfile {

DosViewPart& TheDosView() {
  // A worker that reached it could make the part, or race the main thread.
  assert(!WorkerPool::OnWorker());
  return CurrentContext().Part<DosViewPart>();
}

FsThreadsHold::FsThreadsHold() : context_(&CurrentContext()) {
  DosViewPart& view = TheDosView();
  if (view.pick_holds++ == 0)
    view.pick_threads = std::make_unique<WorkerPool::Lease>();
}

FsThreadsHold::~FsThreadsHold() {
  DosViewPart& view = context_->Part<DosViewPart>();
  if (--view.pick_holds == 0)
    view.pick_threads.reset();
}

std::uint64_t FsWorkerThreadsStarted() {
  return WorkerPool::Started();
}

}  // namespace pickfile
