#include "internal/held_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <pickfile/platform/ascii_case.h>
#include "internal/attributes.h"
#include "internal/dir_cache.h"
#include "internal/dir_stream.h"
#include "internal/dos_names.h"
#include "internal/dos_view.h"
#include "internal/resolve.h"

namespace pickfile {

namespace {

// The last searches of a few directories, the one on the screen among them;
// past this many entries in all only the newest is kept.
constexpr std::size_t kMaxListings = 4;
constexpr std::size_t kHeldEntries = std::size_t{1} << 16;

std::optional<std::uint32_t> TagOfStatx(const char* path, int flags) {
  struct statx sx;
  if (statx(AT_FDCWD, path, flags | AT_NO_AUTOMOUNT, STATX_INO | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  return IdentityTag(sx);
}

// Listings are held by the physical path, as resolution walks: a searched
// link to a directory is the directory it leads to.
std::string PhysicalPath(const std::string& dir) {
  char* real = realpath(dir.c_str(), nullptr);
  if (!real)
    return {};
  std::string physical = real;
  std::free(real);
  return physical;
}

// Splits p at sep, empty parts left out.
std::vector<std::string_view> Parts(std::string_view p, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0; pos < p.size();) {
    std::size_t end = std::min(p.find(sep, pos), p.size());
    if (end > pos)
      out.push_back(p.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::uint32_t> IdentityTagOf(const std::string& path) {
  // As the search takes the status: a broken link or a loop is itself.
  if (std::optional<std::uint32_t> tag = TagOfStatx(path.c_str(), 0))
    return tag;
  return TagOfStatx(path.c_str(), AT_SYMLINK_NOFOLLOW);
}

void ShownListing::Set(std::uint32_t place,
                       std::string_view dos,
                       std::uint64_t ino,
                       std::uint32_t tag) {
  Entry& e = entries_[place];
  e.ino_low = static_cast<std::uint32_t>(ino);
  e.tag = tag;
  if (const auto high = static_cast<std::uint32_t>(ino >> 32); high != 0) {
    std::uint32_t* words = high_at_.load(std::memory_order_acquire);
    if (!words) {
      std::lock_guard lock(high_mu_);
      if (!high_) {
        high_ = std::make_unique<std::uint32_t[]>(entries_.size());
        high_at_.store(high_.get(), std::memory_order_release);
      }
      words = high_.get();
    }
    words[place] = high;
  }
  std::memset(e.dos, 0, sizeof e.dos);
  std::memcpy(e.dos, dos.data(), std::min(dos.size(), sizeof e.dos));
}

std::uint64_t ShownListing::InoAt(std::size_t place) const {
  std::uint64_t ino = entries_[place].ino_low;
  if (const std::uint32_t* words = high_at_.load(std::memory_order_acquire))
    ino |= std::uint64_t{words[place]} << 32;
  return ino;
}

bool ShownListing::IsEntry(const std::string& dir,
                           const std::string& host,
                           std::size_t place) const {
  const Entry& e = entries_[place];
  const std::string path = JoinHost(dir, host);
  // Without a mark (the search could not take its status) the inode word
  // alone tells it. With one the mark does: a mount point's own inode is
  // not the one its directory names.
  if (e.tag == 0) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && st.st_ino == InoAt(place);
  }
  return IdentityTagOf(path) == e.tag;
}

HeldAnswer ShownListing::Locate(const std::string& dir, std::size_t place) const {
  const Entry& e = entries_[place];
  // An 8.3 name is its own host name; a subdirectory's alias the search
  // taught the cache. Either is one look, while it is still the entry.
  std::string guess = ToHost(e.Dos());
  if (IsEntry(dir, guess, place))
    return {HeldAnswer::Here, std::move(guess)};
  if (std::optional<std::string> learnt = TheDirCache().HostNameOf(dir, e.Dos())) {
    if (IsEntry(dir, *learnt, place))
      return {HeldAnswer::Here, std::move(*learnt)};
  }
  // Otherwise the directory is read again for the entry its inode names;
  // nothing is named or statted but the entry found.
  DirStream d(dir);
  if (d.OpenCode() != kDosOk)
    return {HeldAnswer::Gone, {}};
  const std::uint64_t ino = InoAt(place);
  while (dirent* de = d.Next()) {
    if (de->d_ino == ino && !IsDotName(de->d_name) && IsEntry(dir, de->d_name, place))
      return {HeldAnswer::Here, de->d_name};
  }
  return {HeldAnswer::Gone, {}};
}

HeldAnswer ShownListing::HostNameOf(const std::string& dir, std::string_view dos) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (EqualFolded(e.Dos(), dos) && !IsDotName(e.Dos()))
      return Locate(dir, i);
  }
  return {};
}

std::optional<std::string> ShownListing::DosNameOf(const std::string& dir,
                                                   const std::string& host) const {
  struct stat st;
  if (lstat(JoinHost(dir, host).c_str(), &st) != 0)
    return std::nullopt;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.ino_low == static_cast<std::uint32_t>(st.st_ino) && InoAt(i) == st.st_ino &&
        !IsDotName(e.Dos()) && IsEntry(dir, host, i))
      return std::string(e.Dos());
  }
  return std::nullopt;
}

HeldNames& TheHeldNames() {
  return TheDosView().held;
}

void HeldNames::Forget(const std::string& dir) {
  const std::string physical = PhysicalPath(dir);
  listings_.remove_if([&](const auto& l) { return l.first == physical; });
}

void HeldNames::HoldListing(const std::string& dir, std::shared_ptr<ShownListing> listing) {
  std::string physical = PhysicalPath(dir);
  if (physical.empty())
    return;
  listings_.remove_if([&](const auto& l) { return l.first == physical; });
  listings_.emplace_front(std::move(physical), std::move(listing));
  std::size_t total = 0;
  for (const auto& l : listings_)
    total += l.second->size();
  while (listings_.size() > kMaxListings || (listings_.size() > 1 && total > kHeldEntries)) {
    total -= listings_.back().second->size();
    listings_.pop_back();
  }
}

void HeldNames::HoldCurrentPath(const std::string& host_path, std::string_view dos_path) {
  current_path_.clear();
  const std::vector<std::string_view> hosts = Parts(host_path, '/');
  const std::vector<std::string_view> dos = Parts(dos_path, '\\');
  if (hosts.size() != dos.size())
    return;
  std::string dir = "/";
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    std::string path = JoinHost(dir, hosts[i]);
    std::optional<std::uint32_t> tag = IdentityTagOf(path);
    if (!tag)
      return;
    current_path_.push_back({dir, std::string(hosts[i]), std::string(dos[i]), *tag, path});
    dir = std::move(path);
  }
}

