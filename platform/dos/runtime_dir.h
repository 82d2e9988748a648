// The runtime's current-directory services over the DOS ones.
#pragma once

#include <string_view>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

// The current directory of the default drive as "C:\" followed by its path
// (no trailing "\" except at a root); just "C:\" when it cannot be described.
// Kept to the receiving text's capacity.
Text RuntimeCurrentDir();
template <std::size_t N>
void GetCurrentDir(CountedString<N>& out) {
  out = RuntimeCurrentDir();
}
// Changes the current directory: a leading letter and ":" selects that drive
// first; nothing after the colon is all; otherwise change directory with the
// whole path (cut to 127 characters). A failure is not reported.
void ChangeCurrentDir(std::string_view path);

}  // namespace pickfile
