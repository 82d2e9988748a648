// The DOS attributes and stamps of host files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

namespace pickfile {

// 1980-01-01 00:00:00 and 2107-12-31 23:59:58, packed.
constexpr std::uint32_t kStampMin = 0x00210000;
constexpr std::uint32_t kStampMax = 0xFF9FBF7D;

// Who looks: the effective user and group and the supplementary groups.
struct Credentials {
  uid_t euid = static_cast<uid_t>(-1);
  gid_t egid = static_cast<gid_t>(-1);
  std::vector<gid_t> groups;  // sorted, the effective group among them
};
// Read once for each effective user and group (a forked test child that
// drops its privileges reads them anew). Main thread only.
const Credentials& CurrentCredentials();

// What the attributes and the record need of a file's status.
struct FileFacts {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t dev = 0;
  std::int64_t size = 0;
  std::time_t mtime = 0;
};
FileFacts FactsOf(const struct stat& st);
FileFacts FactsOf(const struct statx& st);
// A mark of which file a status is: of its device, inode and birth time
// (where the file system keeps one: a removed file's inode is soon given to
// a new file). Never 0.
std::uint32_t IdentityTag(const struct statx& st);

bool IsHiddenName(std::string_view host);
// Directory, archive (a regular file) or system (anything else).
std::uint8_t KindAttr(bool dir, bool regular);
// Read-only is what the user may not write, from the mode alone.
std::uint8_t AttrOf(const FileFacts& f, bool hidden, bool read_only_fs, const Credentials& who);

// Local time packed as DOS packs it. The offset from UTC is asked of the C
// library once for each quarter of an hour (zones move on quarter hours):
// a large directory would otherwise spend a good part of its listing in
// localtime_r. One packer per thread.
class StampPacker {
 public:
  std::uint32_t Pack(std::time_t t);

 private:
  struct Cached {
    bool valid = false;
    std::time_t bucket = 0;
    long offset = 0;
  };
  std::array<Cached, 64> cache_{};
};

}  // namespace pickfile
