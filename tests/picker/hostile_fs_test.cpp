// The DOS view of a directory full of names and entries that a DOS program
// never meets: control characters and terminal escape sequences in names,
// bytes that are not UTF-8, 255-byte names, a thousand names with the same
// first six characters, case twins, a real file named like another's alias,
// link loops, a broken link, a FIFO, directories that may not be read or
// searched, and directories that vanish after they were listed. Every entry
// must show exactly once under a harmless name that finds it again, the
// unlistable directories must be refused without moving, and a whole pick
// through it all must end cleanly with the heap given back.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <pickfile/picker/dir_list.h>
#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/dos/runtime_dir.h>
#include <pickfile/platform/heap.h>
#include <pickfile/support/dos_services.h>
#include <pickfile/support/text_utils.h>
#include "dos_listing.h"
#include "pick_fixture.h"

namespace pickfile {

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kSharedPrefixNames = 1000;

// Names shown with their control bytes and non-ASCII bytes escaped.
std::string Shown(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Regular files whose names a DOS listing must defuse.
const std::vector<std::string>& OddFileNames() {
  static const std::vector<std::string> names = {
      "new\nline",
      "tab\there",
      "\x1b[31mred",
      "\x1b]0;title\x07",
      "\x1b"
      "c",
      "back\\slash",
      "star*",
      "what?",
      " lead",
      "trail ",
      "   ",
      "...",
      ".hidden",
      "a.b.c.d",
      "\xff\xfe",
      "bad\x80name",
      "cut\xc3",
      "\xed\xa0\x80surrogate",
      "\xc2\x9b"
      "31mcsi",              // U+009B, the one-character CSI
      "\xe2\x98\xba smile",  // U+263A, whose PC glyph is 01h
      "\xe2\x8c\x82house",   // U+2302, whose PC glyph is 7Fh
      "del\x7f",
      "Makefile",
      "makefile",
      "README.TXT",
      "readme.txt",
      "CMakeLists.txt",
      "CMAKEL~1.TXT",
      "\xd0\x96\xd0\xb8\xd0\xb2",
      "caf\xc3\xa9.txt",
      std::string(251, 'a') + ".txt",  // 255 bytes
      [] {
        std::string s;
        for (int i = 0; i < 127; ++i)
          s += "\xc3\xa9";
        return s + "x";
      }(),
  };
  return names;
}

struct Listed {
  std::string dos;
  std::uint8_t attr;
};

// Every entry a search delivers, in its order.
std::vector<Listed> Search(const std::string& spec, std::uint16_t* code = nullptr) {
  std::vector<Listed> out;
  FindRecord f;
  SearchFirst(Text(spec), 0x3F, f);
  if (code)
    *code = DosServices().DosResult;
  while (DosServices().DosResult == 0) {
    out.push_back({f.Name.Str(), f.Attr});
    SearchNext(f);
  }
  return out;
}

class HostileFsTest : public PickTest {
 protected:
  void SetUp() override {
    PickTest::SetUp();
    char tmpl[] = "/tmp/HFXXXXXX";  // an 8.3 name, so the DOS path shows it as it is
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);  // the unprivileged user goes in too

    for (const std::string& n : OddFileNames())
      File(n, 3);
    for (int i = 0; i < kSharedPrefixNames; ++i) {
      char n[32];
      std::snprintf(n, sizeof n, "shared_name_%04d.dat", i);
      File(n);
    }
    for (const char* d : {"sub dir", "My Projects", "noread", "nosearch", "gone", "gone2"})
      Dir(d);
    File("sub dir/inner file.txt");
    File("noread/inner");
    File("nosearch/inside");
    ASSERT_EQ(chmod((root_ + "/noread").c_str(), 0311), 0);
    ASSERT_EQ(chmod((root_ + "/nosearch").c_str(), 0666), 0);
    Link("loop", "loop");
    Link("loopa", "loopb");
    Link("loopb", "loopa");
    Link("broken", "nowhere");
    Link("linkdir", "sub dir");
    Link("linkfile", "readme.txt");
    Link("uplink", "..");
    ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0644), 0);
    dos_root_ = "C:\\TMP\\" + root_.substr(5);
  }
  void TearDown() override {
    // So that remove_all can go through them, whoever runs the tests.
    chmod((root_ + "/noread").c_str(), 0755);
    chmod((root_ + "/nosearch").c_str(), 0755);
    PickTest::TearDown();
  }
  void Link(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + name).c_str()), 0) << name;
  }
  // The host entries of the fixture, "." and ".." left out.
  std::set<std::string> HostEntries() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root_))
      out.insert(e.path().filename().string());
    return out;
  }
  // The host path the resolution gives to an entry listed in the fixture.
  std::string HostOf(const std::string& dos) const {
    FsResolved r = FsResolve(dos_root_ + "\\" + dos);
    return r.code == kDosOk ? r.host : "(code " + std::to_string(r.code) + ")";
  }
  // The list row of a DOS name: base padded to 8, "." and extension to 4.
  static std::string RowForm(const std::string& dos) {
    if (dos == "." || dos == "..")
      return std::string(8, ' ') + "|" + dos + std::string(4 - dos.size(), ' ');
    std::size_t dot = dos.find('.');
    std::string base = dos.substr(0, dot), ext = dot == std::string::npos ? "" : dos.substr(dot);
    return base + std::string(8 - base.size(), ' ') + "|" + ext + std::string(4 - ext.size(), ' ');
  }

  std::string dos_root_;
};

