#include <pickfile/picker/dir_list.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PICKFILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PICKFILE_ASAN 1
#endif
#endif
#ifndef PICKFILE_ASAN
#define PICKFILE_ASAN 0
#endif
#if PICKFILE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <pickfile/platform/clock.h>
#include <pickfile/platform/heap.h>
#include <pickfile/platform/idle.h>
#include <pickfile/support/dos_services.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

const char kDirTag[] = "  <DIR>";

namespace {

constexpr std::uint16_t kSearchAllKinds = 0x3F;
// Entries placed between idle calls: about a millisecond of work.
constexpr std::size_t kEntriesPerIdleCall = 8192;
// The size column is 7 wide; from this size on the digits no longer fit.
constexpr std::int64_t kFirstCompactSize = 10000000;
// 01-01-80 12:00am, the stamp of an entry whose status cannot be had.
constexpr std::uint32_t kEarliestStamp = 0x00210000;
// Status reads between idle calls while a page is completed: a few
// milliseconds on a slow mount.
constexpr int kReadsPerIdleCall = 4;
// At most this many entries and milliseconds of one CompleteAhead call.
constexpr int kAheadEntries = 4096;
constexpr int kAheadReads = 64;
constexpr std::uint64_t kAheadMs = 2;
// How long to wait for the workers when the next entry is not yet read.
constexpr int kWorkersWaitMs = 2;

// The list's order is the search's: both take the key from the platform.
FsListKey KeyOf(const DirEntry& e) {
  return FsListKeyOf(e.Name.View(), e.Ext.View());
}

// The fields are built in place rather than through joined texts: a load of
// a large directory formats every entry, and the temporaries cost more than
// the rest of the work on an entry.

// s filled out with blanks to the field's full width, as PadSpaces does.
template <std::size_t N>
void PadInto(CountedString<N>& field, std::string_view s) {
  field = s;
  while (field.Length() < N)
    field.Append(' ');
}

// s right-aligned in the field with leading blanks, as LeadSpaces does.
template <std::size_t N>
void LeadInto(CountedString<N>& field, std::string_view s) {
  field.Clear();
  for (std::size_t i = s.size(); i < N; ++i)
    field.Append(' ');
  field.Append(s);
}

template <std::size_t N>
void AppendTwoDigits(CountedString<N>& field, std::uint16_t n) {
  if (n < 100) {
    field.Append(static_cast<char>('0' + n / 10));
    field.Append(static_cast<char>('0' + n % 10));
  } else {
    field.Append(LongToText(n));
  }
}

void SizeColumn(std::uint64_t size, CountedString<7>& info) {
  if (size >= kFirstCompactSize) {
    LeadInto(info, CompactFigure(size));
    return;
  }
  // The digits straight into the field, where below kFirstCompactSize they
  // always fit: a general text made for every entry is cleared in full first,
  // which cost more than the rest of the column.
  char digits[CountedString<7>::Capacity];
  const char* end = std::to_chars(digits, digits + sizeof digits, size).ptr;
  LeadInto(info, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The sizes that need more than the six bytes of an entry's figure.
constexpr std::uint64_t kFigureEnd = std::uint64_t{1} << 48;
constexpr std::uint64_t kFigureElsewhere = kFigureEnd - 1;

void SetFigure(DirEntry& entry, std::uint64_t n) {
  for (std::uint8_t& b : entry.Figure) {
    b = static_cast<std::uint8_t>(n);
    n >>= 8;
  }
}

std::uint64_t FigureOf(const DirEntry& entry) {
  std::uint64_t n = 0;
  for (int i = 5; i >= 0; --i)
    n = n << 8 | entry.Figure[i];
  return n;
}

void SetKind(DirEntry& entry, EntryKind kind, std::uint32_t stamp) {
  entry.Stamp = (stamp & ~DirEntry::kKindBits) | static_cast<std::uint32_t>(kind);
}

void SetSize(DirEntry& entry, std::uint64_t size);
void ForgetSize(const DirEntry& entry);

// An incomplete entry's place in the search, kept where its size will be.
void MarkIncomplete(std::uint32_t place, DirEntry& entry) {
  ForgetSize(entry);
  SetKind(entry, EntryKind::Pending, 0);
  SetFigure(entry, place);
}

std::uint32_t PlaceOf(const DirEntry& entry) {
  return static_cast<std::uint32_t>(FigureOf(entry));
}

void FillEntry(const FindRecord& found, DirEntry& entry) {
  std::string_view found_name = found.Name;
  std::string_view found_ext;
  std::size_t dot = found_name.find('.');
  if (dot != std::string_view::npos) {
    found_ext = found_name.substr(dot);
    found_name = found_name.substr(0, dot);
  }
  PadInto(entry.Name, found_name);
  PadInto(entry.Ext, found_ext);
  if (found.Complete) {
    SetStatus(found, entry);
  } else {
    MarkIncomplete(found.Place, entry);
  }
}

// A record of the entry's place in the list's search.
FindRecord RecordOf(const DirList& list, const DirEntry& e) {
  FindRecord r = list.Completing;
  r.Place = PlaceOf(e);
  return r;
}

void Complete(DirEntry& e, FindRecord& r, bool found) {
  if (!found) {
    // The search was ended under the list: what a vanished entry shows.
    r.Attr = 0;
    r.Size = 0;
    r.Stamp = kEarliestStamp;
  }
  SetStatus(r, e);
}

// Entries are cut from slabs: a block of its own for each would cost the
// allocator's header on every entry, a seventh of a large list's memory. The
// heap counts each entry as the block of its size that it stands for, so the
// figures are those of one block an entry. A released entry's room is taken
// again first; the slabs go once no entry is left.
class EntrySlabs {
 public:
  ~EntrySlabs() { FreeSlabs(); }

  DirEntry* Take() {
    if (!HeapCharge(kDirEntryCharge))
      return nullptr;
    void* room = free_;
    if (room) {
      Unpoison(room, sizeof(DirEntry));
      std::memcpy(&free_, room, sizeof free_);
    } else {
      if (slabs_.empty() || cut_ == kPerSlab) {
        void* slab = std::malloc(kPerSlab * sizeof(DirEntry));
        if (!slab) {
          HeapUncharge(kDirEntryCharge);
          return nullptr;
        }
        Poison(slab, kPerSlab * sizeof(DirEntry));
        slabs_.push_back(slab);
        cut_ = 0;
      }
      room = static_cast<char*>(slabs_.back()) + cut_++ * sizeof(DirEntry);
      Unpoison(room, sizeof(DirEntry));
    }
    ++live_;
    return new (room) DirEntry;
  }

  void Give(DirEntry* e) {
    ForgetSize(*e);
    e->~DirEntry();
    HeapUncharge(kDirEntryCharge);
    if (--live_ == 0) {
      FreeSlabs();
      return;
    }
    std::memcpy(static_cast<void*>(e), &free_, sizeof free_);
    free_ = e;
    // What a released entry held is no one's: a read of it is a fault the
    // address sanitizer reports, as it would for a block given back.
    Poison(reinterpret_cast<char*>(e) + sizeof free_, sizeof(DirEntry) - sizeof free_);
  }

 private:
  // The names, figure and stamp in 24 bytes, then the links: 40 an entry.
  static_assert(sizeof(void*) != 8 || sizeof(DirEntry) == 40);
  static_assert(sizeof(DirEntry) >= sizeof(void*) &&
                alignof(DirEntry) <= alignof(std::max_align_t));
  // About 3 KiB a slab: far below the size the allocator maps on its own, so a
  // slab takes up room that the search let go.
  static constexpr std::size_t kPerSlab = 64;

  static void Poison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if PICKFILE_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
  }
  static void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if PICKFILE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
  }

  void FreeSlabs() {
    for (void* slab : slabs_) {
      Unpoison(slab, kPerSlab * sizeof(DirEntry));
      std::free(slab);
    }
    slabs_.clear();
    large_.clear();
    free_ = nullptr;
    cut_ = 0;
  }

  std::vector<void*> slabs_;
  std::size_t cut_ = 0;   // entries cut from the last slab
  void* free_ = nullptr;  // released entries, linked through their first bytes
  std::size_t live_ = 0;

 public:
  // The sizes too large for an entry's figure, by entry: rare enough that a
  // table of them costs nothing on the rest.
  std::unordered_map<const DirEntry*, std::uint64_t> large_;
};

EntrySlabs& TheEntrySlabs() {
  static EntrySlabs slabs;
  return slabs;
}

void SetSize(DirEntry& entry, std::uint64_t size) {
  ForgetSize(entry);
  if (size >= kFigureElsewhere)
    TheEntrySlabs().large_[&entry] = size;
  SetFigure(entry, size < kFigureElsewhere ? size : kFigureElsewhere);
}

void ForgetSize(const DirEntry& entry) {
  if (entry.Kind() == EntryKind::File && FigureOf(entry) == kFigureElsewhere)
    TheEntrySlabs().large_.erase(&entry);
}

}  // namespace

