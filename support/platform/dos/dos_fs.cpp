#include <pickfile/platform/dos/dos_fs.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <utility>

#include <pickfile/platform/cp437.h>

namespace pickfile {

namespace {

// A DOS path after "C:\" fits 59 characters, so the all-files spec of any
// current directory fits the mask field whole.
constexpr std::size_t kMaxDosPath = 59;
constexpr std::size_t kMaxKeptSearches = 8;
constexpr std::uint32_t kStampMin = 0x00210000;  // 1980-01-01 00:00:00
constexpr std::uint32_t kStampMax = 0xFF9FBF7D;  // 2107-12-31 23:59:58
// Seven digits leave room for "~" in an 8-character base.
constexpr std::uint32_t kMaxAliasNumber = 9999999;
// Stands in a converted name for a character with no code page 437 form (or a
// byte that is not UTF-8): like a control character, it is never a name
// character and becomes "_" in an alias.
constexpr char kNoForm = '\x01';
// A host file name has at most 255 bytes; test input may be longer, and is
// ordered by as much as this.
constexpr std::size_t kMaxHostName = UINT16_MAX;

// --- Characters and names ------------------------------------------------

unsigned char Fold(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

constexpr std::array<bool, 256> MakeNameChars() {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c)
    t[c] = t[c + ('a' - 'A')] = true;
  for (int c = '0'; c <= '9'; ++c)
    t[c] = true;
  for (char c : std::string_view("!#$%&'()-@^_{}~`"))
    t[static_cast<unsigned char>(c)] = true;
  for (int c = 0x80; c <= 0xFF; ++c)
    t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kNameChar = MakeNameChars();

bool IsNameChar(char c) {
  return kNameChar[static_cast<unsigned char>(c)];
}

bool IsDotName(std::string_view s) {
  return s == "." || s == "..";
}
bool IsDotName(const char* s) {
  return s[0] == '.' && (s[1] == '\0' || (s[1] == '.' && s[2] == '\0'));
}

// A host name (UTF-8 bytes) in code page 437.
void ToCp437(std::string_view host, std::string& out) {
  if (std::all_of(host.begin(), host.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(host);
    return;
  }
  out.clear();
  while (!host.empty()) {
    auto b = static_cast<unsigned char>(host[0]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      host.remove_prefix(1);
      continue;
    }
    Utf8Step step = DecodeUtf8(host);
    std::optional<std::uint8_t> c = step.cp ? UnicodeToCp437(*step.cp) : std::nullopt;
    out += c ? static_cast<char>(*c) : kNoForm;
    host.remove_prefix(step.length);
  }
}

// The host form of code page 437 text.
std::string ToHost(std::string_view cp) {
  std::string out;
  for (char c : cp) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
  return out;
}

bool IsEightThree(std::string_view s) {
  std::size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (base.empty() || base.size() > 8)
    return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3))
    return false;
  return std::all_of(base.begin(), base.end(), IsNameChar) &&
         std::all_of(ext.begin(), ext.end(), IsNameChar);
}

// What an alias is made of: the first 6 characters of the base and the first
// 3 of the extension, upper case, with "_" for characters a name may not hold.
struct AliasParts {
  char base[6];
  char ext[3];
  std::uint8_t lengths;  // base length in the low nibble, extension length in the high one
  std::size_t BaseLen() const { return lengths & 0x0F; }
  std::size_t ExtLen() const { return lengths >> 4; }
  std::string_view Base() const { return {base, BaseLen()}; }
  std::string_view Ext() const { return {ext, ExtLen()}; }
  bool operator==(const AliasParts& o) const { return Base() == o.Base() && Ext() == o.Ext(); }
};

char AliasChar(char c) {
  return IsNameChar(c) ? static_cast<char>(Fold(static_cast<unsigned char>(c))) : '_';
}

AliasParts PartsOf(std::string_view cp) {
  AliasParts p{};
  std::size_t base_len = 0, ext_len = 0;
  // Leading dots and blanks go; the extension is what follows the last dot.
  std::size_t first = cp.find_first_not_of(" .");
  if (first == std::string_view::npos)
    first = cp.size();
  std::size_t last_dot = cp.rfind('.');
  if (last_dot == std::string_view::npos || last_dot < first)
    last_dot = cp.size();
  for (std::size_t i = first; i < last_dot && base_len < sizeof p.base; ++i) {
    if (cp[i] != ' ' && cp[i] != '.')
      p.base[base_len++] = AliasChar(cp[i]);
  }
  for (std::size_t i = last_dot + 1; i < cp.size() && ext_len < sizeof p.ext; ++i) {
    if (cp[i] != ' ')
      p.ext[ext_len++] = AliasChar(cp[i]);
  }
  // A name of nothing but blanks and dots still needs a base.
  if (base_len == 0)
    p.base[base_len++] = '_';
  p.lengths = static_cast<std::uint8_t>(base_len | ext_len << 4);
  return p;
}

// Writes base~n.ext, zero-terminated, and returns its length; the base gives
// way to longer numbers.
std::size_t MakeAlias(const AliasParts& p, std::uint32_t n, char out[13]) {
  n = std::min(n, kMaxAliasNumber);
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  auto count = static_cast<std::size_t>(end - digits);
  std::size_t keep = std::min<std::size_t>(p.BaseLen(), count < 7 ? 7 - count : 0);
  char* o = std::copy_n(p.base, keep, out);
  *o++ = '~';
  o = std::copy(digits, end, o);
  if (p.ExtLen()) {
    *o++ = '.';
    o = std::copy_n(p.ext, p.ExtLen(), o);
  }
  *o = '\0';
  return static_cast<std::size_t>(o - out);
}

void SetName(char out[13], std::string_view s) {
  std::size_t n = std::min<std::size_t>(s.size(), 12);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t HashFolded(std::string_view s) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (char c : s)
    h = (h ^ Fold(static_cast<unsigned char>(c))) * 0x100000001B3ULL;
  return Mix(h);
}

std::uint64_t HashParts(const AliasParts& p) {
  return Mix(HashFolded(p.Base()) ^ HashFolded(p.Ext()) << 1);
}

// An open-addressing table of indices whose keys live elsewhere. Each slot
// keeps half of the key's hash too, so a probe seldom has to look at the key
// itself (a cache miss in a large directory). It is sized for `items`
// entries at most, so it never fills.
class SlotTable {
 public:
  struct Slot {
    std::uint32_t index_plus_1 = 0;  // 0: empty
    std::uint32_t check = 0;
    bool Empty() const { return index_plus_1 == 0; }
    std::uint32_t Index() const { return index_plus_1 - 1; }
  };

