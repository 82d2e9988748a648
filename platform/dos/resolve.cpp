#include "internal/resolve.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <pickfile/platform/ascii_case.h>
#include "internal/chunked_store.h"
#include "internal/dir_cache.h"
#include "internal/dir_stream.h"
#include "internal/dos_namer.h"
#include "internal/dos_names.h"
#include "internal/held_names.h"
#include "internal/idle_ticker.h"

namespace pickfile {

namespace {

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

std::string ParentHost(const std::string& p) {
  std::size_t k = p.rfind('/');
  return k == 0 || k == std::string::npos ? "/" : p.substr(0, k);
}

// A resolution learns the DOS names of this many subdirectories of a
// directory it had to name whole, so going on to a sibling lists it no more.
constexpr std::size_t kLearnedSubdirs = 4096;

// The names of a directory, "." and ".." left out, and its state when it may
// be learnt from.
struct Listing {
  TextList names;
  std::vector<bool> may_be_dir;  // by the directory's own word
  std::optional<DirState> settled;
};

// The names of a directory; on failure the errno of the open, or the code of
// a read that failed partway.
struct ListResult {
  FsOutcome<Listing> listing;
  int open_errno = 0;
};

ListResult ListNames(const std::string& dir) {
  DirStream d(dir);
  if (d.OpenCode() != kDosOk)
    return {FsOutcome<Listing>::Fail(d.OpenCode()), d.OpenErrno()};
  ListResult r;
  IdleTicker idle(kIdleEveryNames);
  while (dirent* de = d.Next()) {
    idle.Tick();
    if (!IsDotName(de->d_name)) {
      r.listing.value.names.push_back(de->d_name);
      r.listing.value.may_be_dir.push_back(de->d_type == DT_DIR || de->d_type == DT_LNK ||
                                           de->d_type == DT_UNKNOWN);
    }
  }
  if (d.Code() != kDosOk)
    return {FsOutcome<Listing>::Fail(d.Code()), 0};
  d.TellNamesRead();
  r.listing.value.settled = d.SettledState();
  return r;
}

void Learn(const std::string& dir, const Listing& l, std::string_view host, std::string_view dos) {
  if (l.settled)
    TheDirCache().Learn(dir, *l.settled, host, dos);
}

// Every name of the directory, the subdirectories' learnt on the way.
std::vector<DosName> NameAllAndLearn(const std::string& dir, const Listing& l) {
  std::vector<DosName> dos = NameAll(l.names);
  std::size_t learned = 0;
  for (std::size_t i = 0; i < dos.size() && learned < kLearnedSubdirs; ++i) {
    if (l.may_be_dir[i]) {
      Learn(dir, l, l.names[i], dos[i].View());
      ++learned;
    }
  }
  return dos;
}

// The DOS name of the entry `child` of the host directory `dir`.
std::string DosNameInDir(const std::string& dir, const std::string& child) {
  if (std::optional<std::string> shown = TheHeldNames().DosNameOf(dir, child))
    return *shown;
  if (std::optional<std::string> known = TheDirCache().DosNameOf(dir, child))
    return *known;
  ListResult r = ListNames(dir);
  if (!r.listing.ok())
    return DosNameAlone(child);
  const Listing& l = r.listing.value;
  std::string cp, other;
  ToCp437Substituting(child, cp);
  if (IsEightThree(cp)) {
    // An 8.3 name is its own DOS name unless a case twin precedes it.
    bool twin = false;
    for (std::size_t i = 0; i < l.names.size() && !twin; ++i) {
      ToCp437Substituting(l.names[i], other);
      twin = other < cp && EqualFolded(other, cp);
    }
    if (!twin) {
      Learn(dir, l, child, cp);
      return cp;
    }
  }
  std::vector<DosName> dos = NameAllAndLearn(dir, l);
  for (std::size_t i = 0; i < l.names.size(); ++i) {
    if (l.names[i] == child) {
      Learn(dir, l, child, dos[i].View());
      return dos[i].text;
    }
  }
  return DosNameAlone(child);
}

// A component in a directory that cannot be listed: the way to the current
// directory is known; otherwise the name as typed, then in lower case.
FsOutcome<std::string> FindChildUnlisted(const std::string& dir,
                                         std::string_view comp,
                                         std::uint16_t missing) {
  std::string cwd = FsCurrentHostDir();
  std::size_t from = dir == "/" ? 1 : dir.size() + 1;
  if (cwd.size() > from && cwd.compare(0, dir.size(), dir) == 0 && cwd[from - 1] == '/') {
    std::string next = cwd.substr(from, cwd.find('/', from) - from);
    if (EqualFolded(DosNameAlone(next), comp))
      return FsOutcome<std::string>::Ok(next);
  }
  std::string typed(comp);
  std::string lower(comp);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return AsciiLower(c); });
  for (const std::string& cand : {typed, lower}) {
    std::string host = ToHost(cand);
    struct stat st;
    if (lstat(JoinHost(dir, host).c_str(), &st) == 0)
      return FsOutcome<std::string>::Ok(host);
  }
  return FsOutcome<std::string>::Fail(missing);
}