TEST_F(HostileFsTest, EverySearchedEntryShowsOnceUnderAHarmlessNameThatFindsItAgain) {
  const std::set<std::string> hosts = HostEntries();
  ASSERT_EQ(hosts.size(), OddFileNames().size() + kSharedPrefixNames + 6 + 7 + 1);

  std::uint16_t code = 0;
  const std::vector<Listed> listed = Search(dos_root_ + "\\*.*", &code);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(listed.size(), hosts.size() + 2) << "every entry, with . and ..";

  std::map<std::string, std::string> host_of;  // host path -> the DOS name that found it
  std::set<std::string> folded;
  for (const Listed& e : listed) {
    for (unsigned char c : e.dos)
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte in \"" << Shown(e.dos) << "\"";
    std::string f = e.dos;  // with a to z folded
    for (char& c : f)
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    EXPECT_TRUE(folded.insert(f).second) << "\"" << Shown(e.dos) << "\" twice";
    if (e.dos == "." || e.dos == "..")
      continue;
    const std::string host = HostOf(e.dos);
    auto [it, fresh] = host_of.emplace(host, e.dos);
    EXPECT_TRUE(fresh) << "\"" << Shown(e.dos) << "\" and \"" << Shown(it->second)
                       << "\" both resolve to " << Shown(host);
  }
  for (const std::string& h : hosts)
    EXPECT_EQ(host_of.count(root_ + "/" + h), 1u) << "no DOS name finds \"" << Shown(h) << "\"";
  // The names are those the directory's contents give, whatever order the
  // host lists them in.
  for (const FsNamePair& p : FsDosNames(std::vector<std::string>(hosts.begin(), hosts.end()))) {
    auto it = host_of.find(root_ + "/" + p.host);
    ASSERT_NE(it, host_of.end()) << Shown(p.host);
    EXPECT_EQ(it->second, p.dos) << "\"" << Shown(p.host) << "\"";
  }
  EXPECT_EQ(FsResolve(dos_root_ + "\\.").host, root_);
  EXPECT_EQ(FsResolve(dos_root_ + "\\..").host, "/tmp");

  // The name beside its look-alike: both are there, each finds its own file.
  EXPECT_EQ(HostOf("CMAKEL~1.TXT"), root_ + "/CMAKEL~1.TXT");
  auto cmake = host_of.find(root_ + "/CMakeLists.txt");
  ASSERT_NE(cmake, host_of.end());
  EXPECT_NE(cmake->second, "CMAKEL~1.TXT");
  // Case twins: the first in byte order keeps its name.
  EXPECT_EQ(HostOf("Makefile"), root_ + "/Makefile");
  EXPECT_EQ(HostOf("README.TXT"), root_ + "/README.TXT");

  // The list the picker loads holds the same entries, each once.
  DirList list;
  ASSERT_TRUE(LoadDirectory(list, Text(dos_root_ + "\\*.*")));
  std::multiset<std::string> loaded;
  for (DirEntry* e = list.ListHead; e; e = e->Next)
    loaded.insert(EntryFileName(*e).Str());
  ReleaseDirList(list);
  EXPECT_EQ(HeapInUse(), 0u);
  std::multiset<std::string> searched;
  for (const Listed& e : listed)
    searched.insert(e.dos);
  EXPECT_EQ(loaded, searched);
}

