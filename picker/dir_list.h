// The sorted, doubly linked list of formatted directory entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pickfile/platform/shared_types.h>
#include <pickfile/support/dos_services.h>

namespace pickfile {

// What an entry's status columns are made from.
enum class EntryKind : std::uint8_t {
  Blank,    // as NewDirEntry makes it: Info, Date and Time empty
  Pending,  // placed, its status still to be read
  Directory,
  File,
};

// An entry is placed as soon as its name is known; its status may come
// later. Until it has, Info is empty and Date holds the entry's place in the
// search, which completes it.
//
// Info, Date and Time are made from the size and the stamp each time they are
// read, not kept: in a large list their texts were a third of every entry.
struct DirEntry {
  CountedString<8> Name;  // base name, blank-padded to 8
  CountedString<4> Ext;   // "." and the extension, blank-padded to 4
  // The size of a File (a size from 2^48 on is kept beside the list), or a
  // Pending entry's place, in six bytes from the lowest.
  std::uint8_t Figure[6] = {};
  // The packed date and time; the two-second count, never shown, holds the
  // kind instead.
  std::uint32_t Stamp = 0;
  DirEntry* Next = nullptr;
  DirEntry* Prev = nullptr;

  EntryKind Kind() const { return static_cast<EntryKind>(Stamp & kKindBits); }
  std::uint64_t Size() const;
  // "  <DIR>" or the size, right-aligned; empty: not complete.
  CountedString<7> Info() const;
  CountedString<8> Date() const;  // mm-dd-yy
  CountedString<7> Time() const;  // hh:mmam

  static constexpr std::uint32_t kKindBits = 0x3;
};

// The heap counts an entry as the block of one whose texts are all kept: the
// Free Memory figure is that of a list of such blocks.
struct DirEntryBlock {
  CountedString<8> Name;
  CountedString<4> Ext;
  CountedString<7> Info;
  CountedString<8> Date;
  CountedString<7> Time;
  DirEntry* Next;
  DirEntry* Prev;
};
inline constexpr std::size_t kDirEntryCharge = sizeof(DirEntryBlock);

// The four anchors, and the search that completes the entries not yet
// complete. The pick state carries them as its own fields.
struct DirList {
  DirEntry* ListHead = nullptr;
  DirEntry* ListTail = nullptr;
  DirEntry* CurrentEntry = nullptr;
  DirEntry* NewEntry = nullptr;
  // The first entry in the list's order that may not be complete; nullptr
  // when all are, and the search is ended.
  DirEntry* FirstIncomplete = nullptr;
  FindRecord Completing;  // the search's handle, while any entry waits for it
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
// Places every entry the spec lists; their status is read later (see
// CompleteEntry), by the search's workers or in the idle time between keys.
// Eager (BeforeHandedOut), every entry is complete when it is placed.
bool LoadDirectory(DirList& list,
                   const Text& spec,
                   FsCompletion completion = FsCompletion::Deferred);
bool IsComplete(const DirEntry& e);
// Gives the entry the status of a complete record: a directory or a file, its
// size and stamp.
void SetStatus(const FindRecord& found, DirEntry& entry);
// Reads the entry's status now unless it has been.
void CompleteEntry(DirList& list, DirEntry& e);
// Completes count entries from first on (fewer at the list's end): the ones
// a page shows.
void CompleteEntries(DirList& list, DirEntry* first, int count);
// Completes entries in the list's order from the top for a few milliseconds
// at most; the milliseconds to wait before the next call (the workers are
// still reading), or -1 once every entry is complete. For the wait between
// keys.
int CompleteAhead(DirList& list);
Text TwoDigits(std::uint8_t n);
// Gives every entry back to the heap, ends the search that was completing
// them and empties the anchors.
void ReleaseDirList(DirList& list);

}  // namespace pickfile
