// The DOS services: directory search, the attribute word of a name, drive
// space and the unpacking of packed stamps. Failures leave the DOS error code
// in DosResult; nothing is raised.
#pragma once

#include <cstdint>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/shared_types.h>

namespace pickfile {

// What the DOS services keep in the context in force.
struct DosServicesState : ContextPart {
  static constexpr ContextSlot kSlot = ContextSlot::DosServices;
  // 0 after a successful FileAttrOf, SearchFirst or SearchNext, else the
  // code.
  std::uint16_t DosResult = 0;
};
DosServicesState& DosServices();

// What a directory search fills. The size is carried in 64 bits: a 32-bit
// field would turn a 3 GB file negative.
struct FindRecord {
  std::uint8_t Reserved[21] = {};  // the platform's handle to the search state
  std::uint8_t Attr = 0;
  std::uint32_t Stamp = 0;
  std::int64_t Size = 0;
  CountedString<12> Name;
  // A deferred search may hand the record out before the entry's status is
  // read: Attr then has only what the name and the entry's type say, Size
  // and Stamp are not yet there. Place names the entry for SearchComplete.
  bool Complete = true;
  std::uint32_t Place = 0;
};

struct StampRec {
  std::uint16_t Year, Month, Day, Hour, Min, Sec;
};

// Free and total bytes of a drive (0 the default, 3 C:); -1 for an invalid
// drive. DosResult is not touched.
std::int64_t DriveFree(std::uint8_t drive);
std::int64_t DriveSize(std::uint8_t drive);

// name: zero-terminated, at most 79 characters.
void FileAttrOf(const char* name, std::uint16_t& attr);
void SearchFirst(const Text& path,
                 std::uint16_t attr_set,
                 FindRecord& f,
                 FsCompletion completion = FsCompletion::BeforeHandedOut);
void SearchNext(FindRecord& f);
// Completes the record of the entry at f.Place of the search f belongs to,
// reading its status now unless a worker has; DosResult 18 when the search
// has ended.
void SearchComplete(FindRecord& f);
// Has the records from f.Place on (count of them) read before any other and
// by as many threads as help; completing them then waits less. DosResult is
// not touched.
void SearchHasten(const FindRecord& f, std::uint32_t count);
// As SearchComplete when the status has been read already; false, and f as
// it was, otherwise. DosResult is not touched.
bool SearchCompleted(FindRecord& f);
// Whether the platform's workers complete the search while keys are waited
// for; without them whoever holds the records completes them.
bool SearchInBackground(const FindRecord& f);
// Gives up a search before its end, or ends a deferred one: its state in the
// platform is freed at once instead of waiting among the abandoned ones.
// DosResult is not touched.
void SearchEnd(FindRecord& f);
void UnpackStamp(std::uint32_t stamp, StampRec& t);

}  // namespace pickfile
