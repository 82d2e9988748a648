// Turns a typed or system path into a search spec (a directory and a mask)
// and a directory part (the prefix that names an entry when its name follows).
#pragma once

#include <cstdint>
#include <string_view>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

using PathText = CountedString<80>;

// Empty, or the last character is ":" or "\".
bool EndsAtDirectory(std::string_view t);
// The DOS code of looking up the first 79 characters of path; attr is its
// attribute word (0 on failure).
std::uint8_t AttrOfPath(std::string_view path, std::uint16_t& attr);
// True when both outputs now describe spec (see the algorithm in the source).
bool SplitSpec(std::string_view spec, PathText& search_spec, PathText& dir_part);

}  // namespace pickfile