  explicit SlotTable(std::size_t items) {
    std::size_t cap = 16;
    while (cap < items * 2)
      cap <<= 1;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
  }
  // The slot holding an index for which same() holds, or the empty slot where
  // such an index belongs.
  template <typename Same>
  Slot& Find(std::uint64_t hash, Same same) {
    auto check = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.Empty() || (s.check == check && same(s.Index())))
        return s;
    }
  }
  static void Put(Slot& s, std::uint32_t index, std::uint64_t hash) {
    s.index_plus_1 = index + 1;
    s.check = static_cast<std::uint32_t>(hash >> 32);
  }
  // For a table that starts small: makes room for one more index, rehashing
  // what it holds through hash_of(index). Call before Find of a new key.
  template <typename HashOf>
  void Reserve(std::size_t items, HashOf hash_of) {
    if (items * 2 <= slots_.size())
      return;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.Empty())
        continue;
      std::uint64_t h = hash_of(s.Index());
      std::size_t at = h & mask_;
      while (!slots_[at].Empty())
        at = (at + 1) & mask_;
      slots_[at] = s;
    }
  }

 private:
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// A stable least-significant-digit radix sort on keys of `Bytes` bytes, most
// significant first, read through byte_of(key, i). Positions where every key
// has the same byte cost no pass: generated names share most of theirs.
template <std::size_t Bytes, typename T, typename ByteOf>
void RadixSort(std::vector<T>& v, ByteOf byte_of) {
  if (v.size() < 2)
    return;
  std::vector<std::array<std::uint32_t, 256>> counts(Bytes);
  for (const T& x : v) {
    for (std::size_t i = 0; i < Bytes; ++i)
      ++counts[i][byte_of(x, i)];
  }
  std::vector<T> spare;
  for (std::size_t i = Bytes; i-- > 0;) {
    std::array<std::uint32_t, 256>& c = counts[i];
    if (c[byte_of(v[0], i)] == v.size())
      continue;
    std::uint32_t at = 0;
    for (std::uint32_t& n : c)
      at += std::exchange(n, at);
    spare.resize(v.size());
    for (const T& x : v)
      spare[c[byte_of(x, i)]++] = x;
    v.swap(spare);
  }
}

// Host names in blocks that never move: growing costs no copy, and a name is
// always one piece. A reference is the block number and the offset in it.
class NameStore {
 public:
  std::uint32_t Add(std::string_view s) {
    if (blocks_.empty() || used_ + s.size() > size_) {
      size_ = std::max(kBlock, s.size());
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size_));
      used_ = 0;
    }
    std::memcpy(blocks_.back().get() + used_, s.data(), s.size());
    auto ref = static_cast<std::uint32_t>((blocks_.size() - 1) << 16 | used_);
    used_ += s.size();
    return ref;
  }
  std::string_view Get(std::uint32_t ref, std::size_t len) const {
    return {blocks_[ref >> 16].get() + (ref & 0xFFFF), len};
  }
  void Clear() { std::vector<std::unique_ptr<char[]>>().swap(blocks_); }

 private:
  static constexpr std::size_t kBlock = 16384;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
};

