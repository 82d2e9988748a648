// DOS mask matching. Input: a mask, a zero byte, a host name. The host name is
// turned into the DOS name it would have, and the matcher is held to what DOS
// does: "*.*" matches every name, a name without wildcards matches itself
// whatever the case of a to z, "*" and "*." match just the names without an
// extension (and "." and ".."), case never matters, and a plain 8.3-shaped
// mask matches exactly as its 11-character expansion says.
#include <cstdint>
#include <optional>
#include <string>

#include <pickfile/platform/dos/dos_fs.h>
#include "fuzz_check.h"

using namespace pickfile;

namespace {

char Fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The 11-character name-and-extension form of a field pair. Mask fields turn
// "*" into "?" to the end of the field.
bool Field(std::string_view part, std::size_t width, bool mask, std::string& out) {
  std::string f;
  for (char c : part) {
    if (mask && c == '*') {
      f.append(width - f.size(), '?');
      break;
    }
    if (!(DosNameChar(static_cast<unsigned char>(c)) || (mask && c == '?')))
      return false;
    if (f.size() == width)
      return false;
    f += c;
  }
  f.append(width - f.size(), ' ');
  out += f;
  return true;
}

std::optional<std::string> Expand(std::string_view s, bool mask) {
  if (s == "." || s == "..")
    return std::string(s) + std::string(11 - s.size(), ' ');
  std::size_t dot = s.find('.');
  if (mask && dot != std::string_view::npos && dot + 1 == s.size()) {  // "NAME." drops the dot
    s.remove_suffix(1);
    dot = std::string_view::npos;
  }
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos)
    return std::nullopt;
  if (dot != std::string_view::npos && ext.empty())
    return std::nullopt;
  std::string out;
  if (!Field(base, 8, mask, out) || !Field(ext, 3, mask, out))
    return std::nullopt;
  return out;
}

// How DOS matches a plain mask against a DOS name.
std::optional<bool> Reference(std::string_view mask, std::string_view name) {
  auto m = Expand(mask, true);
  auto n = Expand(name, false);
  if (!m || !n)
    return std::nullopt;
  for (std::size_t i = 0; i < 11; ++i)
    if ((*m)[i] != '?' && Fold((*m)[i]) != Fold((*n)[i]))
      return false;
  return true;
}

bool HasExtension(const std::string& dos) {
  return dos != "." && dos != ".." && dos.find('.') != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string mask = input.substr(0, nul);
  std::string host = nul == std::string::npos ? "" : input.substr(nul + 1);

  // Anything at all, as mask and as name: no crash, one answer.
  bool raw = FsMaskMatches(mask, host);
  FUZZ_CHECK(FsMaskMatches(mask, host) == raw, "not deterministic");

  if (host.empty() || host.find('/') != std::string::npos || host.find('\0') != std::string::npos)
    return 0;
  const std::string dos = FsDosNameAlone(host);
  const std::string dp = Printable(dos);
  const char* d = dp.c_str();
  const std::string m = Printable(mask);

  FUZZ_CHECK(FsMaskMatches("*.*", dos), "*.* misses \"%s\"", d);
  FUZZ_CHECK(FsMaskMatches("????????.???", dos), "????????.??? misses \"%s\"", d);
  FUZZ_CHECK(FsMaskMatches(dos, dos), "\"%s\" does not match itself", d);
  FUZZ_CHECK(FsMaskMatches(FlipCase(dos), dos), "\"%s\" flipped does not match it", d);
  FUZZ_CHECK(FsMaskMatches(dos, FlipCase(dos)), "\"%s\" does not match it flipped", d);
  bool bare = !HasExtension(dos);
  FUZZ_CHECK(FsMaskMatches("*", dos) == bare, "* on \"%s\"", d);
  FUZZ_CHECK(FsMaskMatches("*.", dos) == bare, "*. on \"%s\"", d);

  bool matched = FsMaskMatches(mask, dos);
  FUZZ_CHECK(FsMaskMatches(FlipCase(mask), dos) == matched, "case of mask \"%s\" on \"%s\"",
             m.c_str(), d);
  FUZZ_CHECK(FsMaskMatches(mask, FlipCase(dos)) == matched, "mask \"%s\" on \"%s\" flipped",
             m.c_str(), d);
  if (auto want = Reference(mask, dos))
    FUZZ_CHECK(matched == *want, "mask \"%s\" on \"%s\": %d, DOS says %d", m.c_str(), d, matched,
               *want);
  return 0;
}
