// A pick keeps the search threads from its start to its end: the directories
// it loads one after another share threads started once, and none is left
// once it is over.
#include <gtest/gtest.h>

#include <cstdio>

#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/dos/dos_fs.h>
#include "pick_fixture.h"
#include "process_threads.h"

namespace pickfile {

namespace {

class PickThreadsTest : public PickTest {
 protected:
  void SetUp() override {
    PickTest::SetUp();
    MakeRoot("PKTHREAD");
    // 0SUB comes first in the list, after "." and "..".
    Dir("0SUB");
    char name[64];
    for (const char* dir : {"", "0SUB/"}) {
      for (int i = 0; i < 1500; ++i) {
        std::snprintf(name, sizeof name, "%sa file called %04d.txt", dir, i);
        File(name);
      }
    }
    EnterRoot();
    // Two: each piece of a load lends one helper, so one load needs the same
    // threads every time.
    FsSetSearchThreads(2);
  }
  void TearDown() override {
    FsSetSearchThreads(0);
    PickTest::TearDown();
  }
  // The threads a pick started.
  std::uint64_t Pick() {
    const std::uint64_t started = FsWorkerThreadsStarted();
    Text mask = "*.*", file;
    PickFile(mask, file);
    return FsWorkerThreadsStarted() - started;
  }
};

TEST_F(PickThreadsTest, TheLoadsOfOnePickShareThreadsStartedOnce) {
  term.PushKey(kKeyEnter);  // lists the root
  term.PushKey(kKeyEsc);
  const std::uint64_t one_load = Pick();
  EXPECT_GT(one_load, 0u);
  const std::size_t after = ThreadsSettledAt(ThreadsOfThisProcess());

  term.PushKey(kKeyEnter);  // lists the root
  term.PushKey(kKeyDown);
  term.PushKey(kKeyDown);
  term.PushKey(kKeyEnter);  // enters 0SUB and lists it
  term.PushKey(kKeyDown);
  term.PushKey(kKeyEnter);  // ".." lists the root again
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), one_load);
  EXPECT_EQ(Cwd(), root_);
  EXPECT_EQ(ThreadsSettledAt(after), after) << "threads outlived the pick";
}

}  // namespace

}  // namespace pickfile
