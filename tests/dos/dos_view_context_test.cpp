// What the DOS view keeps between calls belongs to the context in force: a
// fresh context has learnt nothing, holds no names and has no search open,
// and leaves the one it interrupts as it found it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/pick_context.h>
#include "dos_listing.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

// A name a search handed out keeps meaning its entry in the context that
// searched; another context names the directory afresh. A search open in one
// context is none of another's.
TEST(DosViewContext, SearchesAndHeldNamesAreTheContextsOwn) {
  TempTree t;
  t.File("dir/longname_b.txt");
  ASSERT_NE(SearchAll(t.Dos("DIR\\*.*")).Find("LONGNA~1.TXT"), nullptr);
  std::uint32_t open = 0;
  FsFound f;
  ASSERT_EQ(FsFindFirst(t.Dos("DIR\\*.*").c_str(), 0x3F, &open, &f), kDosOk);
  const std::size_t kept = FsKeptSearches();
  t.File("dir/longname_a.txt");  // takes LONGNA~1 for a fresh look

  {
    PickContext fresh;
    ContextScope scope(fresh);
    EXPECT_EQ(FsKeptSearches(), 0u);
    EXPECT_EQ(FsFindNext(open, &f), kDosNoMoreFiles);
    EXPECT_EQ(FsResolve(t.Dos("DIR\\LONGNA~1.TXT")).host, t.Host("dir/longname_a.txt"));
    std::uint32_t own = 0;
    ASSERT_EQ(FsFindFirst(t.Dos("DIR\\*.*").c_str(), 0x3F, &own, &f), kDosOk);
    EXPECT_EQ(FsKeptSearches(), 1u);
  }

  EXPECT_EQ(FsKeptSearches(), kept);
  EXPECT_EQ(FsResolve(t.Dos("DIR\\LONGNA~1.TXT")).host, t.Host("dir/longname_b.txt"));
  ASSERT_EQ(FsFindNext(open, &f), kDosOk);
  EXPECT_STREQ(f.name, "..");
  FsFindEnd(open);
}

// The names learnt of a directory on the way serve the context that learnt
// them: a fresh one lists the directory again, once.
TEST(DosViewContext, LearntNamesAreTheContextsOwn) {
  TempTree t;
  t.Dir("Long Directory Name/inner");
  LetStampsSettle();
  std::map<std::string, int> listings;
  FsSetListingHook([&](const std::string& dir, FsListingStep step) {
    if (step == FsListingStep::Opened)
      ++listings[dir];
  });
  const std::string path = t.Dos("LONGDI~1\\INNER");
  const std::string host = t.Host("Long Directory Name/inner");
  EXPECT_EQ(FsResolve(path).host, host);
  EXPECT_EQ(FsResolve(path).host, host);
  EXPECT_EQ(listings[t.Root()], 1);
  {
    PickContext fresh;
    ContextScope scope(fresh);
    EXPECT_EQ(FsResolve(path).host, host);
    EXPECT_EQ(FsResolve(path).host, host);
    EXPECT_EQ(listings[t.Root()], 2);
  }
  EXPECT_EQ(FsResolve(path).host, host);
  EXPECT_EQ(listings[t.Root()], 2);
  FsSetListingHook(nullptr);
}

// A context that goes with a search still reading statuses behind its list
// waits for the workers that read them: nothing they use goes first.
TEST(DosViewContext, AContextGoesWithTheSearchesItLeftOpen) {
  TempTree t;
  char name[64];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "dir/file %04d.txt", i);
    t.File(name);
  }
  FsSetSearchThreads(4);
  for (int round = 0; round < 3; ++round) {
    PickContext fresh;
    ContextScope scope(fresh);
    std::uint32_t h = 0;
    FsFound f;
    ASSERT_EQ(FsFindFirst(t.Dos("DIR\\*.*").c_str(), 0x3F, &h, &f, FsCompletion::Deferred), kDosOk);
    ASSERT_EQ(FsFindNext(h, &f), kDosOk);
  }
  FsSetSearchThreads(0);
}

}  // namespace

}  // namespace pickfile
