/*
 * Turns what the host says of a file into DOS attributes and packed DOS timestamps. Results of
 * stat or statx are reduced to FileFacts, which AttrOf weighs against the caller's credentials;
 * StampPacker converts modification times separately. FsGetAttributes runs the attribute path for
 * a single DOS name, from resolving it to the final bits. The credentials live in the DOS view and
 * are reloaded when the effective user or group changes.
 */
#include "internal/attributes.h"

#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <pickfile/platform/dos/dos_fs.h>
#include "internal/dos_names.h"
#include "internal/dos_view.h"
#include "internal/resolve.h"

namespace pickfile {

namespace {

// A year off either end of the range clamps whatever the zone, and the
// quarter-hour arithmetic would overflow near the ends of time_t (a tmpfs
// file may carry any 64-bit stamp).
constexpr std::time_t kLongBefore = 283996800;  // 1979-01-01 00:00:00 UTC
constexpr std::time_t kLongAfter = 4417977600;  // 2110-01-01 00:00:00 UTC

// Only the first class that fits decides, as in the POSIX check: with mode 0464 the owner may not
// write although a group member may. The groups must be sorted for the binary search.
bool MayWrite(const FileFacts& f, const Credentials& c) {
  if (c.euid == 0)
    return true;
  if (f.uid == c.euid)
    return f.mode & S_IWUSR;
  if (std::binary_search(c.groups.begin(), c.groups.end(), f.gid))
    return f.mode & S_IWGRP;
  return f.mode & S_IWOTH;
}

// The year has seven bits, counted from 1980, and seconds are stored halved. 2024-03-15 13:45:30
// gives date 0x586F and time 0x6DAF, so 0x586F6DAF. With the date in the high half, packed stamps
// compare in time order.
std::uint32_t PackFields(int year, unsigned mon, unsigned day, long hour, long min, long sec) {
  if (year < 1980)
    return kStampMin;
  if (year > 2107)
    return kStampMax;
  auto date = static_cast<std::uint32_t>((year - 1980) << 9) | mon << 5 | day;
  auto time = static_cast<std::uint32_t>(hour << 11 | min << 5 | sec / 2);
  return date << 16 | time;
}

std::uint32_t PackSlow(std::time_t t) {
  struct tm tm;
  // This fails when the year does not fit, so the sign tells which end to clamp to.
  if (!localtime_r(&t, &tm))
    return t < 0 ? kStampMin : kStampMax;
  return PackFields(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                    static_cast<unsigned>(tm.tm_mday), tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Seconds since 1970 in local time, packed.
std::uint32_t PackLocal(std::time_t local) {
  using namespace std::chrono;
  const sys_seconds at{seconds{local}};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss clock{at - day};
  return PackFields(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                    static_cast<unsigned>(date.day()), clock.hours().count(),
                    clock.minutes().count(), static_cast<long>(clock.seconds().count()));
}

}  // namespace

const Credentials& CurrentCredentials() {
  Credentials& c = TheDosView().credentials;
  uid_t u = geteuid();
  gid_t g = getegid();
  // A loaded list holds at least the effective group, so an empty one means nothing was loaded
  // yet.
  if (u != c.euid || g != c.egid || c.groups.empty()) {
    c.euid = u;
    c.egid = g;
    int n = getgroups(0, nullptr);
    c.groups.assign(n > 0 ? static_cast<std::size_t>(n) : 0, 0);
    // The second call may return fewer groups, or -1, which leaves the list empty here.
    if (n > 0)
      c.groups.resize(static_cast<std::size_t>(std::max(0, getgroups(n, c.groups.data()))));
    // getgroups need not include the effective group.
    c.groups.push_back(g);
    std::sort(c.groups.begin(), c.groups.end());
  }
  return c;
}

FileFacts FactsOf(const struct stat& st) {
  return {st.st_mode, st.st_uid, st.st_gid, st.st_dev, st.st_size, st.st_mtime};
}

FileFacts FactsOf(const struct statx& st) {
  return {st.stx_mode,
          st.stx_uid,
          st.stx_gid,
          makedev(st.stx_dev_major, st.stx_dev_minor),
          static_cast<std::int64_t>(st.stx_size),
          st.stx_mtime.tv_sec};
}

// The birth time tells apart two files that used the same inode number in turn; where it is not
// reported it counts as 0. The final OR keeps the tag from ever being 0.
std::uint32_t IdentityTag(const struct statx& st) {
  std::uint64_t born = 0;
  if (st.stx_mask & STATX_BTIME)
    born = static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
  // splitmix64's mixing step over each part in turn.
  std::uint64_t h = 0;
  for (std::uint64_t part : {std::uint64_t{st.stx_dev_major} << 32 | st.stx_dev_minor,
                             std::uint64_t{st.stx_ino}, born}) {
    h += part + 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
  }
  return static_cast<std::uint32_t>(h >> 32) | 1;
}

bool IsHiddenName(std::string_view host) {
  return !host.empty() && host[0] == '.' && !IsDotName(host);
}

std::uint8_t KindAttr(bool dir, bool regular) {
  return dir ? kAttrDirectory : regular ? kAttrArchive : kAttrSystem;
}

std::uint8_t AttrOf(const FileFacts& f, bool hidden, bool read_only_fs, const Credentials& who) {
  std::uint8_t a = KindAttr(S_ISDIR(f.mode), S_ISREG(f.mode));
  if (hidden)
    a |= kAttrHidden;
  if (read_only_fs || !MayWrite(f, who))
    a |= kAttrReadOnly;
  return a;
}

std::uint32_t StampPacker::Pack(std::time_t t) {
  if (t < kLongBefore)
    return kStampMin;
  if (t > kLongAfter)
    return kStampMax;
  // Quarter-hour buckets: 1000000000 falls in bucket 1111111, which runs from 999999900 to
  // 1000000799.
  std::time_t bucket = t / 900;
  Cached& c = cache_[static_cast<std::size_t>(bucket) % cache_.size()];
  if (!c.valid || c.bucket != bucket) {
    // Cleared before the lookups, so a failure cannot leave the old offset marked valid for the
    // new bucket.
    c.valid = false;
    c.bucket = bucket;
    std::time_t from = bucket * 900, to = from + 899;
    struct tm a, b;
    if (!localtime_r(&from, &a) || !localtime_r(&to, &b))
      return PackSlow(t);
    c.offset = a.tm_gmtoff;
    // Differing offsets mean the zone changes within this quarter hour, so its stamps each go
    // through PackSlow.
    c.valid = a.tm_gmtoff == b.tm_gmtoff;
  }
  if (!c.valid)
    return PackSlow(t);
  return PackLocal(t + c.offset);
}

std::uint16_t FsGetAttributes(const char* zname, std::uint16_t* attr) {
  *attr = 0;
  FsOutcome<std::string_view> rest = StripDrive(zname);
  if (!rest.ok())
    return rest.code;
  if (rest.value.empty())
    return kDosFileNotFound;
  SplitPath split = SplitLast(rest.value);
  // A wildcard never names an existing entry.
  if (split.last.find_first_of("*?") != std::string_view::npos)
    return ResolveRest(split.dir).ok() ? kDosFileNotFound : kDosPathNotFound;
  FsOutcome<std::string> r = ResolveRest(rest.value);
  if (!r.ok())
    return r.code;
  const std::string& host = r.value;
  struct stat st;
  // A link whose target is gone fails stat but passes lstat; being neither directory nor regular
  // file, it gets the system attribute.
  if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0)
    return kDosFileNotFound;
  struct statvfs vfs;
  bool read_only_fs = statvfs(host.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  // For the root the part after the slash is empty, which IsHiddenName takes as not hidden.
  std::string_view base = std::string_view(host).substr(host.rfind('/') + 1);
  *attr = AttrOf(FactsOf(st), IsHiddenName(base), read_only_fs, CurrentCredentials());
  return kDosOk;
}

}  // namespace pickfile
