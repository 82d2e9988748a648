#include <pickfile/cmd/start_path.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <pickfile/pick_session.h>
#include <pickfile/platform/cp437.h>
#include <pickfile/platform/dos/dos_fs.h>

namespace pickfile {

namespace {

std::string HomeOf(std::string_view user) {
  if (user.empty()) {
    if (const char* home = std::getenv("HOME"); home && *home)
      return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
  }
  const passwd* pw = getpwnam(std::string(user).c_str());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// A quoted pattern keeps its ~ from the shell; it is expanded here instead.
// An unknown user's ~ stays as it is, as in the shell.
std::string ExpandTilde(std::string_view path) {
  if (path.empty() || path[0] != '~')
    return std::string(path);
  std::size_t slash = path.find('/');
  std::string_view user = path.substr(1, slash == std::string_view::npos ? slash : slash - 1);
  std::string home = HomeOf(user);
  if (home.empty())
    return std::string(path);
  return home + std::string(slash == std::string_view::npos ? "" : path.substr(slash));
}

// 0 for a directory, else why it is none (an errno value).
int NotDirectory(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool HasWildcards(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

// The name of an entry as the list shows it, as the mask field would take it
// typed: a long name's alias, in UTF-8.
std::string DosNameOf(const std::string& dir, const std::string& name) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  for (const FsNamePair& pair : FsDosNames(names)) {
    if (pair.host == name)
      return Cp437ToUtf8(pair.dos);
  }
  return Cp437ToUtf8(FsDosNameAlone(name));
}

StartPlace CannotStart(const std::string& where, int error) {
  return {{}, {}, "cannot start in " + where + ": " + std::strerror(error)};
}

}  // namespace

StartPlace ResolveStartPath(std::string_view path) {
  if (path.empty())
    return {};
  std::string host = ExpandTilde(path);
  int host_error = NotDirectory(host);
  if (host_error == 0)
    return {host, {}, {}};
  // A host path may hold a backslash in a name; a DOS spec does not start
  // where a host path does.
  if (path[0] != '/' && path[0] != '~' && IsDosSpec(path))
    return {{}, std::string(path), {}};
  std::size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "" : host.substr(0, slash == 0 ? 1 : slash);
  std::string last = slash == std::string::npos ? host : host.substr(slash + 1);
  if (last.empty())
    return CannotStart(host, host_error);
  if (int dir_error = dir.empty() ? 0 : NotDirectory(dir))
    return CannotStart(dir, dir_error);
  if (HasWildcards(last))
    return {dir, last, {}};
  struct stat st;
  if (lstat(host.c_str(), &st) != 0)
    return CannotStart(host, errno);
  return {dir, DosNameOf(dir, last), {}};
}

std::string EnterStartDir(StartPlace& start) {
  if (start.start_dir.empty())
    return {};
  if (chdir(start.start_dir.c_str()) != 0)
    return CannotStart(start.start_dir, errno).error;
  char dos_dir[64];
  if (!FsCurrentDir(0, dos_dir))
    return "cannot start in " + start.start_dir +
           ": its DOS path is longer than the mask field holds";
  start.start_dir.clear();
  return {};
}

}  // namespace pickfile
