// Whole picks on a small directory tree with scripted keys.
#include <gtest/gtest.h>

#include <pickfile/picker/pick_file.h>
#include <pickfile/picker/picker_window.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/video.h>
#include "case_name.h"
#include "pick_fixture.h"

namespace pickfile {

using namespace PickerLayout;

namespace {

constexpr KeyCode kDown = kKeyDown;

// /tmp/<name> holds, in list order: ".", "..", COMMAND.COM, NOTES.TXT,
// README, SUB.DIR (a directory with an extension, holding INNER.TXT), SUBA.
class PickFileTest : public PickTest {
 protected:
  void Build(const std::string& name) {
    MakeRoot(name);
    File("COMMAND.COM", 1234);
    File("NOTES.TXT", 10);
    File("README", 0);
    Dir("SUB.DIR");
    File("SUB.DIR/INNER.TXT", 5);
    Dir("SUBA");
    EnterRoot();
    dos_root = "C:\\TMP\\" + name;
  }
  KeyCode Pick() { return PickFile(mask, file); }
  void Downs(int n) {
    for (int i = 0; i < n; ++i)
      term.PushKey(kDown);
  }
  // The text of the mask field (66 columns from column 14), trailing blanks cut.
  // The name and extension columns of a list row, as "name|ext".
  std::string Entry(int row) const { return Chars(row, 4, 8) + "|" + Chars(row, 13, 4); }
  std::string MaskShown() const {
    std::string t = Chars(2, 14, 66);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }

  Text mask = "*.*";
  Text file = "";
  std::string dos_root;
};

TEST_F(PickFileTest, EnterOnAFileEndsThePickWithIt) {
  Build("PKENTER");
  term.PushKey(kKeyEnter);  // take the all-files spec
  Downs(2);
  term.PushKey(kKeyEnter);
  EXPECT_EQ(Pick(), kKeyEnter);
  EXPECT_EQ(file, "COMMAND.COM");
  EXPECT_EQ(mask.Str(), dos_root + "\\*.*");
  EXPECT_EQ(Cwd(), root_);
  EXPECT_EQ(HeapInUse(), 0u) << "every list entry is released";
}

TEST_F(PickFileTest, FileWithoutExtensionComesBackWithoutADot) {
  Build("PKNOEXT");
  term.PushKey(kKeyEnter);
  Downs(4);
  term.PushKey(kKeyEnter);
  EXPECT_EQ(Pick(), kKeyEnter);
  EXPECT_EQ(file, "README");
}

struct EscCase {
  const char* what;
  int downs;
  const char* cwd_after;  // relative to the fixture's parent ("" = root)
};

class PickEsc : public PickFileTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(PickEsc, EscEndsThePickLeavingMaskAndFileAlone) {
  const EscCase& c = GetParam();
  Build("PKESC" + std::to_string(c.downs));
  term.PushKey(kKeyEnter);
  Downs(c.downs);
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), kKeyEsc) << c.what;
  EXPECT_EQ(mask, "*.*");
  EXPECT_EQ(file, "");
  EXPECT_EQ(Cwd(), std::string(c.cwd_after) == ".." ? "/tmp" : root_) << c.what;
  EXPECT_EQ(HeapInUse(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bar,
                         PickEsc,
                         ::testing::Values(EscCase{"on a file", 2, ""},
                                           EscCase{"on .", 0, ""},
                                           EscCase{"on ..", 1, ".."}),
                         NameFromWhat());

TEST_F(PickFileTest, EscOnASubdirectoryEntersItAndGoesOn) {
  Build("PKSUBDIR");
  term.PushKey(kKeyEnter);
  Downs(5);               // SUB.DIR: a directory name with an extension
  term.PushKey(kKeyEsc);  // enters it
  Downs(2);               // ., .., INNER.TXT
  term.PushKey(kKeyEnter);
  EXPECT_EQ(Pick(), kKeyEnter);
  EXPECT_EQ(file, "INNER.TXT");
  EXPECT_EQ(mask.Str(), dos_root + "\\SUB.DIR\\*.*");
  EXPECT_EQ(Cwd(), root_ + "/SUB.DIR");
}

TEST_F(PickFileTest, EnterOnDotDotThenEscKeepsWhatTheEnterWrote) {
  Build("PKUPESC");
  term.PushKey(kKeyEnter);
  Downs(1);
  term.PushKey(kKeyEnter);  // ".." moves to /tmp and lists it
  term.PushKey(kKeyEsc);    // bar on "." of /tmp
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(file, "..");
  EXPECT_EQ(mask.Str(), dos_root + "\\*.*");
  EXPECT_EQ(Cwd(), "/tmp");
  EXPECT_EQ(MaskShown(), "C:\\TMP\\*.*");
}

TEST_F(PickFileTest, DotReplacesATypedMaskWithTheAllFilesSpec) {
  Build("PKDOT");
  term.PushText("*.");  // the first typed key replaces the opening text
  term.PushKey(kKeyEnter);
  std::vector<std::string> listed;
  term.PushKey(kKeyEnter);  // Enter on "."
  term.PushKey(kKeyEsc);
  term.on_wait = [&](HeadlessTerminal&) { listed.push_back(Entry(4) + " " + Entry(7)); };
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(file, ".");
  EXPECT_EQ(mask, "*.");
  EXPECT_EQ(MaskShown(), dos_root + "\\*.*");
  // The typed mask listed only names without an extension; after "." all.
  ASSERT_GE(listed.size(), 2u);
  EXPECT_EQ(listed[listed.size() - 2], "        |.    SUBA    |    ");
  EXPECT_EQ(listed.back(), "        |.    NOTES   |.TXT");
}

TEST_F(PickFileTest, CancellingTheFirstMaskEndsAtOnce) {
  Build("PKCANCEL");
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(mask, "*.*");
  EXPECT_EQ(file, "");
  EXPECT_EQ(HeapInUse(), 0u);
  EXPECT_TRUE(term.input.empty());
  // No list was drawn: the list area is still blank.
  EXPECT_EQ(Chars(4, 3, 42), std::string(42, ' '));
}

TEST_F(PickFileTest, NoMatchBeepsAndAsksAgainWithTheAllFilesSpec) {
  Build("PKNOMAT");
  std::vector<std::string> field_at_wait;
  term.on_wait = [&](HeadlessTerminal& t) {
    field_at_wait.push_back(MaskShown());
    // Typed once the mask asked again is shown (keys typed ahead would be
    // taken during the tone): Esc cancels it, and that pass still lists the
    // directory, where Esc ends.
    if (field_at_wait.size() == 7)
      t.PushKeys({kKeyEsc, kKeyEsc});
  };
  term.PushText("*.XYZ");
  term.PushKey(kKeyEnter);
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(term.tones, std::vector<unsigned>{600});
  EXPECT_GE(clock.SleptMs(), 100u);
  // The waits: 6 keys of the first entry, then the mask asked again opening
  // with the all-files spec, then the list.
  ASSERT_EQ(field_at_wait.size(), 8u);
  EXPECT_EQ(field_at_wait[6], dos_root + "\\*.*");
  EXPECT_EQ(mask, "*.*");
}

TEST_F(PickFileTest, LettersTypedInTheMaskAreUpperCased) {
  Build("PKUPPER");
  term.PushText("readme");
  term.PushKey(kKeyEnter);
  term.PushKey(kKeyEnter);
  EXPECT_EQ(Pick(), kKeyEnter);
  EXPECT_EQ(mask, "README");
  EXPECT_EQ(file, "README");
}

TEST_F(PickFileTest, SubdirectoryEnteredWithEnterListsItsEntries) {
  Build("PKENTSUB");
  term.PushKey(kKeyEnter);
  Downs(6);  // SUBA
  term.PushKey(kKeyEnter);
  std::string first_rows;
  term.on_wait = [&](HeadlessTerminal&) { first_rows = Entry(4) + " " + Entry(5); };
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(file, "SUBA");
  EXPECT_EQ(Cwd(), root_ + "/SUBA");
  EXPECT_EQ(first_rows, "        |.            |..  ");
}

TEST_F(PickFileTest, AFailedChangeOfDirectoryStaysAndListsAgain) {
  Build("PKGONE");
  term.PushKey(kKeyEnter);
  Downs(6);  // SUBA, removed before Enter reaches it
  term.on_wait = [&](HeadlessTerminal& t) {
    if (t.input.size() == 2)
      std::filesystem::remove_all(root_ + "/SUBA");
  };
  term.PushKey(kKeyEnter);
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(Cwd(), root_);
}

TEST_F(PickFileTest, StatusRowShowsDriveAndMemory) {
  Build("PKSTATUS");
  std::string row;
  term.on_wait = [&](HeadlessTerminal&) { row = Row(24); };
  term.PushKey(kKeyEsc);
  Pick();
  EXPECT_EQ(row.substr(1, 78),
            "  Disk Size: 1000000000  Disk Free: 123456789  Free Memory : 268435456" +
                std::string(8, ' '));
  EXPECT_EQ(AttrAt(24, 2), StatusLabelAttr);
  EXPECT_EQ(AttrAt(24, 15), StatusValueAttr);
  EXPECT_EQ(AttrAt(24, 38), StatusValueAttr);
  EXPECT_EQ(AttrAt(24, 63), StatusValueAttr);
  EXPECT_EQ(AttrAt(24, 79), StatusLabelAttr);
}

TEST_F(PickFileTest, TooWideDiskFiguresUseBinaryUnits) {
  Build("PKBIGDSK");
  FsSetDriveSpaceOverride([](std::uint8_t) -> std::optional<FsSpace> {
    return FsSpace{2000000000000LL, -1};
  });
  term.PushKey(kKeyEsc);
  Pick();
  EXPECT_EQ(Chars(24, 15, 6), "1.8T  ");
  EXPECT_EQ(Chars(24, 38, 3), "-1 ");
}

}  // namespace

namespace {

// A spec near the field's width: the mask text and the blanks written after
// it stop at the frame instead of running over it into the rule below.
TEST_F(PickFileTest, LongMaskTextStopsAtTheFrame) {
  MakeRoot("PKLONG");
  std::string rel = "DDDDDDD1/DDDDDDD2/DDDDDDD3/DDDDDDD4/DDDDDDD5";
  Dir(rel);
  File(rel + "/F.TXT");
  ASSERT_EQ(chdir((root_ + "/" + rel).c_str()), 0);
  std::string frame;
  term.on_wait = [&](HeadlessTerminal&) {
    frame += static_cast<char>(CharAt(2, 80));
    frame += static_cast<char>(CharAt(3, 1));
  };
  term.PushKeys({kKeyEnter, kKeyEsc});
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(MaskShown(), "C:\\TMP\\PKLONG\\DDDDDDD1\\DDDDDDD2\\DDDDDDD3\\DDDDDDD4\\DDDDDDD5\\*.*");
  EXPECT_EQ(frame, "\xB3\xC6\xB3\xC6");  // at the mask entry and while browsing
  EXPECT_EQ(CharAt(2, 80), 0xB3);
  EXPECT_EQ(AttrAt(2, 80), FrameAttr);
}

}  // namespace

}  // namespace pickfile