// A growing array in fixed chunks of a power of two: no copy while it grows,
// and indexing stays a shift and a mask.
template <typename T>
class ChunkedArray {
 public:
  void push_back(const T& v) {
    if ((size_ & kMask) == 0)
      chunks_.push_back(std::make_unique<T[]>(kChunk));
    chunks_.back()[size_ & kMask] = v;
    ++size_;
  }
  T& operator[](std::size_t i) { return chunks_[i >> kShift][i & kMask]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kShift = 10;
  static constexpr std::size_t kChunk = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kChunk - 1;
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

// The entries of a directory as a search holds them: in chunks, so that a
// large directory is never copied while it is read.
using Entries = std::deque<FsFound>;

// Works out the DOS names of one directory's entries in one pass: 8.3 names
// are known at once, the rest wait for their aliases until the whole directory
// has been seen. Only the names that need an alias keep their host names.
class DosNamer {
 public:
  // Sets name to the DOS name when the host name already is one, else empties
  // it until Finish.
  void Add(std::uint32_t index, std::string_view host, char name[13]) {
    if (IsDotName(host)) {
      SetName(name, host);
      return;
    }
    ToCp437(host, cp_);
    if (IsEightThree(cp_)) {
      SetName(name, cp_);
      ++shorts_;
      return;
    }
    name[0] = '\0';
    Queue(index, host, cp_);
  }

  // Settles case twins and gives every remaining name its alias.
  void Finish(Entries& e) {
    auto name_of = [&](std::uint32_t i) { return std::string_view(e[i].name); };
    auto is_short = [&](std::uint32_t i) { return e[i].name[0] != '\0' && !IsDotName(e[i].name); };
    {
      SlotTable twins(shorts_);
      for (std::uint32_t i = 0; i < e.size(); ++i) {
        if (!is_short(i))
          continue;
        std::string_view name = name_of(i);
        std::uint64_t hash = HashFolded(name);
        SlotTable::Slot& s =
            twins.Find(hash, [&](std::uint32_t j) { return EqualFolded(name_of(j), name); });
        if (s.Empty()) {
          SlotTable::Put(s, i, hash);
          continue;
        }
        // Twins differ only in the case of letters, so the byte order of their
        // code page names is the byte order of their host names.
        std::uint32_t j = s.Index();
        std::uint32_t later = name < name_of(j) ? j : i;
        if (later == j)
          SlotTable::Put(s, i, hash);
        Queue(later, ToHost(name_of(later)), name_of(later));
        e[later].name[0] = '\0';
      }
    }
    if (longs_.empty())
      return;

    // Aliases are numbered in host byte order, so the same directory always
    // gives the same aliases.
    SortLongsByHost();

    SlotTable taken(e.size());
    for (std::uint32_t i = 0; i < e.size(); ++i) {
      if (!is_short(i))
        continue;
      std::uint64_t hash = HashFolded(name_of(i));
      SlotTable::Put(taken.Find(hash, [](std::uint32_t) { return false; }), i, hash);
    }
    // Most directories have far fewer groups than long names.
    SlotTable groups(0);
    std::size_t group_count = 0;
    for (std::uint32_t k = 0; k < longs_.size(); ++k) {
      const AliasParts& parts = longs_[k].parts;
      std::uint64_t group_hash = HashParts(parts);
      groups.Reserve(group_count + 1, [&](std::uint32_t r) { return HashParts(longs_[r].parts); });
      SlotTable::Slot& g =
          groups.Find(group_hash, [&](std::uint32_t r) { return longs_[r].parts == parts; });
      if (g.Empty()) {
        SlotTable::Put(g, k, group_hash);
        longs_[k].aux = 1;
        ++group_count;
      }
      // Each base and extension counts on from its last number, never from 1.
      std::uint32_t& n = longs_[g.Index()].aux;
      std::uint32_t entry = longs_[k].entry;
      char alias_text[13];
      for (;; ++n) {
        std::string_view alias(alias_text, MakeAlias(parts, n, alias_text));
        std::uint64_t hash = HashFolded(alias);
        SlotTable::Slot& s =
            taken.Find(hash, [&](std::uint32_t j) { return EqualFolded(name_of(j), alias); });
        // Past the last number an alias can carry the name stays as it is;
        // no directory grows that far within the heap.
        if (s.Empty() || n >= kMaxAliasNumber) {
          std::memcpy(e[entry].name, alias_text, sizeof alias_text);
          if (s.Empty())
            SlotTable::Put(s, entry, hash);
          break;
        }
      }
      if (n < kMaxAliasNumber)
        ++n;
    }
  }

 private:
  struct Long {
    std::uint32_t entry = 0;
    // Where the rest of the host name is kept until the sort; then, on the
    // first name of each base and extension, the next number to try.
    std::uint32_t aux = 0;
    std::uint16_t host_len = 0;
    std::uint16_t skip = 0;  // the first bytes, the same as in first_, that are not kept
    AliasParts parts{};
  };

  // Keeps a name for its alias. Generated names share long prefixes: the
  // part a name shares with all the names queued so far is not stored again.
  void Queue(std::uint32_t index, std::string_view host, std::string_view cp) {
    host = host.substr(0, kMaxHostName);
    if (longs_.empty()) {
      first_ = host;
      common_ = host.size();
    } else {
      std::string_view shared = std::string_view(first_).substr(0, common_);
      auto ends = std::mismatch(shared.begin(), shared.end(), host.begin(), host.end());
      common_ = static_cast<std::size_t>(ends.first - shared.begin());
    }
    longs_.push_back({index, hosts_.Add(host.substr(common_)),
                      static_cast<std::uint16_t>(host.size()), static_cast<std::uint16_t>(common_),
                      PartsOf(cp)});
  }

  // The byte of a long name at depth d, zero past its end.
  unsigned char ByteAt(const Long& l, std::size_t d) const {
    if (d >= l.host_len)
      return 0;
    if (d < l.skip)
      return static_cast<unsigned char>(first_[d]);
    return static_cast<unsigned char>(hosts_.Get(l.aux, l.host_len - l.skip)[d - l.skip]);
  }

  // Eight bytes of a host name from depth d, big-endian, zero past its end
  // (a name holds no zero byte, so a prefix sorts first).
  struct ChunkKey {
    std::uint32_t hi, lo;
    std::uint32_t at;
    bool SameChunk(const ChunkKey& o) const { return hi == o.hi && lo == o.lo; }
    static std::uint8_t ByteOf(const ChunkKey& k, std::size_t i) {
      return static_cast<std::uint8_t>((i < 4 ? k.hi : k.lo) >> (24 - 8 * (i % 4)));
    }
  };
  std::uint64_t ChunkAt(const Long& l, std::size_t d) const {
    std::uint64_t c = 0;
    if (d >= l.skip && d + 8 <= l.host_len) {
      std::memcpy(&c, hosts_.Get(l.aux, l.host_len - l.skip).data() + (d - l.skip), 8);
      if constexpr (std::endian::native == std::endian::little)
        c = __builtin_bswap64(c);
    } else {
      for (std::size_t i = d; i < d + 8; ++i)
        c = c << 8 | ByteAt(l, i);
    }
    return c;
  }
  void SetChunk(ChunkKey& k, std::size_t d) const {
    std::uint64_t c = ChunkAt(longs_[k.at], d);
    k.hi = static_cast<std::uint32_t>(c >> 32);
    k.lo = static_cast<std::uint32_t>(c);
  }
  // Whether a's name sorts before b's, the two agreeing in their first d bytes.
  bool LessFrom(const Long& a, const Long& b, std::size_t d) const {
    for (;; d += 8) {
      std::uint64_t x = ChunkAt(a, d), y = ChunkAt(b, d);
      if (x != y)
        return x < y;
      // Equal so far: one that ends here is a prefix of the other, or both end.
      if (a.host_len <= d + 8 || b.host_len <= d + 8)
        return a.host_len < b.host_len;
    }
  }

  static constexpr std::size_t kSmallRun = 64;

  // Sorts keys, whose names agree in their first d bytes, by host name, eight
  // bytes at a time: generated names share long prefixes, which a comparison
  // of whole names would go through again at every step.
  void SortByHost(std::vector<ChunkKey>& k, std::size_t d) const {
    for (ChunkKey& x : k)
      SetChunk(x, d);
    RadixSort<8>(k, ChunkKey::ByteOf);
    // Names that agree in these eight bytes as well go on at the next eight.
    for (std::size_t r = 0; r < k.size();) {
      std::size_t end = r + 1;
      while (end < k.size() && k[end].SameChunk(k[r]))
        ++end;
      // A name that fills these eight bytes exactly and ends is a prefix of
      // one that goes on, so the run is settled only when all of them end.
      bool goes_on = std::any_of(k.begin() + r, k.begin() + end,
                                 [&](const ChunkKey& x) { return longs_[x.at].host_len > d + 8; });
      if (end - r > 1 && goes_on) {
        if (end - r < kSmallRun) {
          // Few names (a file and its sidecar, say): a radix pass would cost
          // more than comparing them.
          std::sort(k.begin() + r, k.begin() + end, [&](const ChunkKey& a, const ChunkKey& b) {
            return LessFrom(longs_[a.at], longs_[b.at], d + 8);
          });
        } else {
          std::vector<ChunkKey> run(k.begin() + r, k.begin() + end);
          SortByHost(run, d + 8);
          std::copy(run.begin(), run.end(), k.begin() + r);
        }
      }
      r = end;
    }
  }

  // Puts the long names in host byte order. They are gathered into a new
  // array, so that the numbering reads them in sequence.
  void SortLongsByHost() {
    std::vector<ChunkKey> keys(longs_.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i)
      keys[i].at = i;
    // The prefix that all names share decides nothing.
    SortByHost(keys, common_);
    hosts_.Clear();
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      order[i] = keys[i].at;
    std::vector<ChunkKey>().swap(keys);
    ChunkedArray<Long> sorted;
    for (std::uint32_t at : order)
      sorted.push_back(longs_[at]);
    longs_ = std::move(sorted);
  }

  std::string cp_;
  std::string first_;       // the first name queued
  std::size_t common_ = 0;  // how much of it every name queued shares
  std::uint32_t shorts_ = 0;
  NameStore hosts_;
  ChunkedArray<Long> longs_;
};

// --- Host directories -----------------------------------------------------

std::string CurrentHostDir() {
  char* p = getcwd(nullptr, 0);
  if (!p)
    return {};
  std::string s(p);
  std::free(p);
  return s;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string s = dir;
  if (s.empty() || s.back() != '/')
    s += '/';
  s.append(name);
  return s;
}

std::string ParentHost(const std::string& p) {
  std::size_t k = p.rfind('/');
  return k == 0 || k == std::string::npos ? "/" : p.substr(0, k);
}

// The names of a directory, "." and ".." left out; false (errno set) when it
// cannot be opened.
bool ListNames(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (!d)
    return false;
  while (dirent* de = readdir(d)) {
    if (!IsDotName(de->d_name))
      names.emplace_back(de->d_name);
  }
  closedir(d);
  return true;
}

// The DOS names of a list of host names, in the list's order.
Entries NameAll(const std::vector<std::string>& hosts) {
  Entries e(hosts.size());
  DosNamer namer;
  for (std::uint32_t i = 0; i < hosts.size(); ++i)
    namer.Add(i, hosts[i], e[i].name);
  namer.Finish(e);
  return e;
}

// The DOS name of the entry `child` of the host directory `dir`.
std::string DosNameInDir(const std::string& dir, const std::string& child) {
  std::vector<std::string> names;
  if (!ListNames(dir, names))
    return FsDosNameAlone(child);
  std::string cp, other;
  ToCp437(child, cp);
  if (IsEightThree(cp)) {
    // An 8.3 name is its own DOS name unless a case twin precedes it.
    bool twin = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      ToCp437(n, other);
      return other < cp && EqualFolded(other, cp);
    });
    if (!twin)
      return cp;
  }
  Entries dos = NameAll(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == child)
      return dos[i].name;
  }
  return FsDosNameAlone(child);
}

