/*
 * Passes directory searches, attribute queries and drive sizes to the platform's Fs calls, and
 * turns their results into the caller's records. SearchFirst stores the platform's handle inside
 * the FindRecord, and the later search calls take it from there, so the same record has to be
 * handed back until SearchEnd. Calls that report failure do so through the shared DosResult, which
 * the next such call overwrites.
 */
#include <pickfile/support/dos_services.h>

#include <cstring>

namespace pickfile {

DosServicesState& DosServices() {
  return CurrentContext().Part<DosServicesState>();
}

namespace {

// The record's Reserved bytes carry the platform's handle to the search.
void StoreHandle(FindRecord& f, std::uint32_t handle) {
  // Copied as bytes because Reserved is a plain byte array; HandleOf must read the same leading
  // four.
  std::memcpy(f.Reserved, &handle, sizeof handle);
}

std::uint32_t HandleOf(const FindRecord& f) {
  std::uint32_t handle;
  std::memcpy(&handle, f.Reserved, sizeof handle);
  return handle;
}

// Leaves Name and Place alone, so completing a record later keeps its identity.
void TakeStatus(const FsFound& found, FindRecord& f) {
  f.Attr = found.attr;
  f.Stamp = found.stamp;
  f.Size = found.size;
  f.Complete = found.complete;
}

void TakeFound(const FsFound& found, FindRecord& f) {
  TakeStatus(found, f);
  f.Place = found.place;
  // The zero-terminated name becomes a counted text.
  f.Name = found.name;
}

// Place is the input that tells the platform which entry to complete.
FsFound PlaceOf(const FindRecord& f) {
  FsFound found;
  found.complete = false;
  found.place = f.Place;
  return found;
}

}  // namespace

std::int64_t DriveFree(std::uint8_t drive) {
  return FsDriveFree(drive);
}

std::int64_t DriveSize(std::uint8_t drive) {
  return FsDriveSize(drive);
}

void FileAttrOf(const char* name, std::uint16_t& attr) {
  std::uint16_t& result = DosServices().DosResult;
  // A failed query also gives attr 0, so only DosResult tells it from a name without attributes.
  result = FsGetAttributes(name, &attr);
  if (result != 0)
    attr = 0;
}

void SearchFirst(const Text& path, std::uint16_t attr_set, FindRecord& f, FsCompletion completion) {
  // The counted text becomes zero-terminated at the platform boundary.
  char zpath[Text::Capacity + 1];
  std::memcpy(zpath, path.Data(), path.Length());
  // The buffer has one byte beyond Text's capacity for this terminator.
  zpath[path.Length()] = '\0';
  std::uint32_t handle = 0;
  FsFound found;
  std::uint16_t& result = DosServices().DosResult;
  result = FsFindFirst(zpath, attr_set, &handle, &found, completion);
  // On failure f keeps its old contents, handle included.
  if (result != 0)
    return;
  StoreHandle(f, handle);
  TakeFound(found, f);
}

void SearchNext(FindRecord& f) {
  FsFound found;
  std::uint16_t& result = DosServices().DosResult;
  result = FsFindNext(HandleOf(f), &found);
  // When no entry is returned, f still holds the previous one.
  if (result == 0)
    TakeFound(found, f);
}

void SearchComplete(FindRecord& f) {
  FsFound found = PlaceOf(f);
  std::uint16_t& result = DosServices().DosResult;
  result = FsFindComplete(HandleOf(f), &found);
  if (result == 0)
    TakeStatus(found, f);
}

void SearchHasten(const FindRecord& f, std::uint32_t count) {
  FsFindHasten(HandleOf(f), f.Place, count);
}

bool SearchCompleted(FindRecord& f) {
  FsFound found = PlaceOf(f);
  if (!FsFindCompleted(HandleOf(f), &found))
    return false;
  TakeStatus(found, f);
  return true;
}

bool SearchInBackground(const FindRecord& f) {
  return FsFindInBackground(HandleOf(f));
}

void SearchEnd(FindRecord& f) {
  FsFindEnd(HandleOf(f));
}

// The date is the high half and the time the low half. Time 0x6B2F gives hour 13, minute 25 and 15
// two-second units, so 30 seconds. Nothing is range-checked: stamp 0 gives 1980 with month 0 and
// day 0.
void UnpackStamp(std::uint32_t stamp, StampRec& t) {
  auto date = static_cast<std::uint16_t>(stamp >> 16);
  auto time = static_cast<std::uint16_t>(stamp & 0xFFFF);
  t.Year = static_cast<std::uint16_t>((date >> 9) + 1980);
  t.Month = (date >> 5) & 0x0F;
  t.Day = date & 0x1F;
  t.Hour = time >> 11;
  t.Min = (time >> 5) & 0x3F;
  t.Sec = static_cast<std::uint16_t>((time & 0x1F) * 2);
}

}  // namespace pickfile
