// What the view has shown of host directories: the entries of a directory's
// last search, and the components of the current directory as last described.
// A DOS name the user saw keeps meaning the host entry it meant then, checked
// at the moment of use (the same device and inode), so an entry made or
// removed beside it can shift the aliases of others without putting another
// entry in its place.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dir_reader.h"

namespace pickfile {

// Which file an entry is: its device and inode, links followed where they
// lead somewhere, the link's own otherwise. An inode freed by a removal is
// soon given to a new file, which the birth time tells apart where the file
// system keeps one (0 where it does not).
struct EntryId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t born_ns = 0;
  bool Known() const { return dev != 0 || ino != 0; }
  bool Same(const EntryId& now) const {
    return dev == now.dev && ino == now.ino &&
           (born_ns == 0 || now.born_ns == 0 || born_ns == now.born_ns);
  }
};
// The identity of the entry at a host path now, if there is one.
std::optional<EntryId> EntryIdOf(const std::string& path);

// What a held name means now.
struct HeldAnswer {
  enum Kind : std::uint8_t {
    kNotHeld,  // never shown: the name is looked up as it stands
    kHere,     // the entry shown is still there, by the host name in host
    kGone,     // the entry shown is gone, or another stands in its place
  };
  Kind kind = kNotHeld;
  std::string host;
};

// The entries one search delivered, with their host names and identities.
class ShownListing {
 public:
  // The delivered entries of r, in the order they were delivered; takes the
  // host names of the batches that hold any of them.
  static ShownListing Of(DirRead& r, const std::vector<std::uint32_t>& order);

  std::size_t size() const { return entries_.size(); }
  // What the entry shown as dos means now in the host directory dir.
  HeldAnswer HostNameOf(const std::string& dir, std::string_view dos) const;
  // The DOS name shown for the entry host of dir, while it is still the entry
  // that was shown.
  std::optional<std::string> DosNameOf(const std::string& dir, std::string_view host) const;

 private:
  struct Entry {
    EntryId id;
    std::uint32_t at;  // the entry's place in the directory: its batch and its slot
    char dos[12];      // zero-padded, not terminated at 12
    std::string_view Dos() const { return {dos, strnlen(dos, sizeof dos)}; }
  };
  std::string_view HostOf(const Entry& e) const;
  bool StillThere(const std::string& dir, const Entry& e) const;

  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<EntryBatch::Names>> names_;  // by batch, null where none was shown
};

class HeldNames {
 public:
  // The last search of dir, in place of the one before.
  void HoldListing(const std::string& dir, ShownListing listing);
  // The current directory host_path was just described as dos_path (its DOS
  // names joined by "\", no drive, no leading "\").
  void HoldCurrentPath(const std::string& host_path, std::string_view dos_path);

  // What the DOS name dos of an entry of dir means, if the view showed it:
  // the current directory's components first, then dir's last search.
  HeldAnswer HostNameOf(const std::string& dir, std::string_view dos);
  // The DOS name the view showed for the entry host of dir, if it is still
  // that entry.
  std::optional<std::string> DosNameOf(const std::string& dir, std::string_view host);

 private:
  struct Component {
    std::string dir;  // the host directory it stands in
    std::string host;
    std::string dos;
    EntryId id;
    std::string path;  // dir and host joined
  };
  // The component of the current path that stands in dir under a name that
  // matches, while the process stands in it or below it; the components the
  // process has left are forgotten.
  const Component* OnCurrentPath(const std::string& dir,
                                 const std::function<bool(const Component&)>& matches);
  const ShownListing* ListingOf(const std::string& dir) const;

  std::vector<Component> current_path_;
  std::list<std::pair<std::string, ShownListing>> listings_;  // the most recent first
};

HeldNames& TheHeldNames();

}  // namespace pickfile
