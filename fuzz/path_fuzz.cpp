// Arbitrary text as DOS paths (separated by zero bytes) through the
// resolution, SplitSpec, a search and a change of directory, one after the
// other, starting in a small fixed tree of awkward names.
// Resolution and SplitSpec only look things up: the working directory must be
// where it was after them, and a path that stays inside the tree must resolve
// the same way twice and whatever the letter case of a to z. A search there
// delivers DOS names its mask admits, in the list's order. A change of
// directory goes where the path resolves or nowhere, and the current
// directory's DOS description resolves back to it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/dos/runtime_dir.h>
#include <pickfile/support/path_spec.h>
#include "fuzz_check.h"

using namespace pickfile;

namespace {

std::string g_root;  // the fixture's host path, the working directory for each input
std::string g_home;  // the process's own working directory, given back after each input

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty())
    std::filesystem::remove_all(g_root, ec);
}

void Touch(const std::string& rel) {
  std::ofstream(g_root + "/" + rel) << "x";
}

// Once per process: a tree with case twins, a name and its alias look-alike,
// names that need aliases, a link loop and a broken link.
void SetUpOnce() {
  char tmpl[] = "/tmp/PFXXXXXX";  // an 8.3 name: the DOS path shows it as it is
  FUZZ_CHECK(mkdtemp(tmpl) != nullptr, "mkdtemp failed");
  g_root = tmpl;
  std::atexit(RemoveRoot);
  for (const char* d : {"sub", "sub/deeper", "My Projects", "My Projects/inner.dir", "SUB.DIR"})
    std::filesystem::create_directory(g_root + "/" + d);
  for (const char* f : {"CMakeLists.txt", "CMAKEL~1.TXT", "Makefile", "makefile", "readme.txt",
                        ".bashrc", "my.file.name.txt", "sub/deeper/x.c", "My Projects/a b"})
    Touch(f);
  symlink("loop", (g_root + "/loop").c_str());
  symlink("nowhere", (g_root + "/broken").c_str());
}

std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// A resolved host path is absolute and has no empty, "." or ".." component.
bool Normal(const std::string& host) {
  if (host.empty() || host[0] != '/')
    return false;
  if (host == "/")
    return true;
  if (host.back() == '/')
    return false;
  if (host.find('\0') != std::string::npos)
    return false;
  std::size_t at = 1;
  while (at <= host.size()) {
    std::size_t end = host.find('/', at);
    if (end == std::string::npos)
      end = host.size();
    std::string part = host.substr(at, end - at);
    if (part.empty() || part == "." || part == "..")
      return false;
    at = end + 1;
  }
  return true;
}

