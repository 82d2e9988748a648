// What a search delivers: every entry once in the list's order, the dot
// entries, the entries the attribute set admits, the codes of its failures,
// and a bound on the searches left unfinished.
#include <pickfile/platform/dos/dos_fs.h>

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dos_fs_fixture.h"
#include "dos_listing.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST_F(DosFsTest, DeliversEveryEntryOnceInListOrder) {
  tree.MakeSample();
  for (const char* n :
       {"ABC", "ABCD", "ABC.TXT", "abc.t", "_under", "~tilde", "Zed.z", "zebra.longext"})
    tree.File(n);
  Listing l = SearchAll(tree.Dos("*.*"));
  ASSERT_EQ(l.first, kDosOk);
  EXPECT_EQ(l.last, kDosNoMoreFiles);

  // Exactly the directory's entries, by their DOS names.
  std::vector<std::string> hosts;
  DIR* d = opendir(tree.Root().c_str());
  while (dirent* de = readdir(d))
    hosts.push_back(de->d_name);
  closedir(d);
  std::multiset<std::string> expected, got;
  for (const FsNamePair& p : FsDosNames(hosts))
    expected.insert(p.dos);
  for (const std::string& n : l.Names())
    got.insert(n);
  EXPECT_EQ(got, expected);

  // Ascending keys: each entry goes to the list's tail after one comparison.
  std::vector<std::string> names = l.Names();
  for (std::size_t i = 1; i < names.size(); ++i) {
    EXPECT_LT(KeyOf(names[i - 1]), KeyOf(names[i])) << names[i - 1] << " before " << names[i];
  }
  EXPECT_THAT(names, ElementsAre(".", "..", "ABC", "abc.t", "ABC.TXT", "ABCD", "BASHRC~1",
                                 "big.bin", "CMAKEL~1.TXT", "dangling", "fifo", "locked", "README",
                                 "readme.txt", "sub", "ZEBRA~1.LON", "Zed.z", "_under", "~tilde"));
}

TEST_F(DosFsTest, DotEntriesInASubdirectoryButNotAtTheRoot) {
  tree.MakeSample();
  EXPECT_THAT(SearchAll(tree.Dos("SUB\\*.*")).Names(), ElementsAre(".", "..", "inner.c"));
  Listing root = SearchAll("C:\\*.*");
  ASSERT_EQ(root.first, kDosOk);
  EXPECT_FALSE(root.Find("."));
  EXPECT_FALSE(root.Find(".."));
  EXPECT_TRUE(root.Find("tmp"));
  // A last part of "." or ".." names that entry.
  EXPECT_THAT(SearchAll(tree.Dos("SUB\\.")).Names(), ElementsAre("."));
  EXPECT_THAT(SearchAll(tree.Dos("SUB\\..")).Names(), ElementsAre(".."));
  EXPECT_EQ(SearchAll("C:\\.").first, kDosNoMoreFiles);
}

TEST_F(DosFsTest, HiddenSystemAndDirectoriesOnlyWhenAsked) {
  tree.MakeSample();
  const std::vector<std::string> plain = {"big.bin", "CMAKEL~1.TXT", "README", "readme.txt"};
  struct Case {
    std::uint16_t attr_set;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {0x00, {}},
      {kAttrReadOnly | kAttrArchive, {}},
      {kAttrHidden, {"BASHRC~1"}},
      {kAttrSystem, {"dangling", "fifo"}},
      {kAttrDirectory, {".", "..", "locked", "sub"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want = plain;
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    std::sort(want.begin(), want.end(),
              [](const std::string& a, const std::string& b) { return KeyOf(a) < KeyOf(b); });
    EXPECT_THAT(SearchAll(tree.Dos("*.*"), c.attr_set).Names(), ElementsAreArray(want))
        << c.attr_set;
  }
}

TEST_F(DosFsTest, FailuresGiveDosCodes) {
  tree.MakeSample();
  struct Case {
    std::string path;
    std::uint16_t code;
  };
  const Case cases[] = {
      {tree.Dos("*.XYZ"), kDosNoMoreFiles},
      {tree.Dos("SUB\\"), kDosNoMoreFiles},  // an empty mask matches nothing
      {tree.Dos("NOSUCH\\*.*"), kDosPathNotFound},
      {tree.Dos("README\\*.*"), kDosPathNotFound},
      {tree.Dos("README\\..\\*.*"), kDosPathNotFound},  // a file is no directory on the way
      {tree.Dos("README\\.\\*.*"), kDosPathNotFound},
      {"A:\\*.*", kDosPathNotFound},
      {"XY:*.*", kDosPathNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchAll(c.path).first, c.code) << c.path;
  std::uint16_t attr = 0xFFFF;
  EXPECT_EQ(FsGetAttributes(tree.Dos("README\\.").c_str(), &attr), kDosPathNotFound);
  EXPECT_EQ(attr, 0);
  std::string locked = tree.Dos("LOCKED\\*.*");
  EXPECT_EQ(SearchAll(locked).first, kDosOk);
  if (CanRunAsNobody()) {
    EXPECT_EQ(RunAsNobody([&] { return SearchAll(locked).first; }), kDosAccessDenied);
  }
}

TEST_F(DosFsTest, AbandonedSearchesAreBounded) {
  tree.MakeSample();
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 12; ++i) {
    std::uint32_t h = 0;
    FsFound f;
    ASSERT_EQ(FsFindFirst(tree.Dos("*.*").c_str(), 0x3F, &h, &f), kDosOk);
    handles.push_back(h);
  }
  FsFound f;
  // The oldest were dropped; the newest eight go on.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(FsFindNext(handles[i], &f), kDosNoMoreFiles) << i;
  for (int i = 4; i < 12; ++i) {
    EXPECT_EQ(FsFindNext(handles[i], &f), kDosOk) << i;
    EXPECT_STREQ(f.name, "..");
  }
  // A search run to its end is gone, and stays so.
  std::uint32_t h = 0;
  ASSERT_EQ(FsFindFirst(tree.Dos("SUB\\*.C").c_str(), 0x3F, &h, &f), kDosOk);
  EXPECT_STREQ(f.name, "inner.c");
  EXPECT_EQ(FsFindNext(h, &f), kDosNoMoreFiles);
  EXPECT_EQ(FsFindNext(h, &f), kDosNoMoreFiles);
  EXPECT_EQ(FsFindNext(0, &f), kDosNoMoreFiles);
}

}  // namespace

}  // namespace pickfile
