#include "dir_list.h"

#include <string_view>

#include "dos_services.h"
#include "heap.h"
#include "text_utils.h"

const char kDirTag[] = "  <DIR>";

namespace {

constexpr std::uint16_t kSearchAllKinds = 0x3F;
// The size column is 7 wide; from this size on the digits no longer fit.
constexpr std::int64_t kFirstCompactSize = 10000000;

// SortKey order: Name (8) followed by Ext (4). Loaded entries are always padded
// to those widths, so comparing Name and then Ext is the same as comparing the
// joined key and spares a copy per step of the insert walk.
CmpResult CompareKeys(const DirEntry& a, const DirEntry& b) {
  if (a.Name.Length() == 8 && b.Name.Length() == 8) {
    CmpResult r = CompareFolded(a.Name, b.Name);
    return r != CmpEqual ? r : CompareFolded(a.Ext, b.Ext);
  }
  return CompareFolded(a.Name + a.Ext, b.Name + b.Ext);
}

Text SizeColumn(std::int64_t size) {
  if (size < 0) size = 0;  // a size is never shown negative
  Text digits = size >= kFirstCompactSize ? CompactFigure(static_cast<std::uint64_t>(size))
                                          : Int64ToText(size);
  return LeadSpaces(digits, 7);
}

void FillEntry(const FindRecord& found, DirEntry& entry) {
  CountedString<12> found_name = found.Name;
  CountedString<4> found_ext;
  std::size_t dot = found_name.View().find('.');
  if (dot != std::string_view::npos) {
    found_ext = found_name.View().substr(dot);
    found_name.Truncate(dot);
  }
  entry.Name = PadSpaces(found_name, 8);
  entry.Ext = PadSpaces(found_ext, 4);
  entry.Info = (found.Attr & kAttrDirectory) ? Text(kDirTag) : SizeColumn(found.Size);

  StampRec stamp;
  UnpackStamp(found.Stamp, stamp);
  entry.Date = TwoDigits(static_cast<std::uint8_t>(stamp.Month)) + "-" +
               TwoDigits(static_cast<std::uint8_t>(stamp.Day)) + "-" +
               TwoDigits(static_cast<std::uint8_t>(stamp.Year % 100));
  const char* am_pm = stamp.Hour >= 12 ? "pm" : "am";
  std::uint8_t clock_hour = static_cast<std::uint8_t>(stamp.Hour % 12);
  if (clock_hour == 0) clock_hour = 12;
  entry.Time = TwoDigits(clock_hour) + ":" + TwoDigits(static_cast<std::uint8_t>(stamp.Min)) +
               am_pm;
}

}  // namespace

void NewDirEntry(DirEntry*& node) {
  node = HeapNew<DirEntry>();
  if (node) node->Next = node->Prev = nullptr;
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
  for (DirEntry* c = list.ListTail; c; c = c->Prev) {
    if (CompareKeys(*node, *c) == CmpGreater) {
      PlaceEntry(list, c, node, PlaceMode::After);
      return;
    }
  }
  PlaceEntry(list, list.ListHead, node, PlaceMode::Before);
}

bool LoadDirectory(DirList& list, const Text& spec) {
  list = DirList{};
  if (spec.Empty()) return false;

  FindRecord found;
  SearchFirst(spec, kSearchAllKinds, found);
  bool any = false;
  while (DosResult == 0) {
    NewDirEntry(list.NewEntry);
    // An exhausted heap ends the load, not the run: what is placed stays.
    if (!list.NewEntry) break;
    FillEntry(found, *list.NewEntry);
    InsertSorted(list, list.NewEntry);
    any = true;
    SearchNext(found);
  }
  return any;
}

Text TwoDigits(std::uint8_t n) {
  return n >= 10 ? LongToText(n) : "0" + LongToText(n);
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
