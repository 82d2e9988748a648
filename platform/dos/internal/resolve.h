// DOS paths and host paths, both ways: which host entry a DOS path names, and
// the DOS path of a host directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pickfile/platform/dos/dos_fs.h>
#include "internal/fs_outcome.h"

namespace pickfile {

// A DOS path after "C:\" fits 59 characters, so the all-files spec of any
// current directory fits the mask field whole.
constexpr std::size_t kMaxDosPath = 59;

// Drive 0 (the default) and 3 are C:, the one drive there is.
constexpr bool IsDriveC(std::uint8_t drive) {
  return drive == 0 || drive == 3;
}

std::string JoinHost(const std::string& dir, std::string_view name);

// The path after its drive; 3 when the drive is not C: or a colon stands
// anywhere but after one leading letter.
FsOutcome<std::string_view> StripDrive(std::string_view p);

struct SplitPath {
  std::string_view dir;  // with its trailing separator, so "\" stays the root
  std::string_view last;
};
SplitPath SplitLast(std::string_view p);

// The host path of a DOS path whose drive has been taken off, relative ones
// against the working directory. A missing last component is 2, a missing
// directory on the way 3.
FsOutcome<std::string> ResolveRest(std::string_view rest);

// The DOS path (no drive, no leading "\") of an absolute host path; 3 when it
// would be longer than a current directory may be.
FsOutcome<std::string> DosPathOf(const std::string& host);

}  // namespace pickfile
