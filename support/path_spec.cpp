#include <pickfile/support/path_spec.h>

#include <algorithm>
#include <cstring>

#include <pickfile/support/dos_services.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

namespace {

constexpr std::uint16_t kDirectoryBit = 0x10;
constexpr std::uint8_t kCodeOk = 0;
constexpr std::uint8_t kCodePathNotFound = 3;
// Past this length the directory's all-files spec would not fit the
// 80-character outputs.
constexpr std::size_t kLookupLimit = 77;

// Drops characters from the end until what is left ends at a directory.
void CutToDirectory(Text& t) {
  while (!EndsAtDirectory(t))
    t.Truncate(t.Length() - 1);
}

}  // namespace

bool EndsAtDirectory(std::string_view t) {
  return t.empty() || t.back() == ':' || t.back() == '\\';
}

std::uint8_t AttrOfPath(std::string_view path, std::uint16_t& attr) {
  // DOS takes file names zero-terminated and at most 79 characters long.
  char name[80];
  const std::size_t n = std::min<std::size_t>(path.size(), 79);
  std::memcpy(name, path.data(), n);
  name[n] = '\0';
  // FileAttrOf leaves the word 0 on failure.
  FileAttrOf(name, attr);
  return static_cast<std::uint8_t>(DosServices().DosResult & 0xFF);
}

bool SplitSpec(std::string_view spec, PathText& search_spec, PathText& dir_part) {
  Text t = UpperText(StripBoth(spec));
  if (EndsAtDirectory(t)) {
    dir_part = t;
    search_spec = t + "*.*";
    return true;
  }
  if (t.Length() >= kLookupLimit)
    return false;

  std::uint16_t attr = 0;
  const std::uint8_t code = AttrOfPath(t, attr);
  if (code == kCodeOk && (attr & kDirectoryBit) != 0) {
    search_spec = t + "\\*.*";
    dir_part = t + "\\";
    return true;
  }
  if (code == kCodeOk) {
    search_spec = t;
    CutToDirectory(t);
    dir_part = t;
    return true;
  }
  if (code == kCodePathNotFound) {
    search_spec = t;
    CutToDirectory(t);
    // A colon that is not right after a single drive letter names no drive.
    if (!t.Empty() && t.Last() == ':' && t.Length() != 2)
      return false;
    dir_part = t;
    return true;
  }
  return false;
}

}  // namespace pickfile
