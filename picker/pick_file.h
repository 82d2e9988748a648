// One complete pick: the mask entry, the listing, browsing, moving into
// subdirectories and up, until a file is accepted or the pick is abandoned.
#pragma once

#include <cstdint>

#include <pickfile/picker/dir_list.h>
#include <pickfile/platform/shared_types.h>

namespace pickfile {

// An entry's name and extension without their trailing blanks.
CountedString<12> EntryFileName(const DirEntry& e);

// The picker's error tone.
void Beep(std::uint16_t hz, std::uint16_t ms);

// Returns the key that ended the pick. Each time an entry is accepted, mask
// receives the scanned spec and file_name the entry's file name; otherwise
// both keep their values. Leaves the process in the directory the user
// moved to. A break, an ending signal or the terminal's loss unwinds it as
// InputEnded, with the list it held released.
KeyCode PickFile(Text& mask, Text& file_name);
// The same pick, whose first mask field opens with first_mask (a spec as it
// would be typed there) instead of the all-files spec of the current
// directory; an empty first_mask opens as PickFile does. A mask asked again
// after a scan that found nothing opens with the all-files spec, as ever.
KeyCode PickFileFrom(std::string_view first_mask, Text& mask, Text& file_name);
template <std::size_t M, std::size_t F>
KeyCode PickFile(CountedString<M>& mask, CountedString<F>& file_name) {
  static_assert(M >= 80 && F >= 12, "the caller's texts hold a spec and a file name");
  Text m(mask), f(file_name);
  KeyCode k = PickFile(m, f);
  mask = m;
  file_name = f;
  return k;
}

}  // namespace pickfile
