// The threads a search stats with: kept for as long as a hold lives, so the
// searches one after another under it share threads started once; without
// one, each search starts and ends its own. The answer is the same either
// way, and the threads end with the last hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/pick_context.h>
#include "dos_listing.h"
#include "process_threads.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

class SearchThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    // Enough batches of names for the search to lend its statting.
    for (int i = 0; i < 1500; ++i) {
      std::snprintf(name, sizeof name, "dir/a file called %04d.txt", i);
      tree.File(name);
    }
    FsSetSearchThreads(1);
    one_thread = SearchAll(tree.Dos("DIR\\*.*"));
    // Two: every piece of the work lends one helper, one after another, so
    // a search needs the same threads each time.
    FsSetSearchThreads(2);
    ASSERT_EQ(SearchAll(tree.Dos("DIR\\*.*")).found.size(), one_thread.found.size());
    before = ThreadsOfThisProcess();  // a sanitizer may have its own by now
  }
  void TearDown() override { FsSetSearchThreads(0); }

  // How many threads one search started, and that its answer is one thread's.
  std::uint64_t Search() {
    const std::uint64_t started = FsWorkerThreadsStarted();
    Listing l = SearchAll(tree.Dos("DIR\\*.*"));
    EXPECT_EQ(l.Names(), one_thread.Names());
    return FsWorkerThreadsStarted() - started;
  }

  TempTree tree;
  Listing one_thread;
  std::size_t before = 0;
};

TEST_F(SearchThreadsTest, UnheldEachSearchStartsAndEndsItsOwn) {
  const std::uint64_t first = Search();
  EXPECT_GT(first, 0u);
  EXPECT_EQ(ThreadsSettledAt(before), before);
  EXPECT_EQ(Search(), first);
}

TEST_F(SearchThreadsTest, SearchesUnderAHoldShareThreadsStartedOnce) {
  {
    FsThreadsHold pick;
    EXPECT_GT(Search(), 0u);
    for (int i = 0; i < 3; ++i) {
      FsThreadsHold nested;
      EXPECT_EQ(Search(), 0u) << i;
    }
    EXPECT_EQ(Search(), 0u);
    EXPECT_GT(ThreadsOfThisProcess(), before) << "the threads went with the nested hold";
  }
  EXPECT_EQ(ThreadsSettledAt(before), before);
}

// A hold is its context's: one taken in another context keeps the threads
// for as long as it lives there, and the two let go each of its own.
TEST_F(SearchThreadsTest, AHoldIsItsContextsOwn) {
  auto outer = std::make_unique<FsThreadsHold>();
  EXPECT_GT(Search(), 0u);
  {
    PickContext pick;
    ContextScope scope(pick);
    FsThreadsHold inner;
    EXPECT_EQ(Search(), 0u);
    outer.reset();
    EXPECT_EQ(Search(), 0u);
  }
  EXPECT_EQ(ThreadsSettledAt(before), before);
}

}  // namespace

}  // namespace pickfile