void NewDirEntry(DirEntry*& node) {
  node = TheEntrySlabs().Take();
}

void LinkBefore(DirEntry*& head, DirEntry*& tail, DirEntry*& anchor, DirEntry* node) {
  DirEntry* a = anchor;  // the anchor may be the head or tail reference itself
  if (!a) {
    node->Next = node->Prev = nullptr;
    head = tail = node;
  } else if (a == head) {
    node->Prev = nullptr;
    node->Next = a;
    a->Prev = node;
    head = node;
  } else {
    node->Prev = a->Prev;
    node->Next = a;
    a->Prev->Next = node;
    a->Prev = node;
  }
  anchor = node;
}

void LinkAfter(DirEntry*& head, DirEntry*& tail, DirEntry*& anchor, DirEntry* node) {
  DirEntry* a = anchor;
  if (!a) {
    node->Next = node->Prev = nullptr;
    head = tail = node;
  } else if (a == tail) {
    node->Next = nullptr;
    node->Prev = a;
    a->Next = node;
    tail = node;
  } else {
    node->Next = a->Next;
    node->Prev = a;
    a->Next->Prev = node;
    a->Next = node;
  }
  anchor = node;
}

bool PlaceEntry(DirList& list, DirEntry* anchor, DirEntry* node, PlaceMode mode) {
  if (mode == PlaceMode::After) {
    LinkAfter(list.ListHead, list.ListTail, anchor, node);
  } else {
    LinkBefore(list.ListHead, list.ListTail, anchor, node);
  }
  return true;
}

