// Directory search with its threads: the answer is one thread's answer,
// entries that come and go while a directory is read, masks applied before
// the status is got, a read that fails, and the idle call while it works.
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pickfile/platform/idle.h>
#include <pickfile/platform/input_end.h>
#include "dos_fs_fixture.h"
#include "dos_listing.h"
#include "process_threads.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

// Puts the automatic thread count, the listing hook and the idle handler back.
class SearchTest : public DosFsTest {
 protected:
  void TearDown() override {
    FsSetSearchThreads(0);
    FsSetListingHook(nullptr);
    SetIdleHandler(nullptr);
  }
};

// Every kind of entry, in numbers that make several batches: 8.3 names in
// both cases with twins, long names in several alias groups, hidden names,
// directories, links good and broken, a FIFO, sizes, stamps and modes; in
// the directory "mixed", so that its ".." is the tree, which no other test
// changes while this one lists.
void MakeMixed(TempTree& tree) {
  char name[64];
  for (int i = 0; i < 600; ++i) {
    std::snprintf(name, sizeof name, "mixed/F%05d.DAT", i);
    tree.File(name, i % 7);
    tree.Stamp(name, 946684800 + i * 3607);
    std::snprintf(name, sizeof name, "mixed/long file name %04d.text", i);
    tree.File(name, i);
    std::snprintf(name, sizeof name, "mixed/file0%d%03d.c", i % 9, i);
    tree.File(name, 1, i % 3 ? 0644 : 0444);
  }
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "mixed/Sub Dir %03d", i);
    tree.Dir(name);
    std::snprintf(name, sizeof name, "mixed/.hidden%03d", i);
    tree.File(name, 5);
    std::snprintf(name, sizeof name, "mixed/link%03d", i);
    tree.Link(name, i % 2 ? "F00001.DAT" : "nowhere");
    std::snprintf(name, sizeof name, "mixed/readme%02d.txt", i);
    tree.File(name);
    std::snprintf(name, sizeof name, "mixed/README%02d.TXT", i);  // twins of the above
    tree.File(name);
  }
  ASSERT_EQ(mkfifo(tree.Host("mixed/fifo").c_str(), 0644), 0);
}

TEST_F(SearchTest, TheAnswerIsOneThreadsWhateverTheThreads) {
  MakeMixed(tree);
  struct Query {
    const char* mask;
    std::uint16_t attr_set;
  };
  const Query queries[] = {{"*.*", 0x3F}, {"*.C", 0x3F}, {"*.*", 0x00}, {"??????~?.*", 0x16}};
  for (const Query& q : queries) {
    SCOPED_TRACE(std::string(q.mask) + " " + std::to_string(q.attr_set));
    FsSetSearchThreads(1);
    const Listing one = SearchAll(tree.Dos(std::string("mixed\\") + q.mask), q.attr_set);
    ASSERT_EQ(one.first, kDosOk);
    ASSERT_GT(one.found.size(), 100u);
    for (unsigned threads : {2u, 8u}) {
      FsSetSearchThreads(threads);
      std::size_t threads_seen = 0;
      FsSetListingHook([&](const std::string&, FsListingStep step) {
        if (step == FsListingStep::NamesRead)
          threads_seen = ThreadsOfThisProcess();
      });
      const Listing many = SearchAll(tree.Dos(std::string("mixed\\") + q.mask), q.attr_set);
      FsSetListingHook(nullptr);
      ASSERT_EQ(many.found.size(), one.found.size()) << threads;
      for (std::size_t i = 0; i < one.found.size(); ++i)
        EXPECT_TRUE(many.found[i] == one.found[i])
            << threads << " threads, entry " << i << ": " << many.found[i].name << " against "
            << one.found[i].name;
      // The threads really were there when the names had been read (a mask
      // that is not all-files has them naming as well).
      EXPECT_GT(threads_seen, 1u) << threads;
    }
  }
}