// The threads of a search change nothing: the fixture listed with several
// is, entry for entry and field for field, what one thread lists.
TEST_F(HostileFsTest, TheParallelListingIsTheOneThreadListing) {
  struct ThreadsBack {
    ~ThreadsBack() { FsSetSearchThreads(0); }
  } threads_back;
  for (const char* mask : {"*.*", "*.TXT", "SHARED~?.*"}) {
    SCOPED_TRACE(mask);
    FsSetSearchThreads(1);
    const Listing one = SearchAll(dos_root_ + "\\" + mask);
    ASSERT_EQ(one.first, kDosOk);
    for (unsigned threads : {2u, 4u, 8u}) {
      FsSetSearchThreads(threads);
      const Listing many = SearchAll(dos_root_ + "\\" + mask);
      ASSERT_EQ(many.found.size(), one.found.size()) << threads;
      for (std::size_t i = 0; i < one.found.size(); ++i) {
        const std::string_view name = one.found[i].name;
        EXPECT_TRUE(SameEntry(many.found[i], one.found[i], name == ".." || name == "uplink"))
            << threads << " threads, entry " << i << ": \"" << Shown(many.found[i].name)
            << "\" against \"" << Shown(one.found[i].name) << "\"";
      }
    }
  }
}

// The list loaded with its statuses read later is, once complete, entry for
// entry and byte for byte the list loaded eagerly, with one thread or many.
TEST_F(HostileFsTest, TheDeferredListOnceCompleteIsTheEagerList) {
  struct ThreadsBack {
    ~ThreadsBack() { FsSetSearchThreads(0); }
  } threads_back;
  // The stamps of ".." and "uplink" are /tmp's, which tests beside this one change.
  auto rows = [](const DirList& list) {
    std::vector<std::string> out;
    for (const DirEntry* e = list.ListHead; e; e = e->Next) {
      std::string row = (e->Name + e->Ext + e->Info()).Str();
      const std::string name = EntryFileName(*e).Str();
      if (name != ".." && name != "UPLINK" && name != "uplink")
        row += (e->Date() + e->Time()).Str();
      out.push_back(row);
    }
    return out;
  };
  const Text spec(dos_root_ + "\\*.*");
  DirList list;
  ASSERT_TRUE(LoadDirectory(list, spec, FsCompletion::BeforeHandedOut));
  const std::vector<std::string> eager = rows(list);
  ReleaseDirList(list);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    FsSetSearchThreads(threads);
    ASSERT_TRUE(LoadDirectory(list, spec));
    CompleteEntries(list, list.ListHead, static_cast<int>(eager.size()) + 1);
    const std::vector<std::string> deferred = rows(list);
    ReleaseDirList(list);
    ASSERT_EQ(deferred.size(), eager.size());
    for (std::size_t i = 0; i < eager.size(); ++i)
      EXPECT_EQ(Shown(deferred[i]), Shown(eager[i])) << "entry " << i;
  }
  EXPECT_EQ(HeapInUse(), 0u);
  EXPECT_EQ(FsKeptSearches(), 0u);
}

// The search sorts with the same key the list places entries by: each entry
// the search delivers lands at the list's tail, however odd its name. Were
// the two orders to drift apart, an entry would land further up (and a
// large load would turn quadratic).
TEST_F(HostileFsTest, TheSearchsOrderIsTheListsOrder) {
  const Listing listing = SearchAll(dos_root_ + "\\*.*");
  ASSERT_EQ(listing.first, kDosOk);
  ASSERT_GT(listing.found.size(), 1000u);
  DirList list;
  std::size_t i = 0;
  for (const FsFound& f : listing.found) {
    NewDirEntry(list.NewEntry);
    ASSERT_NE(list.NewEntry, nullptr);
    const std::string_view name = f.name;
    const std::size_t dot = std::min(name.find('.'), name.size());
    list.NewEntry->Name = PadSpaces(name.substr(0, dot), 8);
    list.NewEntry->Ext = PadSpaces(name.substr(dot), 4);
    InsertSorted(list, list.NewEntry);
    EXPECT_EQ(list.ListTail, list.NewEntry) << "entry " << i << ": \"" << Shown(f.name) << '"';
    ++i;
  }
  ReleaseDirList(list);
}

