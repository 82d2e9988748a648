#include <pickfile/picker/dir_list.h>

#include <charconv>
#include <string_view>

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

void SizeColumn(std::int64_t size, CountedString<7>& info) {
  if (size < 0)
    size = 0;  // a size is never shown negative
  if (size >= kFirstCompactSize) {
    LeadInto(info, CompactFigure(static_cast<std::uint64_t>(size)));
    return;
  }
  // The digits straight into the field, where below kFirstCompactSize they
  // always fit: a general text made for every entry is cleared in full first,
  // which cost more than the rest of the column.
  char digits[CountedString<7>::Capacity];
  const char* end = std::to_chars(digits, digits + sizeof digits, size).ptr;
  LeadInto(info, std::string_view(digits, static_cast<std::size_t>(end - digits)));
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
  if (found.Attr & kAttrDirectory) {
    entry.Info = kDirTag;
  } else {
    SizeColumn(found.Size, entry.Info);
  }

  StampRec stamp;
  UnpackStamp(found.Stamp, stamp);
  entry.Date.Clear();
  AppendTwoDigits(entry.Date, stamp.Month);
  entry.Date.Append('-');
  AppendTwoDigits(entry.Date, stamp.Day);
  entry.Date.Append('-');
  AppendTwoDigits(entry.Date, stamp.Year % 100);

  const char* am_pm = stamp.Hour >= 12 ? "pm" : "am";
  std::uint16_t clock_hour = stamp.Hour % 12;
  if (clock_hour == 0)
    clock_hour = 12;
  entry.Time.Clear();
  AppendTwoDigits(entry.Time, clock_hour);
  entry.Time.Append(':');
  AppendTwoDigits(entry.Time, stamp.Min);
  entry.Time.Append(am_pm);
}

}  // namespace

void NewDirEntry(DirEntry*& node) {
  node = HeapNew<DirEntry>();
  if (node)
    node->Next = node->Prev = nullptr;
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

bool LoadDirectory(DirList& list, const Text& spec) {
  list = DirList{};
  if (spec.Empty())
    return false;

  FindRecord found;
  SearchFirst(spec, kSearchAllKinds, found);
  for (std::size_t placed = 1; DosResult == 0; ++placed) {
    NewDirEntry(list.NewEntry);
    // An exhausted heap ends the load, not the run: what is placed stays,
    // and what the search still holds goes at once.
    if (!list.NewEntry) {
      SearchEnd(found);
      break;
    }
    FillEntry(found, *list.NewEntry);
    InsertSorted(list, list.NewEntry);
    // A break or a signal is acted on while a large directory loads.
    if (placed % kEntriesPerIdleCall == 0)
      IdleCall();
    SearchNext(found);
  }
  return list.ListHead != nullptr;
}

Text TwoDigits(std::uint8_t n) {
  Text t;
  AppendTwoDigits(t, n);
  return t;
}

void ReleaseDirList(DirList& list) {
  DirEntry* e = list.ListHead;
  while (e) {
    DirEntry* next = e->Next;
    HeapDelete(e);
    e = next;
  }
  list = DirList{};
}

}  // namespace pickfile