// The DOS path (no drive, no leading "\") of an absolute host path, or nullopt
// when it would be longer than a current directory may be.
std::optional<std::string> DosPathOf(const std::string& host) {
  std::string out;
  std::string parent = "/";
  std::size_t pos = 1;
  while (pos < host.size()) {
    std::size_t end = host.find('/', pos);
    if (end == std::string::npos)
      end = host.size();
    std::string comp = host.substr(pos, end - pos);
    if (!out.empty())
      out += '\\';
    out += DosNameInDir(parent, comp);
    if (out.size() > kMaxDosPath)
      return std::nullopt;
    parent = JoinHost(parent, comp);
    pos = end + 1;
  }
  return out;
}

// --- Resolution -------------------------------------------------------------

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

// The path after its drive, or nullopt when the drive is not C: or a colon
// stands anywhere but after one leading letter.
std::optional<std::string_view> StripDrive(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':') {
    if (Fold(static_cast<unsigned char>(p[0])) != 'C')
      return std::nullopt;
    p.remove_prefix(2);
  }
  if (p.find(':') != std::string_view::npos)
    return std::nullopt;
  return p;
}

struct Split {
  std::string_view dir;  // with its trailing separator, so "\" stays the root
  std::string_view last;
};
Split SplitLast(std::string_view p) {
  std::size_t k = p.find_last_of("\\/");
  if (k == std::string_view::npos)
    return {std::string_view(), p};
  return {p.substr(0, k + 1), p.substr(k + 1)};
}