// The list's key of a DOS name: the base padded to 8, "." and the extension
// padded to 4, a to z folded.
std::string ListKey(std::string_view name) {
  std::size_t dot = std::min(name.find('.'), name.size());
  std::string base(name.substr(0, dot)), ext(name.substr(dot));
  std::string key = base + std::string(8 - std::min<std::size_t>(8, base.size()), ' ') + ext +
                    std::string(4 - std::min<std::size_t>(4, ext.size()), ' ');
  for (char& c : key)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// A search of the path: what it delivers are DOS names that its mask admits,
// in the list's order.
void CheckSearch(const std::string& path, const std::string& shown) {
  std::uint32_t handle = 0;
  FsFound f;
  std::uint16_t code = FsFindFirst(path.c_str(), 0x3F, &handle, &f);
  FUZZ_CHECK(code == kDosOk || code == kDosNoMoreFiles || code == kDosPathNotFound ||
                 code == kDosAccessDenied,
             "find first of \"%s\": code %u", shown.c_str(), code);
  const std::string mask = path.substr(path.find_last_of("\\/") + 1);
  std::string previous;
  for (int n = 0; code == kDosOk; ++n) {
    const std::string name = f.name;
    const std::string key = ListKey(name);
    FUZZ_CHECK(name == "." || name == ".." || Shaped83(name), "\"%s\" found \"%s\"", shown.c_str(),
               Printable(name).c_str());
    FUZZ_CHECK(FsMaskMatches(mask, name), "\"%s\" found \"%s\", which its mask refuses",
               shown.c_str(), Printable(name).c_str());
    FUZZ_CHECK(previous <= key, "\"%s\" found \"%s\" after \"%s\"", shown.c_str(),
               Printable(key).c_str(), Printable(previous).c_str());
    previous = key;
    if (n == static_cast<int>(path.size() % 7))
      break;  // abandoned, as a picker may
    code = FsFindNext(handle, &f);
  }
}

bool HasLower(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z')
      return true;
  return false;
}

// Whether a host directory lies in the fixture, where nothing else changes.
bool InFixture(const std::string& host) {
  return host == g_root || host.rfind(g_root + "/", 0) == 0;
}

// One path, looked up, split, searched and changed to, from wherever the
// previous one left the process.
void CheckPath(const std::string& path) {
  const std::string shown = Printable(path);
  const std::string here = Cwd();

  FsResolved r = FsResolve(path);
  FUZZ_CHECK(r.code == kDosOk || r.code == kDosFileNotFound || r.code == kDosPathNotFound ||
                 r.code == kDosAccessDenied,
             "code %u for \"%s\"", r.code, shown.c_str());
  if (r.code == kDosOk)
    FUZZ_CHECK(Normal(r.host), "\"%s\" resolved to \"%s\"", shown.c_str(),
               Printable(r.host).c_str());

  // Inside the fixture nothing changes between calls, so resolution is
  // repeatable and blind to a to z case there.
  const bool inside = InFixture(here) && !path.empty() && path[0] != '\\' && path[0] != '/' &&
                      path.find(':') == std::string::npos && path.find("..") == std::string::npos;
  if (inside) {
    FsResolved again = FsResolve(path);
    FUZZ_CHECK(again.code == r.code && again.host == r.host, "\"%s\" resolved two ways",
               shown.c_str());
    FsResolved flipped = FsResolve(FlipCase(path));
    FUZZ_CHECK(flipped.code == r.code && flipped.host == r.host,
               "\"%s\": %u \"%s\", case flipped: %u \"%s\"", shown.c_str(), r.code,
               Printable(r.host).c_str(), flipped.code, Printable(flipped.host).c_str());
  }

  std::string spec = path.substr(0, 255);
  PathText search = "search-unset", dir = "dir-unset";
  bool ok = SplitSpec(spec, search, dir);
  if (ok) {
    FUZZ_CHECK(search.View().substr(0, dir.Length()) == dir.View(),
               "\"%s\": dir part \"%s\" does not start search spec \"%s\"", shown.c_str(),
               Printable(dir.View()).c_str(), Printable(search.View()).c_str());
    if (search.Length() < PathText::Capacity)
      FUZZ_CHECK(EndsAtDirectory(dir), "\"%s\": dir part \"%s\"", shown.c_str(),
                 Printable(dir.View()).c_str());
    FUZZ_CHECK(!HasLower(search) && !HasLower(dir), "\"%s\": lower case in \"%s\" / \"%s\"",
               shown.c_str(), Printable(search.View()).c_str(), Printable(dir.View()).c_str());
  } else {
    FUZZ_CHECK(dir == "dir-unset", "\"%s\": false, yet the dir part was set to \"%s\"",
               shown.c_str(), Printable(dir.View()).c_str());
  }

  const std::string cwd = Cwd();
  FUZZ_CHECK(cwd == here, "\"%s\" moved the working directory from \"%s\" to \"%s\"", shown.c_str(),
             Printable(here).c_str(), Printable(cwd).c_str());

  if (inside)
    CheckSearch(path, shown);

  // A change of directory lands where the path resolves, or stays; where it
  // lands, the DOS description of the current directory leads back there.
  const FsResolved target = FsResolve(path.substr(0, 127));
  ChangeCurrentDir(path);
  const std::string now = Cwd();
  if (now != here) {
    char* real = target.code == kDosOk ? realpath(target.host.c_str(), nullptr) : nullptr;
    const std::string want = real ? real : "(unresolved)";
    std::free(real);
    FUZZ_CHECK(now == want, "ChangeCurrentDir(\"%s\") went to \"%s\", it names \"%s\"",
               shown.c_str(), Printable(now).c_str(), Printable(want).c_str());
  }
  if (now == "/" || InFixture(now)) {
    const Text described = RuntimeCurrentDir();
    FsResolved back = FsResolve(described);
    FUZZ_CHECK(back.code == kDosOk && back.host == now, "\"%s\" is described as \"%s\": %u \"%s\"",
               Printable(now).c_str(), Printable(described.View()).c_str(), back.code,
               Printable(back.host).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (SetUpOnce(), true);
  (void)ready;
  // The fuzzer reads and writes its corpus relative to its own directory, so
  // the fixture is the working directory only while one input runs.
  g_home = Cwd();
  FUZZ_CHECK(chdir(g_root.c_str()) == 0, "cannot enter %s", g_root.c_str());
  // Paths separated by zero bytes, each from where the one before went.
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t from = 0;
  for (int n = 0; n < 8 && from <= input.size(); ++n) {
    std::size_t end = std::min(input.find('\0', from), input.size());
    CheckPath(input.substr(from, end - from));
    from = end + 1;
  }
  FUZZ_CHECK(chdir(g_home.c_str()) == 0, "cannot go back to %s", g_home.c_str());
  return 0;
}