// A deferred search lets the statuses go once they are taken, a thousand
// places at a time: each record completes to what an eager search says,
// completed twice in a row or again after its statuses went (then read
// anew, by one status call).
TEST_F(SearchTest, ADeferredRecordCompletesAsTheEagerOneWhenAskedAgain) {
  MakeMixed(tree);
  FsSetSearchThreads(1);  // no workers: every status is read when asked for
  const Listing eager = SearchAll(tree.Dos("mixed\\*.*"));
  ASSERT_EQ(eager.first, kDosOk);
  ASSERT_GT(eager.found.size(), 2048u);
  const Listing deferred = SearchAll(tree.Dos("mixed\\*.*"), 0x3F, FsCompletion::Deferred);
  const std::vector<FsFound>& handed = deferred.found;
  const std::uint32_t handle = deferred.handle;
  ASSERT_EQ(handed.size(), eager.found.size());
  for (std::size_t i = 0; i < handed.size(); ++i) {
    for (int twice = 0; twice < 2; ++twice) {
      FsFound done = handed[i];
      ASSERT_EQ(FsFindComplete(handle, &done), kDosOk);
      EXPECT_TRUE(done == eager.found[i]) << i << ": " << done.name;
    }
  }
  for (std::size_t i : {std::size_t{0}, std::size_t{1023}, std::size_t{1024}}) {
    FsFound again = handed[i];
    const std::uint64_t calls = FsStatusCalls();
    ASSERT_EQ(FsFindComplete(handle, &again), kDosOk);
    EXPECT_EQ(FsStatusCalls() - calls, 1u) << i;
    EXPECT_TRUE(again == eager.found[i]) << i << ": " << again.name;
  }
  FsFindEnd(handle);
}

// The statuses read later find their names by place however they are asked
// for: on down the list, backwards, at random, and for names that share
// long starts with their neighbours (up to a name of 255 bytes); alone, and
// with threads that lay the names out while the records are handed out and
// read the statuses behind them.
TEST_F(SearchTest, ADeferredSearchCompletesItsRecordsInAnyOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 1500; ++i) {
    const std::string start(std::size_t{40} * (i % 6) + 5, static_cast<char>('a' + i % 3));
    char tail[32];
    std::snprintf(tail, sizeof tail, "%05d.txt", i);
    names.push_back((start + tail).substr(0, 255));
    if (i % 4 == 0)
      names.push_back(std::to_string(i) + ".DAT");
  }
  names.push_back(std::string(246, 'z') + "00001.txt");
  names.push_back(std::string(246, 'z') + "00002.txt");
  for (std::size_t i = 0; i < names.size(); ++i)
    tree.File("many/" + names[i], static_cast<int>(i));
  FsSetSearchThreads(1);
  const Listing eager = SearchAll(tree.Dos("many\\*.*"));
  ASSERT_EQ(eager.first, kDosOk);
  std::vector<std::size_t> reversed(eager.found.size()), shuffled;
  for (std::size_t i = 0; i < reversed.size(); ++i)
    reversed[i] = reversed.size() - 1 - i;
  shuffled = reversed;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  struct Run {
    const std::vector<std::size_t>* order;
    unsigned threads;  // 1: no workers, every status is read when asked for
  };
  for (const Run& run :
       {Run{&reversed, 1}, Run{&shuffled, 1}, Run{&reversed, 8}, Run{&shuffled, 8}}) {
    SCOPED_TRACE(run.threads);
    FsSetSearchThreads(run.threads);
    const Listing deferred = SearchAll(tree.Dos("many\\*.*"), 0x3F, FsCompletion::Deferred);
    const std::vector<FsFound>& handed = deferred.found;
    const std::uint32_t handle = deferred.handle;
    ASSERT_EQ(handed.size(), eager.found.size());
    for (std::size_t i : *run.order) {
      FsFound done = handed[i];
      ASSERT_EQ(FsFindComplete(handle, &done), kDosOk);
      EXPECT_TRUE(done == eager.found[i]) << i << ": " << done.name;
    }
    FsFindEnd(handle);
  }
}

// With a mask, the status comes after every name is known: an entry removed
// in between is listed with what the directory said of it.
TEST_F(SearchTest, AnEntryGoneBeforeItsStatusIsListedAsTheDirectorySaidIt) {
  tree.File("keep.txt", 10);
  tree.Stamp("keep.txt", 771687930);
  tree.File("gone.txt", 10);
  tree.Stamp("gone.txt", 771687930);
  tree.Dir("gonedir.txt");
  tree.File("other.dat", 3);
  FsSetListingHook([&](const std::string& dir, FsListingStep step) {
    if (dir == tree.Root() && step == FsListingStep::NamesRead) {
      EXPECT_EQ(unlink(tree.Host("gone.txt").c_str()), 0);
      EXPECT_EQ(rmdir(tree.Host("gonedir.txt").c_str()), 0);
    }
  });
  const Listing l = SearchAll(tree.Dos("*.TXT"));
  ASSERT_EQ(l.first, kDosOk);
  EXPECT_EQ(l.Names(), (std::vector<std::string>{"gone.txt", "gonedir.txt", "keep.txt"}));
  ASSERT_TRUE(l.Find("keep.txt"));
  EXPECT_EQ(l.Find("keep.txt")->size, 10);
  EXPECT_EQ(l.Find("keep.txt")->stamp, 0x1CCF6DAFu);
  const FsFound* gone = l.Find("gone.txt");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->attr, kAttrArchive);
  EXPECT_EQ(gone->size, 0);
  EXPECT_EQ(gone->stamp, 0x00210000u);  // 1980-01-01 00:00
  ASSERT_TRUE(l.Find("gonedir.txt"));
  EXPECT_EQ(l.Find("gonedir.txt")->attr, kAttrDirectory);
}

