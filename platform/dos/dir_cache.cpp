#include "internal/dir_cache.h"

#include <unistd.h>

#include <algorithm>

#include <pickfile/platform/ascii_case.h>
#include "internal/dos_view.h"

namespace pickfile {

namespace {

// The directories on a current path and a few beside them.
constexpr std::size_t kMaxDirs = 32;
// Past this a directory is listed again rather than remembered whole.
constexpr std::size_t kMaxNamesPerDir = 4096;

std::string Folded(std::string_view s) {
  std::string f(s);
  std::transform(f.begin(), f.end(), f.begin(), [](char c) { return AsciiUpper(c); });
  return f;
}

}  // namespace

DirCache& TheDirCache() {
  return TheDosView().learnt;
}

// What was learnt as one user is not handed to another (a test child that
// drops its privileges, say): what it may list is its own question.
void DirCache::ForgetOtherUser() {
  uid_t u = geteuid();
  if (u != euid_) {
    dirs_.clear();
    euid_ = u;
  }
}

DirCache::Known* DirCache::Valid(const std::string& dir) {
  ForgetOtherUser();
  auto it = std::find_if(dirs_.begin(), dirs_.end(), [&](const Known& k) { return k.dir == dir; });
  if (it == dirs_.end())
    return nullptr;
  std::optional<DirState> now = StateOfPath(dir);
  if (!now || *now != it->state) {
    dirs_.erase(it);
    return nullptr;
  }
  dirs_.splice(dirs_.begin(), dirs_, it);
  return &dirs_.front();
}

void DirCache::Learn(const std::string& dir,
                     const DirState& state,
                     std::string_view host,
                     std::string_view dos) {
  ForgetOtherUser();
  auto it = std::find_if(dirs_.begin(), dirs_.end(), [&](const Known& k) { return k.dir == dir; });
  if (it != dirs_.end() && it->state != state) {
    dirs_.erase(it);
    it = dirs_.end();
  }
  if (it == dirs_.end()) {
    if (dirs_.size() >= kMaxDirs)
      dirs_.pop_back();
    dirs_.push_front(Known{dir, state, {}, {}});
  } else {
    dirs_.splice(dirs_.begin(), dirs_, it);
  }
  Known& k = dirs_.front();
  if (k.dos_of_host.size() >= kMaxNamesPerDir)
    return;
  k.dos_of_host.emplace(host, dos);
  k.host_of_dos.emplace(Folded(dos), host);
}

std::optional<std::string> DirCache::DosNameOf(const std::string& dir, std::string_view host) {
  Known* k = Valid(dir);
  if (!k)
    return std::nullopt;
  auto it = k->dos_of_host.find(std::string(host));
  if (it == k->dos_of_host.end())
    return std::nullopt;
  return it->second;
}

std::optional<std::string> DirCache::HostNameOf(const std::string& dir, std::string_view dos) {
  Known* k = Valid(dir);
  if (!k)
    return std::nullopt;
  auto it = k->host_of_dos.find(Folded(dos));
  if (it == k->host_of_dos.end())
    return std::nullopt;
  return it->second;
}

}  // namespace pickfile
