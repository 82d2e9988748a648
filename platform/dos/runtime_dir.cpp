/*
 * Joins the drive and path that the DOS calls give separately into one text, and changes directory
 * by selecting a named drive first.
 */
#include <pickfile/platform/dos/runtime_dir.h>

#include <string>

#include <pickfile/platform/ascii_case.h>
#include <pickfile/platform/dos/dos_fs.h>

namespace pickfile {

namespace {
// The longest path the runtime hands to change directory.
constexpr std::size_t kMaxChdirPath = 127;
}  // namespace

Text RuntimeCurrentDir() {
  Text t;
  // Drives count from 0 here, so 2 gives "C".
  t.Append(static_cast<char>('A' + FsCurrentDrive()));
  t.Append(":\\");
  char path[64];
  // On failure path may hold no text, so it is not read.
  if (FsCurrentDir(0, path))
    t.Append(path);
  return t;
}

void ChangeCurrentDir(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    char letter = AsciiUpper(path[0]);
    if (letter >= 'A' && letter <= 'Z') {
      FsSelectDrive(static_cast<std::uint8_t>(letter - 'A'));
      if (path.size() == 2)
        return;
    }
  }
  // The copy ends in a null, which a view need not; the drive prefix stays and counts towards the
  // limit.
  std::string z(path.substr(0, kMaxChdirPath));
  FsChangeDir(z.c_str());
}

}  // namespace pickfile
