// The DOS names of one directory's entries. Input: a flag byte (bit 0 adds
// "." and ".."; all of it seeds a shuffled listing order), then host names separated by zero bytes
// or "/" (which no host name can hold). Every DOS name must be 8.3-shaped, the names unique with a
// to z folded and the same on a second call and in any listing order; "." and
// ".." are themselves, an ASCII 8.3 name without an earlier case twin is its
// own DOS name, and every alias of an ASCII name is upper case.
#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <pickfile/platform/dos/dos_fs.h>
#include "fuzz_check.h"

using namespace pickfile;

namespace {

bool Ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80)
      return false;
  return true;
}

std::string Folded(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::string rest = in.Rest();

  std::set<std::string> unique;
  if (flags & 1)
    unique.insert({".", ".."});
  std::string cur;
  for (char c : rest + '\0') {
    if (c == '\0' || c == '/') {
      if (!cur.empty())
        unique.insert(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A directory lists its names in host byte order.
  const std::vector<std::string> hosts(unique.begin(), unique.end());

  const std::vector<FsNamePair> names = FsDosNames(hosts);
  FUZZ_CHECK(names.size() == hosts.size(), "%zu names for %zu entries", names.size(), hosts.size());
  std::set<std::string> seen;
  std::set<std::string> earlier;  // folded host names met so far
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& host = names[i].host;
    const std::string& dos = names[i].dos;
    const std::string h = Printable(host), d = Printable(dos);
    FUZZ_CHECK(host == hosts[i], "entry %zu is \"%s\", not \"%s\"", i, h.c_str(),
               Printable(hosts[i]).c_str());
    if (host == "." || host == "..") {
      FUZZ_CHECK(dos == host, "\"%s\" became \"%s\"", h.c_str(), d.c_str());
    } else {
      FUZZ_CHECK(Shaped83(dos), "\"%s\" became \"%s\", not 8.3", h.c_str(), d.c_str());
      if (Ascii(host) && Shaped83(host) && !earlier.count(Folded(host)))
        FUZZ_CHECK(dos == host, "8.3 name \"%s\" became \"%s\"", h.c_str(), d.c_str());
      if (Ascii(host) && dos != host)
        FUZZ_CHECK(Folded(dos) == dos, "alias \"%s\" of \"%s\" is not upper case", d.c_str(),
                   h.c_str());
      const std::string alone = FsDosNameAlone(host);
      FUZZ_CHECK(Shaped83(alone), "\"%s\" alone became \"%s\"", h.c_str(),
                 Printable(alone).c_str());
    }
    FUZZ_CHECK(seen.insert(Folded(dos)).second, "\"%s\" (of \"%s\") is given twice", d.c_str(),
               h.c_str());
    earlier.insert(Folded(host));
  }

  const std::vector<FsNamePair> again = FsDosNames(hosts);
  FUZZ_CHECK(again.size() == names.size(), "second call gave %zu names", again.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    FUZZ_CHECK(again[i].host == names[i].host && again[i].dos == names[i].dos,
               "\"%s\" is \"%s\", then \"%s\"", Printable(names[i].host).c_str(),
               Printable(names[i].dos).c_str(), Printable(again[i].dos).c_str());

  // The directory's own order (readdir's) must not change any name: listed
  // the other way round, or shuffled as the flag byte says.
  std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
  std::vector<std::string> shuffled = hosts;
  std::shuffle(shuffled.begin(), shuffled.end(), std::minstd_rand(flags));
  for (const auto* order : {&reversed, &shuffled}) {
    const std::vector<FsNamePair> other = FsDosNames(*order);
    FUZZ_CHECK(other.size() == names.size(), "listed otherwise, %zu names", other.size());
    for (std::size_t i = 0; i < names.size(); ++i)
      FUZZ_CHECK(other[i].host == names[i].host && other[i].dos == names[i].dos,
                 "\"%s\" is \"%s\", listed %s \"%s\" (\"%s\")", Printable(names[i].host).c_str(),
                 Printable(names[i].dos).c_str(),
                 order == &reversed ? "the other way round" : "shuffled",
                 Printable(other[i].dos).c_str(), Printable(other[i].host).c_str());
  }
  return 0;
}
