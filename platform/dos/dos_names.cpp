/*
 * Turns host file names into DOS 8.3 names. A host name is converted to code page 437 first; if
 * the result fits 8.3 it stands as it is, otherwise it is cut into an upper-case base and
 * extension, and a tilde and number complete the alias. The caller supplies the number, except
 * that a name converted on its own gets 1. The hashes ignore ASCII case, to go with lookups that
 * compare names the same way.
 */
#include "internal/dos_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include <pickfile/platform/ascii_case.h>
#include <pickfile/platform/cp437.h>
#include "internal/slot_table.h"

namespace pickfile {

namespace {

// Stands in a converted name for a character with no code page 437 form (or a
// byte that is not UTF-8): like a control character, it is never a name
// character and becomes "_" in an alias.
constexpr char kNoForm = '\x01';

constexpr std::array<bool, 256> MakeNameChars() {
  std::array<bool, 256> t{};
  for (std::string_view range : {"AZ", "az", "09"}) {
    for (int c = range[0]; c <= range[1]; ++c)
      t[static_cast<std::size_t>(c)] = true;
  }
  // Neither blank nor dot is in the set, so IsEightThree turns down a name with a blank or a
  // second dot.
  for (char c : std::string_view("!#$%&'()-@^_{}~`"))
    t[static_cast<unsigned char>(c)] = true;
  for (int c = 0x80; c <= 0xFF; ++c)
    t[static_cast<std::size_t>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kNameChar = MakeNameChars();

char AliasChar(char c) {
  return IsNameChar(c) ? AsciiUpper(c) : '_';
}

}  // namespace

bool IsDotName(std::string_view s) {
  return s == "." || s == "..";
}

// Plain char may be signed, and a byte from 0x80 up would then index before the table without the
// cast.
bool IsNameChar(char c) {
  return kNameChar[static_cast<unsigned char>(c)];
}

void ToCp437Substituting(std::string_view host, std::string& out) {
  if (std::all_of(host.begin(), host.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(host);
    return;
  }
  out.clear();
  while (!host.empty()) {
    auto b = static_cast<unsigned char>(host[0]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      host.remove_prefix(1);
      continue;
    }
    // One character of several bytes becomes one byte here: é, two bytes in UTF-8, becomes 0x82.
    // Lengths are therefore checked on the converted name.
    Utf8Step step = DecodeUtf8(host);
    std::optional<std::uint8_t> c = step.cp ? UnicodeToCp437(*step.cp) : std::nullopt;
    out += c ? static_cast<char>(*c) : kNoForm;
    host.remove_prefix(step.length);
  }
}

std::string ToHost(std::string_view cp) {
  return Cp437ToUtf8(cp, Cp437Controls::AsHostBytes);
}

bool IsEightThree(std::string_view s) {
  std::size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (base.empty() || base.size() > 8)
    return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3))
    return false;
  return std::all_of(base.begin(), base.end(), IsNameChar) &&
         std::all_of(ext.begin(), ext.end(), IsNameChar);
}

AliasParts PartsOf(std::string_view cp) {
  AliasParts p{};
  std::size_t base_len = 0, ext_len = 0;
  // Leading dots and blanks go; the extension is what follows the last dot.
  std::size_t first = cp.find_first_not_of(" .");
  if (first == std::string_view::npos)
    first = cp.size();
  std::size_t last_dot = cp.rfind('.');
  // A last dot before the first kept character is a leading one and starts no extension: .bashrc
  // gives the base BASHRC alone.
  if (last_dot == std::string_view::npos || last_dot < first)
    last_dot = cp.size();
  // Blanks and inner dots are dropped without using up room: "my file.tar.html" gives MYFILETA and
  // HTM.
  for (std::size_t i = first; i < last_dot && base_len < sizeof p.base; ++i) {
    if (cp[i] != ' ' && cp[i] != '.')
      p.base[base_len++] = AliasChar(cp[i]);
  }
  for (std::size_t i = last_dot + 1; i < cp.size() && ext_len < sizeof p.ext; ++i) {
    if (cp[i] != ' ')
      p.ext[ext_len++] = AliasChar(cp[i]);
  }
  // A name of nothing but blanks and dots still needs a base.
  if (base_len == 0)
    p.base[base_len++] = '_';
  // Base length in the low four bits, extension length above: README and TXT give 6 and 3, stored
  // as 0x36.
  p.lengths = static_cast<std::uint8_t>(base_len | ext_len << 4);
  return p;
}

// Tilde and digits take their room from the eight base characters: for 12, two digits leave five,
// so LONGFILE becomes LONGF~12.
std::size_t KeptBase(const AliasParts& p, std::uint32_t n) {
  std::size_t digits = 1;
  for (std::uint32_t m = std::min(n, kMaxAliasNumber); m >= 10; m /= 10)
    ++digits;
  return std::min<std::size_t>(p.BaseLen(), 7 - digits);
}

// Returns the length without the closing zero. Numbers past kMaxAliasNumber are all written as
// that number, so they no longer tell aliases apart.
std::size_t MakeAlias(const AliasParts& p, std::uint32_t n, char out[13]) {
  n = std::min(n, kMaxAliasNumber);
  char* o = std::copy_n(p.base, KeptBase(p, n), out);
  *o++ = '~';
  o = std::to_chars(o, out + 12, n).ptr;
  if (p.ExtLen()) {
    *o++ = '.';
    o = std::copy_n(p.ext, p.ExtLen(), o);
  }
  *o = '\0';
  return static_cast<std::size_t>(o - out);
}

void SetName(DosName& out, std::string_view s) {
  std::size_t n = std::min<std::size_t>(s.size(), 12);
  std::memcpy(out.text, s.data(), n);
  out.text[n] = '\0';
}

std::uint64_t HashFolded(std::string_view s) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (char c : s)
    h = (h ^ static_cast<unsigned char>(AsciiUpper(c))) * 0x100000001B3ULL;
  return MixHash(h);
}

std::uint64_t HashParts(const AliasParts& p) {
  // The shift keeps a base and extension that trade places from hashing alike.
  return MixHash(HashFolded(p.Base()) ^ HashFolded(p.Ext()) << 1);
}

std::string DosNameAlone(std::string_view host_name) {
  if (IsDotName(host_name))
    return std::string(host_name);
  std::string cp;
  ToCp437Substituting(host_name, cp);
  if (IsEightThree(cp))
    return cp;
  char alias[13];
  // No other name is looked at, so the number may differ from the one a whole directory's naming
  // gives.
  MakeAlias(PartsOf(cp), 1, alias);
  return alias;
}

}  // namespace pickfile
