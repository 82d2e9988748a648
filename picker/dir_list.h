// The sorted, doubly linked list of formatted directory entries.
#pragma once

#include <cstdint>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

struct DirEntry {
  CountedString<8> Name;  // base name, blank-padded to 8
  CountedString<4> Ext;   // "." and the extension, blank-padded to 4
  CountedString<7> Info;  // "  <DIR>" or the size, right-aligned
  CountedString<8> Date;  // mm-dd-yy
  CountedString<7> Time;  // hh:mmam
  DirEntry* Next = nullptr;
  DirEntry* Prev = nullptr;
};

// The four anchors. The pick state carries them as its own fields.
struct DirList {
  DirEntry* ListHead = nullptr;
  DirEntry* ListTail = nullptr;
  DirEntry* CurrentEntry = nullptr;
  DirEntry* NewEntry = nullptr;
};

enum class PlaceMode : std::uint8_t { After, Before };

extern const char kDirTag[];  // "  <DIR>"

// Allocates an entry from the heap; node is nullptr when the heap is exhausted.
void NewDirEntry(DirEntry*& node);
void LinkBefore(DirEntry*& head, DirEntry*& tail, DirEntry*& anchor, DirEntry* node);
void LinkAfter(DirEntry*& head, DirEntry*& tail, DirEntry*& anchor, DirEntry* node);
// Returns true: the running insertion is placed.
bool PlaceEntry(DirList& list, DirEntry* anchor, DirEntry* node, PlaceMode mode);
void InsertSorted(DirList& list, DirEntry* node);
bool LoadDirectory(DirList& list, const Text& spec);
Text TwoDigits(std::uint8_t n);
// Gives every entry back to the heap and empties the anchors.
void ReleaseDirList(DirList& list);

}  // namespace pickfile
