// A break, a signal or a terminal gone unwinds the pick from wherever it is
// read, even from the idle calls of a large directory's load: the list, the
// search it was loading and the search's threads all go with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/heap.h>
#include <pickfile/platform/idle.h>
#include "pick_fixture.h"
#include "process_threads.h"

namespace pickfile {

namespace {

int g_calls = 0;
int g_throw_at = 0;

class PickUnwindTest : public PickTest {
 protected:
  void SetUp() override {
    PickTest::SetUp();
    MakeRoot("PKUNWIND");
    char name[64];
    for (int i = 0; i < 20000; ++i) {
      std::snprintf(name, sizeof name, "entry number %05d.data", i);
      File(name);
    }
    EnterRoot();
  }
  // Picks: Enter takes the all-files spec, and the load begins.
  std::optional<InputEnded> PickThroughTheLoad() {
    term.input.clear();
    term.PushKey(kKeyEnter);
    term.PushKey(kKeyEsc);
    return InputEndOf([] {
      Text mask = "*.*", file;
      PickFile(mask, file);
    });
  }
};

TEST_F(PickUnwindTest, AnEndReadAtAnyIdleCallOfTheLoadTakesTheListAndTheSearchAlong) {
  // One thread: the calls come in the same order every time.
  FsSetSearchThreads(1);
  ASSERT_FALSE(PickThroughTheLoad());  // a sanitizer starts its own thread by now
  const std::size_t threads_before = ThreadsOfThisProcess();
  SetIdleHandler([] {
    if (++g_calls == g_throw_at)
      throw InputEnded{EndCause::Break};
  });
  // Every call the load makes, the first to the last: until a load no
  // longer reaches the one.
  int unwound = 0;
  for (int at = 1;; ++at) {
    g_calls = 0;
    g_throw_at = at;
    std::optional<InputEnded> end = PickThroughTheLoad();
    EXPECT_EQ(HeapInUse(), 0u) << "at call " << at;
    EXPECT_EQ(FsKeptSearches(), 0u) << "at call " << at;
    EXPECT_EQ(ThreadsSettledAt(threads_before), threads_before) << "at call " << at;
    if (!end)
      break;
    ++unwound;
  }
  EXPECT_GT(unwound, 3);
  SetIdleHandler(nullptr);
  FsSetSearchThreads(0);
}

}  // namespace

}  // namespace pickfile