const ShownListing* HeldNames::ListingOf(const std::string& dir) const {
  for (const auto& l : listings_) {
    if (l.first == dir)
      return l.second.get();
  }
  return nullptr;
}

const HeldNames::Component* HeldNames::OnCurrentPath(
    const std::string& dir,
    const std::function<bool(const Component&)>& matches) {
  auto it = std::find_if(current_path_.begin(), current_path_.end(),
                         [&](const Component& c) { return c.dir == dir && matches(c); });
  if (it == current_path_.end())
    return nullptr;
  // A directory the process has left (or that was moved from under it) is
  // no longer on its path: from there on the path is forgotten.
  const std::string cwd = FsCurrentHostDir();
  const bool on_it = cwd.compare(0, it->path.size(), it->path) == 0 &&
                     (cwd.size() == it->path.size() || cwd[it->path.size()] == '/');
  if (!on_it) {
    current_path_.erase(it, current_path_.end());
    return nullptr;
  }
  return &*it;
}

HeldAnswer HeldNames::HostNameOf(const std::string& dir, std::string_view dos) {
  if (const Component* c =
          OnCurrentPath(dir, [&](const Component& k) { return EqualFolded(k.dos, dos); })) {
    if (IdentityTagOf(c->path) != c->tag)
      return {HeldAnswer::Gone, {}};
    return {HeldAnswer::Here, c->host};
  }
  const ShownListing* l = ListingOf(dir);
  return l ? l->HostNameOf(dir, dos) : HeldAnswer{};
}

std::optional<std::string> HeldNames::DosNameOf(const std::string& dir, const std::string& host) {
  if (const Component* c = OnCurrentPath(dir, [&](const Component& k) { return k.host == host; })) {
    if (IdentityTagOf(c->path) == c->tag)
      return c->dos;
  }
  const ShownListing* l = ListingOf(dir);
  return l ? l->DosNameOf(dir, host) : std::nullopt;
}

}  // namespace pickfile