TEST_F(SearchTest, EntriesAddedAndRemovedWhileTheDirectoryIsRead) {
  std::set<std::string> stable;
  char name[64];
  for (int i = 0; i < 1500; ++i) {
    std::snprintf(name, sizeof name, "S%07d.DAT", i);
    tree.File(name);
    stable.insert(name);
    if (i % 3 == 0) {
      std::snprintf(name, sizeof name, "stable long name %04d.text", i);
      tree.File(name);
    }
  }
  // Long names whose aliases no churning name can disturb.
  const std::vector<std::string> stable_aliases = [&] {
    std::vector<std::string> a;
    for (const FsFound& f : SearchAll(tree.Dos("*.TEX")).found)
      a.push_back(f.name);
    return a;
  }();
  ASSERT_EQ(stable_aliases.size(), 500u);
  stable.insert(stable_aliases.begin(), stable_aliases.end());
  stable.insert({".", ".."});

  std::atomic<bool> stop{false};
  std::thread churn([&] {
    char n[64];
    for (int i = 0; !stop; i = (i + 1) % 400) {
      std::snprintf(n, sizeof n, "%s/C%07d.TMP", tree.Root().c_str(), i);
      if (i % 2)
        unlink(n);
      else
        close(open(n, O_WRONLY | O_CREAT, 0644));
    }
  });
  FsSetSearchThreads(8);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const Listing l = SearchAll(tree.Dos("*.*"));
    ASSERT_EQ(l.first, kDosOk);
    std::multiset<std::string> seen;
    std::string last_key;
    for (const FsFound& f : l.found) {
      std::string n = f.name;
      seen.insert(Folded(n));
      if (!stable.count(n)) {
        EXPECT_EQ(n.size(), 12u) << n;
        EXPECT_EQ(n.rfind('C', 0), 0u) << n;
        EXPECT_EQ(n.substr(8), ".TMP") << n;
      }
    }
    for (const std::string& s : stable)
      EXPECT_EQ(seen.count(Folded(s)), 1u) << s;
    for (const std::string& s : seen)
      EXPECT_EQ(seen.count(s), 1u) << s << " twice";
  }
  stop = true;
  churn.join();
}

