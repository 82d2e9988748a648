// A name the list showed means the entry it showed: another program changing
// the directory between the search and the use (which shifts the aliases of
// its neighbours) never makes it name another entry. An entry that went away,
// or was replaced, is named by nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <pickfile/platform/dos/dos_fs.h>
#include "dos_listing.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

std::string CurrentDos() {
  char buf[64];
  return FsCurrentDir(0, buf) ? std::string(buf) : "<fails>";
}

std::string CurrentHost() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

void Remove(const std::string& path) {
  ASSERT_EQ(std::remove(path.c_str()), 0) << path;
}

// The names in dir are listed, then changed by another program; the name the
// list showed is then resolved, as Enter on it would.
TEST(ShownEntryTest, ANameResolvesToTheEntryTheListShowed) {
  struct Case {
    const char* what;
    std::vector<const char*> files;  // under dir/
    const char* mask;                // searched in dir
    const char* shown;               // a name the search delivered
    std::function<void(TempTree&)> change;
    const char* then_fresh;  // what a search now calls the entry shown
  };
  const Case cases[] = {
      {"a neighbour before it removed",
       {"report-2024-01.log", "report-2024-02.log", "report-2024-03.log"},
       "*.*",
       "REPORT~2.LOG",
       [](TempTree& t) { Remove(t.Host("dir/report-2024-01.log")); },
       "REPORT~1.LOG"},
      {"a name made before it, never shown",
       {"longname_b.txt"},
       "LONGNA~1.TXT",
       "LONGNA~1.TXT",
       [](TempTree& t) { t.File("dir/longname_a.txt"); },
       "LONGNA~2.TXT"},
      {"its old holder of the number gone",
       {"Quarterly report.txt", "Quarterly summary.txt"},
       "*.TXT",
       "QUARTE~2.TXT",
       [](TempTree& t) { Remove(t.Host("dir/Quarterly report.txt")); },
       "QUARTE~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    for (const char* f : c.files)
      t.File(std::string("dir/") + f);
    ASSERT_NE(SearchAll(t.Dos(std::string("DIR\\") + c.mask)).Find(c.shown), nullptr);
    const std::string host = FsResolve(t.Dos(std::string("DIR\\") + c.shown)).host;
    c.change(t);
    EXPECT_EQ(FsResolve(t.Dos(std::string("DIR\\") + c.shown)).host, host);
    std::uint16_t attr = 0;
    EXPECT_EQ(FsGetAttributes(t.Dos(std::string("DIR\\") + c.shown).c_str(), &attr), kDosOk);
    // The next search shows what the names mean now, and that holds then.
    Listing again = SearchAll(t.Dos("DIR\\*.*"));
    ASSERT_NE(again.Find(c.then_fresh), nullptr);
    EXPECT_EQ(FsResolve(t.Dos(std::string("DIR\\") + c.then_fresh)).host, host);
  }
}

// Links are the entries they are, whether they lead somewhere or nowhere: a
// link is told by the file it leads to, a broken one by itself.
TEST(ShownEntryTest, LinksShownKeepMeaningThemselves) {
  TempTree t;
  t.File("target.txt");
  t.Link("dir/linked file one", "../target.txt");
  t.Link("dir/linked file two", "nowhere");
  ASSERT_NE(SearchAll(t.Dos("DIR\\*.*")).Find("LINKED~2"), nullptr);
  t.File("dir/linked file a");  // takes LINKED~1 for a fresh look
  EXPECT_EQ(FsResolve(t.Dos("DIR\\LINKED~1")).host, t.Host("dir/linked file one"));
  EXPECT_EQ(FsResolve(t.Dos("DIR\\LINKED~2")).host, t.Host("dir/linked file two"));
  // Led elsewhere, the link is another entry.
  ASSERT_EQ(std::remove(t.Host("dir/linked file one").c_str()), 0);
  t.Link("dir/linked file one", "linked file a");
  EXPECT_EQ(FsResolve(t.Dos("DIR\\LINKED~1")).code, kDosFileNotFound);
}

// Gone, replaced by a file or a directory of the same name, moved away: no
// other entry answers for it, not even the one that now has its alias.
TEST(ShownEntryTest, AShownEntryThatIsGoneOrReplacedIsNamedByNothing) {
  struct Case {
    const char* what;
    std::function<void(TempTree&)> change;
  };
  const Case cases[] = {
      {"removed", [](TempTree& t) { Remove(t.Host("dir/report-2024-02.log")); }},
      {"replaced by a new file",
       [](TempTree& t) {
         Remove(t.Host("dir/report-2024-02.log"));
         t.File("dir/report-2024-02.log");
       }},
      {"renamed over by another",
       [](TempTree& t) {
         ASSERT_EQ(rename(t.Host("dir/report-2024-03.log").c_str(),
                          t.Host("dir/report-2024-02.log").c_str()),
                   0);
       }},
      {"replaced by a directory",
       [](TempTree& t) {
         Remove(t.Host("dir/report-2024-02.log"));
         t.Dir("dir/report-2024-02.log");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    for (const char* f : {"report-2024-01.log", "report-2024-02.log", "report-2024-03.log"})
      t.File(std::string("dir/") + f);
    ASSERT_EQ(SearchAll(t.Dos("DIR\\*.*")).first, kDosOk);
    c.change(t);
    EXPECT_EQ(FsResolve(t.Dos("DIR\\REPORT~2.LOG")).code, kDosFileNotFound);
    EXPECT_EQ(FsResolve(t.Dos("DIR\\REPORT~2.LOG\\X")).code, kDosPathNotFound);
    std::uint16_t attr = 0;
    EXPECT_EQ(FsGetAttributes(t.Dos("DIR\\REPORT~2.LOG").c_str(), &attr), kDosFileNotFound);
  }
}

// Names of every form the list can show, aliases and short names that look
// like them among them, are held as shown: each resolves, with letters in
// either case, to its entry, and once that entry is replaced by a new file of
// the same name, to nothing (a name the view did not hold would be looked up
// afresh and find the new file).
TEST(ShownEntryTest, NamesOfEveryFormAreHeldAsShown) {
  const char* hosts[] = {
      "ab~1.txt", "Ab~01.txt", "x~9999.c", "noext~7",  "a.b~1",
      "q~123456", "~1.txt",    "README",   "file.txt", "long name number one.txt"};
  TempTree t;
  for (const char* h : hosts)
    t.File(std::string("dir/") + h);
  const Listing listing = SearchAll(t.Dos("DIR\\*.*"));
  ASSERT_EQ(listing.first, kDosOk);
  auto upper = [](std::string s) {
    for (char& c : s)
      c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
  };
  auto lower = [](std::string s) {
    for (char& c : s)
      c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
  };
  for (const char* h : hosts) {
    SCOPED_TRACE(h);
    const std::string dos = FsDosNameAlone(h);
    ASSERT_NE(listing.Find(dos), nullptr) << dos;
    for (const std::string& shown : {dos, upper(dos), lower(dos)})
      EXPECT_EQ(FsResolve(t.Dos("DIR\\" + shown)).host, t.Host(std::string("dir/") + h)) << shown;
    Remove(t.Host(std::string("dir/") + h));
    t.File(std::string("dir/") + h);
    for (const std::string& shown : {dos, upper(dos), lower(dos)})
      EXPECT_EQ(FsResolve(t.Dos("DIR\\" + shown)).code, kDosFileNotFound) << shown;
  }
}

// Entering a directory enters the one shown; one gone or replaced is not
// entered, and the current directory stays where it was.
TEST(ShownEntryTest, ChangeDirectoryEntersTheDirectoryShownOrNone) {
  struct Case {
    const char* what;
    std::function<void(TempTree&)> change;
    const char* enters;  // nullptr: stays in dir
  };
  const Case cases[] = {
      {"a directory made before it", [](TempTree& t) { t.Dir("dir/Project Alpha"); },
       "dir/Project Beta"},
      {"removed", [](TempTree& t) { ASSERT_EQ(rmdir(t.Host("dir/Project Beta").c_str()), 0); },
       nullptr},
      {"replaced by another directory",
       [](TempTree& t) {
         ASSERT_EQ(rmdir(t.Host("dir/Project Beta").c_str()), 0);
         t.Dir("dir/Project Beta");
       },
       nullptr},
      // Renamed within its directory, it is still the directory shown.
      {"renamed, another in its place",
       [](TempTree& t) {
         ASSERT_EQ(rename(t.Host("dir/Project Beta").c_str(), t.Host("dir/Project Old").c_str()),
                   0);
         t.Dir("dir/Project Beta");
       },
       "dir/Project Old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CwdGuard cwd;
    TempTree t;
    t.Dir("dir/Project Beta");
    t.Dir("dir/Project Gamma");
    ASSERT_EQ(chdir(t.Host("dir").c_str()), 0);
    const std::string here = CurrentDos();
    ASSERT_NE(SearchAll("*.*").Find("PROJEC~1"), nullptr);
    c.change(t);
    EXPECT_EQ(FsChangeDir("PROJEC~1"), c.enters ? kDosOk : kDosPathNotFound);
    EXPECT_EQ(CurrentHost(), t.Host(c.enters ? c.enters : "dir"));
    if (c.enters) {
      EXPECT_EQ(CurrentDos(), here + "\\PROJEC~1") << "the path is called what the list showed";
    }
  }
}

// The components of the current directory keep meaning the directories they
// meant when the path was described, while the directories beside them
// change: a file of the current directory is not taken for one of a new
// neighbour's.
TEST(ShownEntryTest, TheCurrentPathKeepsMeaningItsOwnDirectories) {
  CwdGuard cwd;
  TempTree t;
  t.File("home/Documents/notes.txt");
  ASSERT_EQ(chdir(t.Host("home/Documents").c_str()), 0);
  const std::string here = CurrentDos();
  ASSERT_EQ(here.substr(here.size() - 9), "\\DOCUME~1");
  ASSERT_EQ(SearchAll("C:\\" + here + "\\*.*").first, kDosOk);

  t.File("home/Documentation/notes.txt");  // takes DOCUME~1 for a fresh look
  EXPECT_EQ(FsResolve("C:\\" + here + "\\notes.txt").host, t.Host("home/Documents/notes.txt"));
  EXPECT_EQ(CurrentDos(), here);
  // A search of the parent shows both as they are named now.
  Listing parent = SearchAll("C:\\" + here + "\\..\\*.*");
  ASSERT_NE(parent.Find("DOCUME~2"), nullptr);
  ASSERT_EQ(FsChangeDir(".."), kDosOk);
  EXPECT_EQ(FsResolve("DOCUME~1\\notes.txt").host, t.Host("home/Documentation/notes.txt"));

  // The directory the path named, renamed beside a new one of its old name,
  // is still the one it names; removed, it is named by nothing.
  ASSERT_EQ(FsChangeDir("DOCUME~2"), kDosOk);
  const std::string inside = CurrentDos();
  ASSERT_EQ(rename(t.Host("home/Documents").c_str(), t.Host("home/elsewhere").c_str()), 0);
  t.File("home/Documents/notes.txt");
  EXPECT_EQ(FsResolve("C:\\" + inside + "\\notes.txt").host, t.Host("home/elsewhere/notes.txt"));
  ASSERT_EQ(chdir(t.Host("home").c_str()), 0);
  ASSERT_EQ(std::remove(t.Host("home/elsewhere/notes.txt").c_str()), 0);
  ASSERT_EQ(rmdir(t.Host("home/elsewhere").c_str()), 0);
  EXPECT_EQ(FsResolve("C:\\" + inside + "\\notes.txt").code, kDosPathNotFound);
}

}  // namespace

}  // namespace pickfile
