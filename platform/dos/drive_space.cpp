// Drive space (36h): that of the file system holding the current directory.
#include <sys/statvfs.h>

#include <functional>
#include <optional>

#include <pickfile/platform/dos/dos_fs.h>
#include "internal/fs_outcome.h"
#include "internal/resolve.h"

namespace pickfile {

namespace {

std::function<std::optional<FsSpace>(std::uint8_t)> g_space_override;

// The drive is checked first, so the override is asked about drive C only; when it returns
// nothing, the file system answers.
FsOutcome<FsSpace> DriveSpace(std::uint8_t drive) {
  if (!IsDriveC(drive))
    return FsOutcome<FsSpace>::Fail(kDosInvalidDrive);
  if (g_space_override) {
    if (std::optional<FsSpace> s = g_space_override(drive))
      return FsOutcome<FsSpace>::Ok(*s);
  }
  struct statvfs v;
  // A failed query still counts as success with zero sizes, so callers see 0 here and -1 only for
  // a wrong drive.
  if (statvfs(".", &v) != 0)
    return FsOutcome<FsSpace>::Ok({0, 0});
  // Widened before multiplying: 1000 blocks of 4096 bytes give 4096000.
  auto unit = static_cast<std::int64_t>(v.f_frsize);
  return FsOutcome<FsSpace>::Ok(
      {static_cast<std::int64_t>(v.f_blocks) * unit, static_cast<std::int64_t>(v.f_bavail) * unit});
}

}  // namespace

std::int64_t FsDriveFree(std::uint8_t drive) {
  FsOutcome<FsSpace> s = DriveSpace(drive);
  return s.ok() ? s.value.free : -1;
}

std::int64_t FsDriveSize(std::uint8_t drive) {
  FsOutcome<FsSpace> s = DriveSpace(drive);
  return s.ok() ? s.value.size : -1;
}

// An empty function takes the override away again.
void FsSetDriveSpaceOverride(std::function<std::optional<FsSpace>(std::uint8_t drive)> f) {
  g_space_override = std::move(f);
}

}  // namespace pickfile
