// The DOS names of one directory's entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/chunked_store.h"
#include "internal/dos_names.h"
#include "internal/slot_table.h"

namespace pickfile {

// What a host name alone says of its DOS name, worked out by any thread.
struct NamePrep {
  enum Kind : std::uint8_t { Dot, Short, Long };
  Kind kind = Dot;
  bool lower = false;  // a short name with a letter a to z
  bool upper = false;  // a short name with a letter A to Z
  bool tilde = false;  // a short name with "~", which an alias may meet
  DosName dos{};       // the name of a dot entry or a short name
  AliasParts parts{};  // the parts of a long name's alias
  std::uint64_t parts_hash = 0;
};
// scratch: room for the code page form, kept from call to call.
NamePrep PrepareName(std::string_view host, std::string& scratch);

// Works out the names in one pass: 8.3 names are known at once, the rest wait
// for their aliases until the whole directory has been seen. Only the names
// that need an alias keep their host names, and those without the part that
// all of them share.
class DosNamer {
 public:
  // Where another keeps a host name whole: its first `skip` bytes are those
  // of the keeper's first name, the rest is in the keeper's store at ref.
  struct KeptHost {
    std::uint32_t ref;
    std::uint16_t skip;
  };
  // The host names given with a KeptHost from now on are read where their
  // keeper holds them, which outlives the naming, rather than copied.
  void ReadHostsFrom(const std::string& first, const NameStore& store) {
    kept_first_ = &first;
    kept_store_ = &store;
  }

  // The next entry, in the directory's own order.
  void Add(std::string_view host) { Add(host, PrepareName(host, cp_)); }
  void Add(std::string_view host, const NamePrep& prep, const KeptHost* kept = nullptr);
  // Settles case twins and gives every remaining name its alias.
  void Finish();

  std::size_t size() const { return names_.size(); }
  const DosName& Name(std::size_t i) const { return names_[i]; }
  // Lets go of every name.
  void Clear() { names_.clear(); }

 private:
  struct Long {
    std::uint32_t entry = 0;
    std::uint32_t ref = 0;    // where the rest of the host name is kept until the sort
    std::uint32_t group = 0;  // the alias parts it shares with others
    std::uint16_t host_len = 0;
    // The first bytes, the same as in the first name, that are not kept; the
    // top bit: the name is read where its keeper holds it.
    std::uint16_t skip = 0;
    static constexpr std::uint16_t kKept = 0x8000;
    std::size_t Skip() const { return skip & ~kKept; }
  };
  // Eight bytes of a host name from some depth on, big-endian, zero past its
  // end (a name holds no zero byte, so a prefix sorts first), then the name's
  // place in the queue, so that equal chunks keep the order they came in.
  struct ChunkKey {
    std::uint32_t hi, lo;
    std::uint32_t at;
    bool SameChunk(const ChunkKey& o) const { return hi == o.hi && lo == o.lo; }
    static constexpr std::size_t kBytes = 12;
    static std::uint8_t ByteOf(const ChunkKey& k, std::size_t i) {
      const std::uint32_t word = i < 4 ? k.hi : i < 8 ? k.lo : k.at;
      return static_cast<std::uint8_t>(word >> (24 - 8 * (i % 4)));
    }
  };

  void Queue(std::uint32_t index,
             std::string_view host,
             const AliasParts& parts,
             std::uint64_t parts_hash,
             const KeptHost* kept = nullptr);
  // The host name's bytes from Skip() on.
  const char* RestOf(const Long& l) const;
  std::uint32_t GroupOf(const AliasParts& parts, std::uint64_t hash);
  void SettleTwins();
  unsigned char ByteAt(const Long& l, std::size_t d) const;
  std::uint64_t ChunkAt(const Long& l, std::size_t d) const;
  void SetChunk(ChunkKey& k, std::size_t d) const;
  bool LessFrom(const Long& a, const Long& b, std::size_t d) const;
  void SortByHost(ChunkKey* first, ChunkKey* last, std::size_t d, unsigned helpers) const;
  std::vector<ChunkKey> LongsInHostOrder();
  void Number(std::vector<ChunkKey>& order);

  std::string cp_;
  std::string first_;       // the first name queued
  std::size_t common_ = 0;  // how much of it every name queued shares
  std::uint32_t lower_shorts_ = 0;
  std::uint32_t upper_shorts_ = 0;
  std::vector<std::uint32_t> tilde_shorts_;
  ChunkedArray<DosName> names_;
  NameStore hosts_;
  const std::string* kept_first_ = nullptr;
  const NameStore* kept_store_ = nullptr;
  // Gone once sorted, before the search's largest arrays are made: in chunks
  // of pages of their own, which go back whole.
  ChunkedArray<Long, 16, true> longs_;
  std::vector<AliasParts> groups_;
  SlotTable group_table_{0};
};

// The DOS names of a list of host names, in the list's order.
std::vector<DosName> NameAll(const TextList& hosts);

}  // namespace pickfile