struct Child {
  std::uint16_t code = kDosOk;
  std::string name;
};

// A component in a directory that cannot be listed: the way to the current
// directory is known; otherwise the name as typed, then in lower case.
Child FindChildUnlisted(const std::string& dir, std::string_view comp, std::uint16_t missing) {
  std::string cwd = CurrentHostDir();
  std::size_t from = dir == "/" ? 1 : dir.size() + 1;
  if (cwd.size() > from && cwd.compare(0, dir.size(), dir) == 0 && cwd[from - 1] == '/') {
    std::string next = cwd.substr(from, cwd.find('/', from) - from);
    if (EqualFolded(FsDosNameAlone(next), comp))
      return {kDosOk, next};
  }
  std::string typed(comp);
  std::string lower(comp);
  for (char& c : lower)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  for (const std::string& cand : {typed, lower}) {
    std::string host = ToHost(cand);
    struct stat st;
    if (lstat(JoinHost(dir, host).c_str(), &st) == 0)
      return {kDosOk, host};
  }
  return {missing, {}};
}

// The host name of the entry whose DOS name is comp, with a to z folded.
Child FindChild(const std::string& dir, std::string_view comp, bool last) {
  std::uint16_t missing = last ? kDosFileNotFound : kDosPathNotFound;
  std::vector<std::string> names;
  if (!ListNames(dir, names)) {
    if (errno == ENOENT || errno == ENOTDIR)
      return {kDosPathNotFound, {}};
    return FindChildUnlisted(dir, comp, missing);
  }
  if (comp.find('~') == std::string_view::npos) {
    // Without "~" only an 8.3 name can match: the first of its case twins.
    std::string cp, best_cp;
    const std::string* best = nullptr;
    for (const std::string& n : names) {
      ToCp437(n, cp);
      if (EqualFolded(cp, comp) && IsEightThree(cp) && (!best || cp < best_cp)) {
        best = &n;
        best_cp = cp;
      }
    }
    if (best)
      return {kDosOk, *best};
    return {missing, {}};
  }
  Entries dos = NameAll(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualFolded(dos[i].name, comp))
      return {kDosOk, names[i]};
  }
  return {missing, {}};
}

// Resolves a DOS path whose drive has been taken off. A missing last
// component is 2, a missing directory on the way 3.
FsResolved ResolveRest(std::string_view rest) {
  FsResolved r;
  if (!rest.empty() && IsSep(rest[0])) {
    r.host = "/";
  } else {
    r.host = CurrentHostDir();
    if (r.host.empty())
      return {kDosPathNotFound, {}};
  }
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0; pos <= rest.size();) {
    std::size_t end = rest.find_first_of("\\/", pos);
    if (end == std::string_view::npos)
      end = rest.size();
    if (end > pos)
      parts.push_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string_view comp = parts[k];
    bool last = k + 1 == parts.size();
    if (comp == ".")
      continue;
    if (comp == "..") {
      r.host = ParentHost(r.host);
      continue;
    }
    Child c = FindChild(r.host, comp, last);
    if (c.code != kDosOk)
      return {c.code, {}};
    r.host = JoinHost(r.host, c.name);
    // The working directory is the physical one: ".." after a linked
    // directory is its physical parent.
    struct stat st;
    if (!last && lstat(r.host.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        char* real = realpath(r.host.c_str(), nullptr);
        if (!real)
          return {kDosPathNotFound, {}};
        r.host = real;
        std::free(real);
        if (stat(r.host.c_str(), &st) != 0)
          return {kDosPathNotFound, {}};
      }
      // A file on the way is no directory, even before "." or "..".
      if (!S_ISDIR(st.st_mode))
        return {kDosPathNotFound, {}};
    }
  }
  return r;
}

// --- Attributes and stamps -------------------------------------------------

struct Credentials {
  uid_t euid = static_cast<uid_t>(-1);
  gid_t egid = static_cast<gid_t>(-1);
  std::vector<gid_t> groups;
};

