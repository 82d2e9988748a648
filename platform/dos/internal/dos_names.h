// DOS names of single host names: the code page 437 form, the 8.3 shape, and
// the parts and text of a short alias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pickfile {

// Seven digits leave room for "~" in an 8-character base.
constexpr std::uint32_t kMaxAliasNumber = 9999999;

// A DOS name as the view keeps it: up to 12 characters, zero-terminated.
struct DosName {
  char text[13];
  std::string_view View() const { return text; }
};

bool IsDotName(std::string_view s);
bool IsNameChar(char c);

// A host name (UTF-8 bytes) in code page 437. A character with no code page
// form, or a byte that is not UTF-8, becomes a byte that no name may hold.
void ToCp437Substituting(std::string_view host, std::string& out);
// The host form of code page 437 text.
std::string ToHost(std::string_view cp);

// 1 to 8 name characters, optionally a dot and 1 to 3 more.
bool IsEightThree(std::string_view cp);

// What an alias is made of: the first 6 characters of the base and the first
// 3 of the extension, upper case, with "_" for characters a name may not hold.
struct AliasParts {
  char base[6];
  char ext[3];
  std::uint8_t lengths;  // base length in the low nibble, extension length in the high one
  std::size_t BaseLen() const { return lengths & 0x0F; }
  std::size_t ExtLen() const { return lengths >> 4; }
  std::string_view Base() const { return {base, BaseLen()}; }
  std::string_view Ext() const { return {ext, ExtLen()}; }
  bool operator==(const AliasParts& o) const { return Base() == o.Base() && Ext() == o.Ext(); }
};
AliasParts PartsOf(std::string_view cp);

// How many characters of the base an alias with number n keeps: the base
// gives way to longer numbers (CMAKE~10, CMAK~100).
std::size_t KeptBase(const AliasParts& p, std::uint32_t n);
// Writes base~n.ext, zero-terminated, and returns its length.
std::size_t MakeAlias(const AliasParts& p, std::uint32_t n, char out[13]);

void SetName(DosName& out, std::string_view s);

// A hash of a text with a to z folded.
std::uint64_t HashFolded(std::string_view s);
std::uint64_t HashParts(const AliasParts& p);

// The DOS name a host name has when worked out from the name alone.
std::string DosNameAlone(std::string_view host_name);

}  // namespace pickfile
