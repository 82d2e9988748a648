// Drive space: the true figures of the current directory's file system,
// the tests' override, and the drives that do not exist.
#include <pickfile/platform/dos/dos_fs.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace pickfile {

namespace {

TEST(DriveSpace, TrueFiguresOverrideAndInvalidDrives) {
  FsSetDriveSpaceOverride(nullptr);
  EXPECT_GT(FsDriveSize(0), 0);
  EXPECT_GE(FsDriveFree(0), 0);
  EXPECT_LE(FsDriveFree(0), FsDriveSize(0));
  EXPECT_EQ(FsDriveSize(3), FsDriveSize(0));

  FsSetDriveSpaceOverride([](std::uint8_t) { return FsSpace{std::int64_t{5} << 40, 2048000}; });
  EXPECT_EQ(FsDriveSize(0), std::int64_t{5} << 40);
  EXPECT_EQ(FsDriveFree(3), 2048000);
  for (int d : {1, 2, 4, 26, 255}) {
    const auto drive = static_cast<std::uint8_t>(d);
    EXPECT_EQ(FsDriveFree(drive), -1) << int{drive};
    EXPECT_EQ(FsDriveSize(drive), -1) << int{drive};
  }
  FsSetDriveSpaceOverride(nullptr);
}

}  // namespace

}  // namespace pickfile