// The mask is applied to the names before any status is asked for; what it
// lets through is what filtering the all-files listing gives, directories
// included only when they match.
TEST_F(SearchTest, AMaskGivesWhatFilteringTheWholeListingGives) {
  for (const char* f : {"main.cpp", "MAIN.CPP", "util.cpp", "Very Long Name.cpp", "notes.txt",
                        "README", "a.c", "abc.cpx", ".hidden.cpp"})
    tree.File(f, 4);
  for (const char* d : {"lib.cpp", "src", "Long Directory.cpp", "A"})
    tree.Dir(d);
  tree.Link("link.cpp", "src");
  const Listing all = SearchAll(tree.Dos("*.*"));
  ASSERT_EQ(all.first, kDosOk);
  for (const char* mask :
       {"*.CPP", "*.", "*", "?????~1.*", "A*", "*.C?P", "LIB.CPP", "..", "*.XYZ"}) {
    SCOPED_TRACE(mask);
    std::vector<FsFound> want;
    for (const FsFound& f : all.found) {
      if (FsMaskMatches(mask, f.name))
        want.push_back(f);
    }
    const Listing l = SearchAll(tree.Dos(mask));
    EXPECT_EQ(l.first, want.empty() ? kDosNoMoreFiles : kDosOk);
    ASSERT_EQ(l.found.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(SameEntry(l.found[i], want[i], std::string_view(want[i].name) == ".."))
          << l.found[i].name << " against " << want[i].name;
  }
  // The directory that matches is there, the one that does not is not.
  const Listing cpp = SearchAll(tree.Dos("*.CPP"));
  ASSERT_TRUE(cpp.Find("lib.cpp"));
  EXPECT_EQ(cpp.Find("lib.cpp")->attr, kAttrDirectory);
  EXPECT_FALSE(cpp.Find("src"));
}

// A read that fails partway is a failure, not the end of the directory. The
// kernel is made to fail every read of a directory in a child process.
TEST_F(SearchTest, AFailedReadIsReportedNotTakenForTheEnd) {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  GTEST_SKIP() << "no seccomp filter for this architecture";
#endif
  tree.MakeSample();
  // Relative paths, and the way to SUB learnt while it can be read, so that
  // in the child only SUB itself is read (others' tests change /tmp).
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  const std::string sub = "SUB\\*.*";
  const std::string inner = "SUB\\INNER.C";
  LetStampsSettle();
  ASSERT_EQ(FsResolve("SUB").code, kDosOk);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getdents64, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
      _exit(100);
    if (SearchAll(sub).first != kDosAccessDenied)
      _exit(1);
    // Resolution reads directories too.
    if (FsResolve(inner).code != kDosAccessDenied)
      _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the search, 2: the resolution, 100: no filter";
}

// Large enough that both sorts, by host name for the numbering and by DOS
// name for the list, are shared among threads: long names in many groups
// whose aliases meet, names that share long prefixes and differ late, and 8.3
// names among them.
TEST_F(SearchTest, SortsSharedAmongThreadsGiveOneThreadsOrder) {
  const char* const kStems[] = {
      "alpha report ", "alpha reports ", "Beta build log ", "gamma",
      "file0",         "file1",          "x.tar.gz part ",  "same prefix for a while "};
  char name[96];
  for (int i = 0; i < 24000; ++i) {
    std::snprintf(name, sizeof name, "big/%s%05d.text", kStems[i % 8], (i * 7919) % 24000);
    tree.File(name);
    if (i % 6 == 0) {
      std::snprintf(name, sizeof name, "big/S%06d.TXT", i);
      tree.File(name);
    }
  }
  // A directory of its own: the tree's parent, which other tests change
  // while this one runs, is not its "..".
  FsSetSearchThreads(1);
  const Listing one = SearchAll(tree.Dos("big\\*.*"));
  ASSERT_EQ(one.first, kDosOk);
  ASSERT_EQ(one.found.size(), 28000u + 2u);
  FsSetSearchThreads(8);
  const Listing many = SearchAll(tree.Dos("big\\*.*"));
  ASSERT_EQ(many.found.size(), one.found.size());
  for (std::size_t i = 0; i < one.found.size(); ++i)
    ASSERT_TRUE(many.found[i] == one.found[i])
        << "entry " << i << ": " << many.found[i].name << " against " << one.found[i].name;
}

// --- The idle call -----------------------------------------------------------

class IdleDuringSearchTest : public SearchTest {
 protected:
  static constexpr int kEntries = 12000;
  static void SetUpTestSuite() {
    char dir[] = "/tmp/idXXXXXX";  // 8.3-shaped, so the DOS path names it as it is
    ASSERT_NE(mkdtemp(dir), nullptr);
    big_ = dir;
    for (int i = 0; i < kEntries; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s/entry number %05d.data", dir, i);
      close(open(name, O_WRONLY | O_CREAT, 0644));
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(big_); }
  static std::string BigDos() { return "C:" + big_ + "\\*.*"; }

  static inline std::string big_;
};

int g_idle_calls = 0;

TEST_F(IdleDuringSearchTest, ALongSearchMakesTheIdleCallAsItGoes) {
  SetIdleHandler([] { ++g_idle_calls; });
  for (unsigned threads : {1u, 8u}) {
    g_idle_calls = 0;
    FsSetSearchThreads(threads);
    const Listing l = SearchAll(BigDos());
    ASSERT_EQ(l.found.size(), kEntries + 2u);
    // Alone, the main thread makes it after every batch it stats; with
    // helpers, at least as it reads and sorts the names.
    EXPECT_GE(g_idle_calls, threads == 1 ? kEntries / 256 : kEntries / 8192) << threads;
  }
}

// The idle handler may unwind the search (a signal, a lost terminal, the
// break key) while the threads work, from any of its calls: in the reading,
// the statting, the sorts shared with helpers. The threads end before the
// search's state goes, and the next search gives the whole listing.
TEST_F(IdleDuringSearchTest, TheHandlerMayUnwindTheSearchWhileThreadsWork) {
  FsSetSearchThreads(8);
  SearchAll(BigDos());  // the directory read once, as the next ones are
  const std::size_t threads_before = ThreadsOfThisProcess();  // a sanitizer may have its own
  static int calls = 0;
  static int throw_at = 0;
  SetIdleHandler([] {
    if (++calls == throw_at)
      throw InputEnded{EndCause::Signal, 15};
  });
  // Every call, the first to the last (how many there are depends on how
  // the workers keep up): until a search no longer reaches the one.
  int unwound = 0;
  for (int at = 1;; ++at) {
    calls = 0;
    throw_at = at;
    bool ended = false;
    try {
      SearchAll(BigDos());
    } catch (const InputEnded& e) {
      ended = e.cause == EndCause::Signal && e.signal == 15;
    }
    EXPECT_EQ(ThreadsSettledAt(threads_before), threads_before) << "at call " << at;
    EXPECT_EQ(FsKeptSearches(), 0u) << "at call " << at;
    if (!ended)
      break;
    ++unwound;
  }
  EXPECT_GT(unwound, 2);
  SetIdleHandler(nullptr);
  EXPECT_EQ(SearchAll(BigDos()).found.size(), kEntries + 2u);
  FsSetSearchThreads(0);
}

// The handler may unwind a deferred search from any of its idle calls: in
// find first (the search is gone, with its threads), or in a later call that
// lays its names out (the search goes on afterwards and completes every
// record as the eager one). Ended at once, while its names are laid out, it
// leaves no thread behind either.
TEST_F(IdleDuringSearchTest, ADeferredSearchUnwoundFromAnyIdleCall) {
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    FsSetSearchThreads(threads);
    const Listing eager = SearchAll(BigDos());
    ASSERT_EQ(eager.found.size(), kEntries + 2u);
    const std::size_t threads_before = ThreadsOfThisProcess();
    static int calls = 0;
    static int throw_at = 0;
    SetIdleHandler([] {
      if (++calls == throw_at)
        throw InputEnded{EndCause::Break};
    });
    int unwound = 0;
    for (int at = 1;; ++at) {
      calls = 0;
      throw_at = at;
      std::uint32_t handle = 0;
      FsFound f;
      bool ended = false;
      std::uint16_t first = kDosNoMoreFiles;
      std::vector<FsFound> handed;
      try {
        first = FsFindFirst(BigDos().c_str(), 0x3F, &handle, &f, FsCompletion::Deferred);
        ASSERT_EQ(first, kDosOk);
        handed.push_back(f);
        FsFound last = f;
        last.place = kEntries + 1;
        FsFindComplete(handle, &last);
        while (FsFindNext(handle, &f) == kDosOk)
          handed.push_back(f);
      } catch (const InputEnded&) {
        ended = true;
      }
      throw_at = 0;
      if (first == kDosOk) {
        while (FsFindNext(handle, &f) == kDosOk)
          handed.push_back(f);
        ASSERT_EQ(handed.size(), eager.found.size()) << "at call " << at;
        for (std::size_t i = 0; i < handed.size(); i += 997) {
          FsFound done = handed[i];
          ASSERT_EQ(FsFindComplete(handle, &done), kDosOk);
          EXPECT_TRUE(SameEntry(done, eager.found[i], i < 2)) << "at call " << at << ", " << i;
        }
        FsFindEnd(handle);
      }
      EXPECT_EQ(FsKeptSearches(), 0u) << "at call " << at;
      if (!ended)
        break;
      ++unwound;
    }
    EXPECT_GT(unwound, 0);
    for (int i = 0; i < 20; ++i) {
      std::uint32_t handle = 0;
      FsFound f;
      ASSERT_EQ(FsFindFirst(BigDos().c_str(), 0x3F, &handle, &f, FsCompletion::Deferred), kDosOk);
      if (i % 2)
        FsFindNext(handle, &f);
      FsFindEnd(handle);
    }
    EXPECT_EQ(ThreadsSettledAt(threads_before), threads_before);
    EXPECT_EQ(FsKeptSearches(), 0u);
    SetIdleHandler(nullptr);
  }
}

// The threads that lay a deferred search's names out are the pool's again
// before the workers that read its statuses are lent, however soon a status
// is asked for: search after search, the pool the pick holds starts no
// thread anew.
TEST_F(IdleDuringSearchTest, ADeferredSearchReusesTheThreadsThatLaidItsNamesOut) {
  FsSetSearchThreads(8);
  FsThreadsHold held;
  std::uint64_t started = 0;
  for (int round = 0; round < 100; ++round) {
    if (round == 2)
      started = FsWorkerThreadsStarted();
    std::uint32_t handle = 0;
    FsFound f;
    ASSERT_EQ(FsFindFirst(BigDos().c_str(), 0x3F, &handle, &f, FsCompletion::Deferred), kDosOk);
    FsFound last = f;
    last.place = kEntries + 1;
    ASSERT_EQ(FsFindComplete(handle, &last), kDosOk);
    EXPECT_TRUE(FsFindInBackground(handle));
    FsFindEnd(handle);
  }
  EXPECT_EQ(FsWorkerThreadsStarted(), started);
}

}  // namespace

}  // namespace pickfile
