// Threads that help the main thread with a search's work.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace pickfile {

// Starts a thread that blocks every signal, so that signals and the break key
// still reach the main thread alone, as they would without it. Throws
// std::system_error as std::thread does.
std::thread StartWorker(std::function<void()> work);

// Runs work(i) for every i below count, on up to `helpers` of the pool's
// threads and on the calling thread, which calls between() after each of its
// own; in no particular order. Fewer helpers than asked for when the pool has
// none to spare: the calling thread then does more. An exception from work or between on
// the calling thread is passed on once the workers have ended.
void ShareOut(std::size_t count,
              unsigned helpers,
              const std::function<void(std::size_t)>& work,
              const std::function<void()>& between);

}  // namespace pickfile