// The supplementary groups are read once for each effective user and group
// (a forked test child that drops its privileges reads them anew).
const Credentials& CurrentCredentials() {
  static Credentials c;
  uid_t u = geteuid();
  gid_t g = getegid();
  if (u != c.euid || g != c.egid || c.groups.empty()) {
    c.euid = u;
    c.egid = g;
    int n = getgroups(0, nullptr);
    c.groups.assign(n > 0 ? n : 0, 0);
    if (n > 0)
      c.groups.resize(std::max(0, getgroups(n, c.groups.data())));
    c.groups.push_back(g);
    std::sort(c.groups.begin(), c.groups.end());
  }
  return c;
}

bool MayWrite(const struct stat& st, const Credentials& c) {
  if (c.euid == 0)
    return true;
  if (st.st_uid == c.euid)
    return st.st_mode & S_IWUSR;
  if (std::binary_search(c.groups.begin(), c.groups.end(), st.st_gid))
    return st.st_mode & S_IWGRP;
  return st.st_mode & S_IWOTH;
}

std::uint8_t KindAttr(bool dir, bool regular) {
  return dir ? kAttrDirectory : regular ? kAttrArchive : kAttrSystem;
}

std::uint8_t AttrOf(const struct stat& st, bool hidden, bool read_only_fs, const Credentials& who) {
  std::uint8_t a = KindAttr(S_ISDIR(st.st_mode), S_ISREG(st.st_mode));
  if (hidden)
    a |= kAttrHidden;
  if (read_only_fs || !MayWrite(st, who))
    a |= kAttrReadOnly;
  return a;
}

bool IsHiddenName(std::string_view host) {
  return !host.empty() && host[0] == '.' && !IsDotName(host);
}

std::uint32_t PackFields(int year, int mon, int day, int hour, int min, int sec) {
  if (year < 1980)
    return kStampMin;
  if (year > 2107)
    return kStampMax;
  auto date = static_cast<std::uint32_t>((year - 1980) << 9 | mon << 5 | day);
  auto time = static_cast<std::uint32_t>(hour << 11 | min << 5 | sec / 2);
  return date << 16 | time;
}

// Local time packed as DOS packs it. The offset from UTC is asked of the C
// library once for each quarter of an hour (zones move on quarter hours) and
// the calendar is worked out here: a large directory would otherwise spend a
// good part of its listing in localtime_r.
class StampPacker {
 public:
  std::uint32_t Pack(std::time_t t) {
    // A year off either end of the range clamps whatever the zone, and the
    // quarter-hour arithmetic would overflow near the ends of time_t (a
    // tmpfs file may carry any 64-bit stamp).
    if (t < kLongBefore)
      return kStampMin;
    if (t > kLongAfter)
      return kStampMax;
    std::time_t bucket = t >= 0 ? t / 900 : (t - 899) / 900;
    Cached& c = cache_[static_cast<std::size_t>(bucket) % cache_.size()];
    if (!c.valid || c.bucket != bucket) {
      c.valid = false;
      c.bucket = bucket;
      std::time_t from = bucket * 900, to = from + 899;
      struct tm a, b;
      if (!localtime_r(&from, &a) || !localtime_r(&to, &b))
        return Slow(t);
      c.offset = a.tm_gmtoff;
      c.valid = a.tm_gmtoff == b.tm_gmtoff;
    }
    if (!c.valid)
      return Slow(t);
    return FromLocal(t + c.offset);
  }

 private:
  static constexpr std::time_t kLongBefore = 283996800;  // 1979-01-01 00:00:00 UTC
  static constexpr std::time_t kLongAfter = 4417977600;  // 2110-01-01 00:00:00 UTC

  struct Cached {
    bool valid = false;
    std::time_t bucket = 0;
    long offset = 0;
  };

  static std::uint32_t Slow(std::time_t t) {
    struct tm tm;
    if (!localtime_r(&t, &tm))
      return t < 0 ? kStampMin : kStampMax;
    return PackFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
  }

