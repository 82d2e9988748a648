// What the view has shown of host directories: the entries of a directory's
// last search, and the components of the current directory as last described.
// A DOS name the user saw keeps meaning the host entry it meant then, checked
// at the moment of use (the same inode, device and birth), so an entry made
// or removed beside it can shift the aliases of others without putting
// another entry in its place.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/chunked_store.h"
#include "internal/dir_reader.h"

namespace pickfile {

// The identity mark of the file at a host path now (links followed where
// they lead somewhere, the link's own otherwise), if there is one.
std::optional<std::uint32_t> IdentityTagOf(const std::string& path);

// What a held name means now.
struct HeldAnswer {
  enum Kind : std::uint8_t {
    NotHeld,  // never shown: the name is looked up as it stands
    Here,     // the entry shown is still there, by the host name in host
    Gone,     // the entry shown is gone, or another stands in its place
  };
  Kind kind = NotHeld;
  std::string host;
};

// The entries one search delivered: each one's DOS name and what tells the
// entry (the directory's inode word and the file's identity mark). Host names
// are not kept, a large directory's would cost as much again: the host name
// of an entry is found again when it is used.
//
// Entries are held in the answer's order, so an entry's place in the answer
// is its index: a status read after the answer was handed out (a deferred
// search) marks its entry by its place.
class ShownListing {
 public:
  // Room for count places, each then set once, by any thread.
  void Resize(std::size_t count) { entries_.Resize(count); }
  // The entry at a place; tag 0 while its status is not read. "." and ".."
  // keep their places but are resolved as themselves, never by a listing.
  void Set(std::uint32_t place, std::string_view dos, std::uint64_t ino, std::uint32_t tag);
  // The mark of the entry at place, once its status is read.
  void SetTag(std::uint32_t place, std::uint32_t tag) {
    if (place < entries_.size())
      entries_[place].tag = tag;
  }

  std::size_t size() const { return entries_.size(); }
  // The DOS name of the entry at place, zero-padded to 12 bytes, not
  // terminated at 12.
  const char* DosAt(std::size_t place) const { return entries_[place].dos; }
  static constexpr std::size_t kDosBytes = 12;
  // What the entry shown as dos means now in the host directory dir.
  HeldAnswer HostNameOf(const std::string& dir, std::string_view dos) const;
  // The DOS name shown for the entry host of dir, while it is still the entry
  // that was shown.
  std::optional<std::string> DosNameOf(const std::string& dir, const std::string& host) const;

 private:
  struct Entry {
    std::uint32_t ino_low;  // the rest of a larger inode word is in high_
    std::uint32_t tag;      // 0: the search could not take its status
    char dos[12];           // zero-padded, not terminated at 12
    std::string_view Dos() const { return {dos, strnlen(dos, sizeof dos)}; }
  };
  static_assert(sizeof(Entry) == 20);
  // The inode word of the entry at place.
  std::uint64_t InoAt(std::size_t place) const;
  // Whether host in dir is the entry shown at place.
  bool IsEntry(const std::string& dir, const std::string& host, std::size_t place) const;
  HeldAnswer Locate(const std::string& dir, std::size_t place) const;

  // In small pieces rather than one block: a large listing fits in the room
  // that the search's reading let go, where one block would be memory anew.
  ChunkedArray<Entry, 8> entries_;
  // The high words of inode words of more than 32 bits, by place, made at
  // the first such word: most file systems have none, and a million entries
  // keep four bytes each less; one that has them (a large file system, an
  // overlay's) gives most of its entries one, so each place has its word.
  std::unique_ptr<std::uint32_t[]> high_;
  std::atomic<std::uint32_t*> high_at_{nullptr};  // high_, for any thread
  std::mutex high_mu_;                            // Set is called by any thread
};

class HeldNames {
 public:
  // The last search of dir, in place of the one before. The search keeps a
  // weak hold to mark the entries whose status it reads later.
  void HoldListing(const std::string& dir, std::shared_ptr<ShownListing> listing);
  // Lets go of dir's last search as a new one begins, so that a large
  // directory read again is not held twice at once.
  void Forget(const std::string& dir);
  // The current directory host_path was just described as dos_path (its DOS
  // names joined by "\", no drive, no leading "\").
  void HoldCurrentPath(const std::string& host_path, std::string_view dos_path);

  // What the DOS name dos of an entry of dir means, if the view showed it:
  // the current directory's components first, then dir's last search.
  HeldAnswer HostNameOf(const std::string& dir, std::string_view dos);
  // The DOS name the view showed for the entry host of dir, if it is still
  // that entry.
  std::optional<std::string> DosNameOf(const std::string& dir, const std::string& host);

 private:
  struct Component {
    std::string dir;  // the host directory it stands in
    std::string host;
    std::string dos;
    std::uint32_t tag;
    std::string path;  // dir and host joined
  };
  // The component of the current path that stands in dir under a name that
  // matches, while the process stands in it or below it; the components the
  // process has left are forgotten.
  const Component* OnCurrentPath(const std::string& dir,
                                 const std::function<bool(const Component&)>& matches);
  const ShownListing* ListingOf(const std::string& dir) const;

  std::vector<Component> current_path_;
  // The most recent first.
  std::list<std::pair<std::string, std::shared_ptr<ShownListing>>> listings_;
};

HeldNames& TheHeldNames();

}  // namespace pickfile