// The host name of the entry of dir whose DOS name is comp, with a to z
// folded.
FsOutcome<std::string> FindChild(const std::string& dir, std::string_view comp, bool last) {
  const std::uint16_t missing = last ? kDosFileNotFound : kDosPathNotFound;
  // A name the view showed means the entry it showed, or none at all.
  HeldAnswer shown = TheHeldNames().HostNameOf(dir, comp);
  if (shown.kind == HeldAnswer::Here)
    return FsOutcome<std::string>::Ok(std::move(shown.host));
  if (shown.kind == HeldAnswer::Gone)
    return FsOutcome<std::string>::Fail(missing);
  if (std::optional<std::string> known = TheDirCache().HostNameOf(dir, comp))
    return FsOutcome<std::string>::Ok(*known);
  ListResult r = ListNames(dir);
  if (!r.listing.ok()) {
    if (r.open_errno == 0 || r.open_errno == ENOENT || r.open_errno == ENOTDIR)
      return FsOutcome<std::string>::Fail(r.listing.code);
    return FindChildUnlisted(dir, comp, missing);
  }
  const Listing& l = r.listing.value;
  if (comp.find('~') == std::string_view::npos) {
    // Without "~" only an 8.3 name can match: the first of its case twins.
    std::string cp, best_cp;
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < l.names.size(); ++i) {
      ToCp437Substituting(l.names[i], cp);
      if (EqualFolded(cp, comp) && IsEightThree(cp) && (!best || cp < best_cp)) {
        best = i;
        best_cp = cp;
      }
    }
    if (!best)
      return FsOutcome<std::string>::Fail(missing);
    Learn(dir, l, l.names[*best], best_cp);
    return FsOutcome<std::string>::Ok(std::string(l.names[*best]));
  }
  std::vector<DosName> dos = NameAllAndLearn(dir, l);
  for (std::size_t i = 0; i < l.names.size(); ++i) {
    if (EqualFolded(dos[i].View(), comp)) {
      Learn(dir, l, l.names[i], dos[i].View());
      return FsOutcome<std::string>::Ok(std::string(l.names[i]));
    }
  }
  return FsOutcome<std::string>::Fail(missing);
}

}  // namespace

std::string FsCurrentHostDir() {
  char* p = getcwd(nullptr, 0);
  if (!p)
    return {};
  std::string s(p);
  std::free(p);
  return s;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string s = dir;
  if (s.empty() || s.back() != '/')
    s += '/';
  s.append(name);
  return s;
}

FsOutcome<std::string_view> StripDrive(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':') {
    if (AsciiUpper(p[0]) != 'C')
      return FsOutcome<std::string_view>::Fail(kDosPathNotFound);
    p.remove_prefix(2);
  }
  if (p.find(':') != std::string_view::npos)
    return FsOutcome<std::string_view>::Fail(kDosPathNotFound);
  return FsOutcome<std::string_view>::Ok(p);
}

SplitPath SplitLast(std::string_view p) {
  std::size_t k = p.find_last_of("\\/");
  if (k == std::string_view::npos)
    return {std::string_view(), p};
  return {p.substr(0, k + 1), p.substr(k + 1)};
}

FsOutcome<std::string> ResolveRest(std::string_view rest) {
  std::string host;
  if (!rest.empty() && IsSep(rest[0])) {
    host = "/";
  } else {
    host = FsCurrentHostDir();
    if (host.empty())
      return FsOutcome<std::string>::Fail(kDosPathNotFound);
  }
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0; pos <= rest.size();) {
    std::size_t end = rest.find_first_of("\\/", pos);
    if (end == std::string_view::npos)
      end = rest.size();
    if (end > pos)
      parts.push_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string_view comp = parts[k];
    bool last = k + 1 == parts.size();
    if (comp == ".")
      continue;
    if (comp == "..") {
      host = ParentHost(host);
      continue;
    }
    FsOutcome<std::string> child = FindChild(host, comp, last);
    if (!child.ok())
      return child;
    host = JoinHost(host, child.value);
    // The working directory is the physical one: ".." after a linked
    // directory is its physical parent.
    struct stat st;
    if (!last && lstat(host.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        char* real = realpath(host.c_str(), nullptr);
        if (!real)
          return FsOutcome<std::string>::Fail(kDosPathNotFound);
        host = real;
        std::free(real);
        if (stat(host.c_str(), &st) != 0)
          return FsOutcome<std::string>::Fail(kDosPathNotFound);
      }
      // A file on the way is no directory, even before "." or "..".
      if (!S_ISDIR(st.st_mode))
        return FsOutcome<std::string>::Fail(kDosPathNotFound);
    }
  }
  return FsOutcome<std::string>::Ok(std::move(host));
}

FsOutcome<std::string> DosPathOf(const std::string& host) {
  std::string out;
  std::string parent = "/";
  std::size_t pos = 1;
  while (pos < host.size()) {
    std::size_t end = host.find('/', pos);
    if (end == std::string::npos)
      end = host.size();
    std::string comp = host.substr(pos, end - pos);
    if (!out.empty())
      out += '\\';
    out += DosNameInDir(parent, comp);
    if (out.size() > kMaxDosPath)
      return FsOutcome<std::string>::Fail(kDosPathNotFound);
    parent = JoinHost(parent, comp);
    pos = end + 1;
  }
  return FsOutcome<std::string>::Ok(std::move(out));
}

FsResolved FsResolve(std::string_view dos_path) {
  FsOutcome<std::string_view> rest = StripDrive(dos_path);
  if (!rest.ok())
    return {rest.code, {}};
  FsOutcome<std::string> r = ResolveRest(rest.value);
  return {r.code, std::move(r.value)};
}

}  // namespace pickfile