  // Seconds since 1970 in local time to the packed stamp (the civil calendar
  // from a day count, as in Hinnant's chrono algorithms).
  static std::uint32_t FromLocal(std::time_t local) {
    std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    auto secs = static_cast<int>(local - days * 86400);
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto doe = static_cast<unsigned>(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    auto mon = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (mon <= 2);
    year =
        std::clamp<std::int64_t>(year, 1979, 2108);  // PackFields clamps; this keeps it in an int
    return PackFields(static_cast<int>(year), mon, day, secs / 3600, secs / 60 % 60, secs % 60);
  }

  std::array<Cached, 64> cache_{};
};

// --- Searches -----------------------------------------------------------

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads a whole directory: every entry with its DOS name, attributes, size
// and stamp, in the directory's own order.
std::uint16_t ReadDirectory(const std::string& host, Entries& out) {
  DIR* d = opendir(host.c_str());
  if (!d)
    return errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
  int fd = dirfd(d);
  struct stat here, root;
  bool at_root = fstat(fd, &here) == 0 && stat("/", &root) == 0 && SameFile(here, root);
  struct statvfs vfs;
  bool read_only_fs = fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  const Credentials& who = CurrentCredentials();
  StampPacker packer;
  DosNamer namer;
  while (dirent* de = readdir(d)) {
    std::string_view name = de->d_name;
    // The root has no "." and "..", as on DOS.
    if (at_root && IsDotName(name))
      continue;
    FsFound& f = out.emplace_back();
    struct stat st;
    if (fstatat(fd, de->d_name, &st, 0) == 0 ||
        fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      f.attr = AttrOf(st, IsHiddenName(name), read_only_fs && st.st_dev == here.st_dev, who);
      f.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
      f.stamp = packer.Pack(st.st_mtime);
    } else {
      f.attr = KindAttr(de->d_type == DT_DIR, de->d_type == DT_REG);
      if (IsHiddenName(name))
        f.attr |= kAttrHidden;
      f.size = 0;
      f.stamp = kStampMin;
    }
    namer.Add(static_cast<std::uint32_t>(out.size() - 1), name, f.name);
  }
  closedir(d);
  namer.Finish(out);
  return kDosOk;
}

// The list's key: the base padded to 8, "." and the extension padded to 4,
// letters folded, packed big-endian so that two integer compares order it.
struct SortKey {
  std::uint64_t hi;
  std::uint32_t lo;
  std::uint32_t at;
};

SortKey KeyOf(const FsFound& f, std::uint32_t at) {
  unsigned char k[12];
  std::memset(k, ' ', sizeof k);
  std::string_view name(f.name);
  std::size_t dot = std::min(name.find('.'), name.size());
  for (std::size_t i = 0; i < dot && i < 8; ++i)
    k[i] = Fold(static_cast<unsigned char>(name[i]));
  for (std::size_t i = dot; i < name.size() && i - dot < 4; ++i) {
    k[8 + i - dot] = Fold(static_cast<unsigned char>(name[i]));
  }
  SortKey key{0, 0, at};
  for (int i = 0; i < 8; ++i)
    key.hi = key.hi << 8 | k[i];
  for (int i = 8; i < 12; ++i)
    key.lo = key.lo << 8 | k[i];
  return key;
}

// A name or mask in the 11-character form: name field of 8, extension of 3,
// blank padded; "*" fills the rest of its field with "?".
void Expand(std::string_view s, char out[11]) {
  std::memset(out, ' ', 11);
  if (IsDotName(s)) {
    std::memcpy(out, s.data(), s.size());
    return;
  }
  std::size_t i = 0;
  auto field = [&](std::size_t from, std::size_t width) {
    std::size_t pos = 0;
    for (; i < s.size() && s[i] != '.'; ++i) {
      if (pos >= width)
        continue;
      if (s[i] == '*') {
        std::memset(out + from + pos, '?', width - pos);
        pos = width;
      } else {
        out[from + pos++] = s[i];
      }
    }
  };
  field(0, 8);
  if (i < s.size())
    ++i;  // the dot
  field(8, 3);
}

// A mask in its 11-character form, matched against DOS names.
class Mask {
 public:
  explicit Mask(std::string_view mask) : empty_(mask.empty()) {
    Expand(mask, m_);
    all_ = !empty_ && std::all_of(m_, m_ + 11, [](char c) { return c == '?'; });
  }
  bool Matches(std::string_view dos_name) const {
    if (empty_ || all_)
      return !empty_;
    char n[11];
    Expand(dos_name, n);
    for (int k = 0; k < 11; ++k) {
      if (m_[k] != '?' &&
          Fold(static_cast<unsigned char>(m_[k])) != Fold(static_cast<unsigned char>(n[k]))) {
        return false;
      }
    }
    return true;
  }