TEST_F(HostileFsTest, DirectoriesAreEnteredOrRefusedAsTheUnprivilegedUserMay) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to run its subject as nobody";
  const std::vector<Listed> listed = Search(dos_root_ + "\\*.*");
  ASSERT_FALSE(listed.empty());
  // A directory that was listed and then went away.
  ASSERT_EQ(rmdir((root_ + "/gone").c_str()), 0);
  std::map<std::string, std::string> host_of;  // DOS name -> host path
  for (const Listed& e : listed) {
    // One of the thousand plain files with aliases SHARED~1.DAT .. SHA~1000.DAT
    // stands for them all.
    if (e.dos.rfind("SHA", 0) == 0 && e.dos.find('~') != std::string::npos &&
        e.dos != "SHA~1000.DAT")
      continue;
    host_of[e.dos] = e.dos == "." || e.dos == ".." ? e.dos : HostOf(e.dos);
  }
  host_of["gone"] = root_ + "/gone";

  // Where ChangeCurrentDir must land from the fixture; everything else stays.
  const std::map<std::string, std::string> enterable = {
      {".", root_},
      {"..", "/tmp"},
      {root_ + "/sub dir", root_ + "/sub dir"},
      {root_ + "/My Projects", root_ + "/My Projects"},
      {root_ + "/gone2", root_ + "/gone2"},
      {root_ + "/linkdir", root_ + "/sub dir"},  // the physical directory
      {root_ + "/uplink", "/tmp"},
  };

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    auto fail = [&](const std::string& s) { report += s + "\n"; };
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      fail("cannot become the unprivileged user");
    } else {
      for (const auto& [dos, host] : host_of) {
        if (chdir(root_.c_str()) != 0) {
          fail("cannot enter the fixture");
          break;
        }
        ChangeCurrentDir(dos);
        auto want = enterable.find(host);
        std::string expected = want == enterable.end() ? root_ : want->second;
        std::string now = Cwd();
        if (now != expected)
          fail("ChangeCurrentDir(\"" + Shown(dos) + "\") for " + Shown(host) +
               " left the process in " + Shown(now) + ", expected " + Shown(expected));
      }
      if (chdir(root_.c_str()) == 0) {
        std::uint16_t code = 0;
        Search(dos_root_ + "\\NOREAD\\*.*", &code);
        if (code != kDosAccessDenied)
          fail("a search in the unreadable directory gave " + std::to_string(code));
        // Through a directory that cannot be listed, a name is still found as typed.
        FsResolved r = FsResolve("NOREAD\\INNER");
        if (r.code != kDosOk || r.host != root_ + "/noread/inner")
          fail("NOREAD\\INNER resolved to " + std::to_string(r.code) + " " + r.host);
      }
    }
    if (!report.empty() && write(fds[1], report.data(), report.size()) < 0)
      _exit(3);
    _exit(report.empty() ? 0 : 1);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  EXPECT_EQ(report, "");
}

TEST_F(HostileFsTest, AWholePickBrowsesItAllAndEndsClean) {
  const std::vector<Listed> listed = Search(dos_root_ + "\\*.*");
  std::set<std::string> expected_rows;
  std::size_t gone2_at = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    expected_rows.insert(RowForm(listed[i].dos));
    if (listed[i].dos == "gone2")
      gone2_at = i;
  }
  ASSERT_GT(gone2_at, 0u);
  EnterRoot();

  std::set<std::string> seen;
  int waits = 0;
  term.on_wait = [&](HeadlessTerminal& t) {
    ++waits;
    if (waits == 2)
      std::filesystem::remove(root_ + "/gone2");  // listed, now gone
    std::set<std::string> on_screen;
    for (int row = 4; row <= 22; ++row) {
      std::string e = Chars(row, 4, 8) + "|" + Chars(row, 13, 4);
      if (e == std::string(8, ' ') + "|" + std::string(4, ' '))
        continue;
      EXPECT_TRUE(on_screen.insert(e).second) << "row " << row << " repeats " << Shown(e);
      seen.insert(e);
    }
    (void)t;
  };

  const int pages = static_cast<int>(listed.size()) / 18 + 2;
  term.PushKey(kKeyEnter);  // the all-files spec of the fixture
  term.PushKey(kKeyEnd);
  term.PushKey(kKeyHome);
  for (int i = 0; i < pages; ++i)
    term.PushKey(kKeyPgDn);
  for (int i = 0; i < pages; ++i)
    term.PushKey(kKeyPgUp);
  term.PushKey(kKeyHome);
  for (std::size_t i = 0; i < gone2_at; ++i)
    term.PushKey(kKeyDown);
  term.PushKey(kKeyEnter);  // the directory went away: the pick stays and lists again
  term.PushKey(kKeyEnd);
  term.PushKey(kKeyHome);
  term.PushKey(kKeyEsc);  // on "."

  Text mask = "*.*", file = "";
  EXPECT_EQ(PickFile(mask, file), kKeyEsc);
  EXPECT_TRUE(term.input.empty());
  EXPECT_EQ(file, "gone2");
  EXPECT_EQ(Cwd(), root_);
  EXPECT_EQ(HeapInUse(), 0u);
  for (const std::string& r : expected_rows)
    EXPECT_EQ(seen.count(r), 1u) << "never shown: " << Shown(r);
  for (const std::string& r : seen)
    EXPECT_EQ(expected_rows.count(r), 1u) << "shown, not listed: " << Shown(r);
}

}  // namespace

}  // namespace pickfile
