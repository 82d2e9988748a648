// Fixtures for picker tests: a small directory tree under /tmp with a fixed
// name (so the mask field shows the same text on every machine), the working
// directory put back afterwards, fixed drive figures.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include <pickfile/platform/dos/dos_fs.h>
#include "headless_env.h"

namespace pickfile {

class PickTest : public HeadlessTest {
 protected:
  // name: 8.3-shaped, unique to the test (tests run in parallel).
  void MakeRoot(const std::string& name) {
    root_ = "/tmp/" + name;
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void SetUp() override {
    HeadlessTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    char buf[4096];
    saved_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
    FsSetDriveSpaceOverride([](std::uint8_t drive) -> std::optional<FsSpace> {
      if (drive != 0 && drive != 3)
        return std::nullopt;
      return FsSpace{1000000000, 123456789};
    });
  }
  void TearDown() override {
    if (chdir(saved_cwd_.c_str()) != 0)
      ADD_FAILURE() << "cannot go back to " << saved_cwd_;
    FsSetDriveSpaceOverride(nullptr);
    if (!root_.empty())
      std::filesystem::remove_all(root_);
    HeadlessTest::TearDown();
  }
  // A file of `size` bytes last written at 2001-02-03 14:05 UTC.
  void File(const std::string& rel, off_t size = 0) {
    std::string p = root_ + "/" + rel;
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << p;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    Stamp(rel);
  }
  void Dir(const std::string& rel) {
    std::filesystem::create_directories(root_ + "/" + rel);
    Stamp(rel);
  }
  void Stamp(const std::string& rel) {
    timespec times[2] = {{981209100, 0}, {981209100, 0}};  // 2001-02-03 14:05:00 UTC
    utimensat(AT_FDCWD, (root_ + "/" + rel).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  void EnterRoot() { ASSERT_EQ(chdir(root_.c_str()), 0); }
  std::string Cwd() const {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
  }

  std::string root_;
  std::string saved_cwd_;
};

}  // namespace pickfile