 private:
  bool empty_;
  bool all_ = false;
  char m_[11];
};

// Keeps the entries that the mask and the attribute set admit, in the list's
// order. Equal keys keep the directory's order (DOS names are unique with
// letters folded, so only a damaged directory could have any).
void Select(Entries& e, std::string_view mask, std::uint16_t attr_set) {
  const std::uint8_t refused = (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attr_set;
  const Mask matcher(mask);
  auto end = std::remove_if(e.begin(), e.end(), [&](const FsFound& f) {
    return (f.attr & refused) != 0 || !matcher.Matches(f.name);
  });
  e.erase(end, e.end());

  std::vector<SortKey> keys;
  keys.reserve(e.size());
  for (std::uint32_t i = 0; i < e.size(); ++i)
    keys.push_back(KeyOf(e[i], i));
  RadixSort<12>(keys, [](const SortKey& k, std::size_t i) {
    return static_cast<std::uint8_t>(i < 8 ? k.hi >> (56 - 8 * i) : k.lo >> (24 - 8 * (i - 8)));
  });
  // Gathered rather than permuted in place: independent reads overlap their
  // cache misses, a chain of moves would wait for each in turn.
  Entries sorted;
  for (const SortKey& k : keys)
    sorted.push_back(e[k.at]);
  e.swap(sorted);
}

// What is still to be delivered: each entry is let go as it is handed out, so
// the search shrinks while the caller's list of entries grows.
struct Search {
  std::uint32_t handle = 0;
  Entries found;
};

// A search has no closing call, so the states of abandoned ones are bounded.
std::deque<std::unique_ptr<Search>> g_searches;
std::uint32_t g_last_handle = 0;

std::uint32_t NewHandle() {
  if (++g_last_handle == 0)
    ++g_last_handle;
  return g_last_handle;
}

std::function<std::optional<FsSpace>(std::uint8_t)> g_space_override;

bool ValidDrive(std::uint8_t drive) {
  return drive == 0 || drive == 3;
}

std::optional<FsSpace> DriveSpace(std::uint8_t drive) {
  if (!ValidDrive(drive))
    return std::nullopt;
  if (g_space_override) {
    if (std::optional<FsSpace> s = g_space_override(drive))
      return s;
  }
  struct statvfs v;
  if (statvfs(".", &v) != 0)
    return FsSpace{0, 0};
  auto unit = static_cast<std::int64_t>(v.f_frsize);
  return FsSpace{static_cast<std::int64_t>(v.f_blocks) * unit,
                 static_cast<std::int64_t>(v.f_bavail) * unit};
}

bool HasWildcards(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

// --- The DOS functions ------------------------------------------------------

bool FsMaskMatches(std::string_view mask, std::string_view dos_name) {
  return Mask(mask).Matches(dos_name);
}

std::vector<FsNamePair> FsDosNames(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  Entries dos = NameAll(host_names);
  std::vector<FsNamePair> out;
  out.reserve(order.size());
  for (std::size_t i : order)
    out.push_back({host_names[i], dos[i].name});
  return out;
}

std::string FsDosNameAlone(std::string_view host_name) {
  if (IsDotName(host_name))
    return std::string(host_name);
  std::string cp;
  ToCp437(host_name, cp);
  if (IsEightThree(cp))
    return cp;
  char alias[13];
  MakeAlias(PartsOf(cp), 1, alias);
  return alias;
}

FsResolved FsResolve(std::string_view dos_path) {
  std::optional<std::string_view> rest = StripDrive(dos_path);
  if (!rest)
    return {kDosPathNotFound, {}};
  return ResolveRest(*rest);
}

std::uint16_t FsFindFirst(const char* zpath,
                          std::uint16_t attr_set,
                          std::uint32_t* handle,
                          FsFound* out) {
  std::optional<std::string_view> rest = StripDrive(zpath);
  if (!rest)
    return kDosPathNotFound;
  Split split = SplitLast(*rest);
  FsResolved where = ResolveRest(split.dir);
  if (where.code != kDosOk)
    return kDosPathNotFound;
  if (split.last.empty())
    return kDosNoMoreFiles;

  auto search = std::make_unique<Search>();
  if (std::uint16_t code = ReadDirectory(where.host, search->found); code != kDosOk)
    return code;
  Select(search->found, split.last, attr_set);
  if (search->found.empty())
    return kDosNoMoreFiles;

  *out = search->found.front();
  search->found.pop_front();
  search->handle = NewHandle();
  *handle = search->handle;
  // A search that has delivered everything needs no state: find next on its
  // handle reports no more files.
  if (!search->found.empty()) {
    if (g_searches.size() >= kMaxKeptSearches)
      g_searches.pop_front();
    g_searches.push_back(std::move(search));
  }
  return kDosOk;
}

std::uint16_t FsFindNext(std::uint32_t handle, FsFound* out) {
  auto it = std::find_if(g_searches.begin(), g_searches.end(),
                         [&](const std::unique_ptr<Search>& s) { return s->handle == handle; });
  if (it == g_searches.end())
    return kDosNoMoreFiles;
  Search& s = **it;
  *out = s.found.front();
  s.found.pop_front();
  if (s.found.empty())
    g_searches.erase(it);
  return kDosOk;
}

std::uint16_t FsGetAttributes(const char* zname, std::uint16_t* attr) {
  *attr = 0;
  std::optional<std::string_view> rest = StripDrive(zname);
  if (!rest)
    return kDosPathNotFound;
  if (rest->empty())
    return kDosFileNotFound;
  Split split = SplitLast(*rest);
  // A wildcard never names an existing entry.
  if (HasWildcards(split.last)) {
    return ResolveRest(split.dir).code == kDosOk ? kDosFileNotFound : kDosPathNotFound;
  }
  FsResolved r = ResolveRest(*rest);
  if (r.code != kDosOk)
    return r.code;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0 && lstat(r.host.c_str(), &st) != 0)
    return kDosFileNotFound;
  struct statvfs vfs;
  bool read_only_fs = statvfs(r.host.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  std::string_view base = std::string_view(r.host).substr(r.host.rfind('/') + 1);
  *attr = AttrOf(st, IsHiddenName(base), read_only_fs, CurrentCredentials());
  return kDosOk;
}

std::int64_t FsDriveFree(std::uint8_t drive) {
  std::optional<FsSpace> s = DriveSpace(drive);
  return s ? s->free : -1;
}

std::int64_t FsDriveSize(std::uint8_t drive) {
  std::optional<FsSpace> s = DriveSpace(drive);
  return s ? s->size : -1;
}

void FsSetDriveSpaceOverride(std::function<std::optional<FsSpace>(std::uint8_t drive)> f) {
  g_space_override = std::move(f);
}

std::uint8_t FsCurrentDrive() {
  return 2;
}

void FsSelectDrive(std::uint8_t) {}

bool FsCurrentDir(std::uint8_t drive, char out[64]) {
  if (!ValidDrive(drive))
    return false;
  std::string cwd = CurrentHostDir();
  if (cwd.empty() || cwd[0] != '/')
    return false;
  std::optional<std::string> dos = DosPathOf(cwd);
  if (!dos)
    return false;
  std::memcpy(out, dos->c_str(), dos->size() + 1);
  return true;
}

std::uint16_t FsChangeDir(const char* zpath) {
  std::optional<std::string_view> rest = StripDrive(zpath);
  if (!rest || *zpath == '\0')
    return kDosPathNotFound;
  FsResolved r = ResolveRest(*rest);
  if (r.code != kDosOk)
    return kDosPathNotFound;
  char* real = realpath(r.host.c_str(), nullptr);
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
  if (!DosPathOf(target))
    return kDosPathNotFound;
  if (chdir(target.c_str()) != 0)
    return errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
  return kDosOk;
}

}  // namespace pickfile