void InsertSorted(DirList& list, DirEntry* node) {
  if (!list.ListTail) {
    node->Next = node->Prev = nullptr;
    list.ListHead = list.ListTail = list.CurrentEntry = node;
    return;
  }
  // From the tail: a search that delivers in order places each entry after
  // one comparison.
  const FsListKey key = KeyOf(*node);
  for (DirEntry* c = list.ListTail; c; c = c->Prev) {
    if (key > KeyOf(*c)) {
      PlaceEntry(list, c, node, PlaceMode::After);
      return;
    }
  }
  PlaceEntry(list, list.ListHead, node, PlaceMode::Before);
}

bool LoadDirectory(DirList& list, const Text& spec, FsCompletion completion) {
  list = DirList{};
  if (spec.Empty())
    return false;

  FindRecord found;
  const std::uint16_t& result = DosServices().DosResult;
  SearchFirst(spec, kSearchAllKinds, found, completion);
  const bool searched = result == 0;
  bool incomplete = false;
  for (std::size_t placed = 1; result == 0; ++placed) {
    NewDirEntry(list.NewEntry);
    // An exhausted heap ends the load, not the run: what is placed stays,
    // and what the search still holds goes at once.
    if (!list.NewEntry)
      break;
    FillEntry(found, *list.NewEntry);
    incomplete = incomplete || !found.Complete;
    InsertSorted(list, list.NewEntry);
    // A break or a signal is acted on while a large directory loads; the
    // search it unwinds ends here, its workers with it.
    if (placed % kEntriesPerIdleCall == 0) {
      try {
        IdleCall();
      } catch (...) {
        SearchEnd(found);
        throw;
      }
    }
    SearchNext(found);
  }
  if (!searched)
    return false;
  list.Completing = found;
  if (incomplete && list.NewEntry) {
    list.FirstIncomplete = list.ListHead;
    return true;
  }
  // Nothing left to complete, or a load cut short: the search goes now, and
  // what was placed is completed first.
  for (DirEntry* e = incomplete ? list.ListHead : nullptr; e; e = e->Next)
    CompleteEntry(list, *e);
  SearchEnd(found);
  return list.ListHead != nullptr;
}

bool IsComplete(const DirEntry& e) {
  return e.Kind() == EntryKind::Directory || e.Kind() == EntryKind::File;
}

void SetStatus(const FindRecord& found, DirEntry& entry) {
  ForgetSize(entry);
  const bool directory = found.Attr & kAttrDirectory;
  SetKind(entry, directory ? EntryKind::Directory : EntryKind::File, found.Stamp);
  // A size is never shown negative.
  SetSize(entry, directory || found.Size < 0 ? 0 : static_cast<std::uint64_t>(found.Size));
}

