// The current drive and directory: what 19h, 0Eh, 47h and 3Bh answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pickfile/platform/dos/dos_fs.h>
#include "internal/held_names.h"
#include "internal/resolve.h"

namespace pickfile {

std::uint8_t FsCurrentDrive() {
  return 2;
}

void FsSelectDrive(std::uint8_t) {}

bool FsCurrentDir(std::uint8_t drive, char out[64]) {
  if (!IsDriveC(drive))
    return false;
  std::string cwd = FsCurrentHostDir();
  if (cwd.empty() || cwd[0] != '/')
    return false;
  FsOutcome<std::string> dos = DosPathOf(cwd);
  if (!dos.ok())
    return false;
  // What the path was just called goes on meaning these directories.
  TheHeldNames().HoldCurrentPath(cwd, dos.value);
  std::memcpy(out, dos.value.c_str(), dos.value.size() + 1);
  return true;
}

std::uint16_t FsChangeDir(const char* zpath) {
  FsOutcome<std::string_view> rest = StripDrive(zpath);
  if (!rest.ok() || *zpath == '\0')
    return kDosPathNotFound;
  FsOutcome<std::string> r = ResolveRest(rest.value);
  if (!r.ok())
    return kDosPathNotFound;
  char* real = realpath(r.value.c_str(), nullptr);
  if (!real)
    return kDosPathNotFound;
  std::string target = real;
  std::free(real);
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return kDosPathNotFound;
  // A picker has nothing to show where it may not list.
  if (faccessat(AT_FDCWD, target.c_str(), R_OK | X_OK, AT_EACCESS) != 0)
    return kDosAccessDenied;
  if (!DosPathOf(target).ok())
    return kDosPathNotFound;
  if (chdir(target.c_str()) != 0)
    return errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
  return kDosOk;
}

}  // namespace pickfile
