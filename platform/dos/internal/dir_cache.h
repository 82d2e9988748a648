// What the DOS view has learnt of host directories: the DOS names of some of
// their entries, kept while each directory stays unchanged. Resolution, the
// current-directory call and change directory look here before they list a
// directory, so a large directory on the way is listed once, not at every
// call; a directory that changed is listed anew.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/dir_stream.h"

namespace pickfile {

class DirCache {
 public:
  // A listing of dir, in the given settled state, found the entry host to be
  // called dos.
  void Learn(const std::string& dir,
             const DirState& state,
             std::string_view host,
             std::string_view dos);
  // The DOS name of the entry host of dir, if learnt and dir is unchanged.
  std::optional<std::string> DosNameOf(const std::string& dir, std::string_view host);
  // The host name of the entry of dir whose DOS name is dos with a to z
  // folded, if learnt and dir is unchanged.
  std::optional<std::string> HostNameOf(const std::string& dir, std::string_view dos);

 private:
  struct Known {
    std::string dir;
    DirState state;
    std::unordered_map<std::string, std::string> dos_of_host;
    std::unordered_map<std::string, std::string> host_of_dos;  // folded DOS name
  };
  // The directory's entry, moved to the front, if it is still as learnt.
  Known* Valid(const std::string& dir);
  void ForgetOtherUser();

  std::list<Known> dirs_;  // the most recently used first
  uid_t euid_ = static_cast<uid_t>(-1);
};

DirCache& TheDirCache();

}  // namespace pickfile