std::uint64_t DirEntry::Size() const {
  if (Kind() != EntryKind::File)
    return 0;
  const std::uint64_t n = FigureOf(*this);
  if (n != kFigureElsewhere)
    return n;
  const auto& large = TheEntrySlabs().large_;
  const auto it = large.find(this);
  return it == large.end() ? n : it->second;
}

CountedString<7> DirEntry::Info() const {
  CountedString<7> info;
  if (Kind() == EntryKind::Directory) {
    info = kDirTag;
  } else if (Kind() == EntryKind::File) {
    SizeColumn(Size(), info);
  }
  return info;
}

CountedString<8> DirEntry::Date() const {
  CountedString<8> date;
  if (Kind() == EntryKind::Pending) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint32_t place = PlaceOf(*this);
    for (int shift = 28; shift >= 0; shift -= 4)
      date.Append(kHex[(place >> shift) & 0xF]);
  } else if (IsComplete(*this)) {
    StampRec stamp;
    UnpackStamp(Stamp, stamp);
    AppendTwoDigits(date, stamp.Month);
    date.Append('-');
    AppendTwoDigits(date, stamp.Day);
    date.Append('-');
    AppendTwoDigits(date, stamp.Year % 100);
  }
  return date;
}

CountedString<7> DirEntry::Time() const {
  CountedString<7> time;
  if (!IsComplete(*this))
    return time;
  StampRec stamp;
  UnpackStamp(Stamp, stamp);
  const char* am_pm = stamp.Hour >= 12 ? "pm" : "am";
  std::uint16_t clock_hour = stamp.Hour % 12;
  if (clock_hour == 0)
    clock_hour = 12;
  AppendTwoDigits(time, clock_hour);
  time.Append(':');
  AppendTwoDigits(time, stamp.Min);
  time.Append(am_pm);
  return time;
}

void CompleteEntry(DirList& list, DirEntry& e) {
  if (IsComplete(e))
    return;
  FindRecord r = RecordOf(list, e);
  SearchComplete(r);
  Complete(e, r, DosServices().DosResult == 0);
}

void CompleteEntries(DirList& list, DirEntry* first, int count) {
  // The places of the first and the last entry not yet complete: every
  // thread that can is put to them, so a slow mount answers them together.
  const DirEntry* from = nullptr;
  const DirEntry* to = nullptr;
  int left = count;
  for (const DirEntry* e = first; e && left > 0; e = e->Next, --left) {
    if (!IsComplete(*e)) {
      from = from ? from : e;
      to = e;
    }
  }
  if (!from)
    return;
  FindRecord r = RecordOf(list, *from);
  const std::uint32_t last = PlaceOf(*to);
  if (last >= r.Place)
    SearchHasten(r, last - r.Place + 1);
  int reads = 0;
  for (DirEntry* e = first; e && count > 0; e = e->Next, --count) {
    if (IsComplete(*e))
      continue;
    CompleteEntry(list, *e);
    // A break or a signal is acted on while a slow mount answers.
    if (++reads % kReadsPerIdleCall == 0)
      IdleCall();
  }
}

int CompleteAhead(DirList& list) {
  DirEntry* e = list.FirstIncomplete;
  if (!e)
    return -1;
  const bool workers = SearchInBackground(list.Completing);
  const std::uint64_t start = ActiveClock().NowMs();
  int wait = 0;
  for (int taken = 0, reads = 0; e && taken < kAheadEntries; e = e->Next, ++taken) {
    if (IsComplete(*e))
      continue;
    FindRecord r = RecordOf(list, *e);
    if (workers) {
      if (!SearchCompleted(r)) {
        wait = kWorkersWaitMs;
        break;
      }
      Complete(*e, r, true);
    } else {
      if (reads == kAheadReads || ActiveClock().NowMs() - start >= kAheadMs)
        break;
      ++reads;
      CompleteEntry(list, *e);
    }
  }
  list.FirstIncomplete = e;
  if (e)
    return wait;
  SearchEnd(list.Completing);
  return -1;
}

Text TwoDigits(std::uint8_t n) {
  Text t;
  AppendTwoDigits(t, n);
  return t;
}

void ReleaseDirList(DirList& list) {
  if (list.FirstIncomplete)
    SearchEnd(list.Completing);
  DirEntry* e = list.ListHead;
  while (e) {
    DirEntry* next = e->Next;
    TheEntrySlabs().Give(e);
    e = next;
  }
  list = DirList{};
}

}  // namespace pickfile
