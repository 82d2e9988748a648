// The DOS view of the host file system: drive C: over "/", DOS names (8.3
// names keep the host's case; every other name gets a short alias), DOS mask
// matching, directory search, attributes, the current directory and drive
// space. Paths come in as zero-terminated code page 437 text, as DOS takes them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pickfile {

class PickContext;

// DOS error codes this platform reports.
constexpr std::uint16_t kDosOk = 0;
constexpr std::uint16_t kDosFileNotFound = 2;
constexpr std::uint16_t kDosPathNotFound = 3;
constexpr std::uint16_t kDosAccessDenied = 5;
constexpr std::uint16_t kDosNoMoreFiles = 18;

// Attribute bits.
constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

// One entry a search delivers. A search asked to defer its statuses hands
// out records before their status is read: only the name and what the name
// and the entry type say of the attributes (the directory and system bits
// from the type, the hidden bit from the name) are there until the record is
// completed.
struct FsFound {
  std::uint8_t attr = 0;
  bool complete = true;     // false: size, stamp and the rest of attr still to come
  char name[13] = {};       // DOS name, zero-terminated, up to 12 characters
  std::uint32_t stamp = 0;  // DOS date word high, time word low
  std::uint32_t place = 0;  // its place in the search's answer, from 0
  std::int64_t size = 0;    // true size, 64-bit
};

// When a search reads the status of the entries it hands out.
enum class FsCompletion : std::uint8_t {
  BeforeHandedOut,  // every record complete; the state goes at the end
  // Records handed out may be incomplete. Whatever the attribute set needs
  // to admit an entry is read before the first is handed out; the rest is
  // read by worker threads in the answer's order from the top, or, with one
  // thread, when completed. The state stays until FsFindEnd.
  Deferred,
};

// Find first (4Eh): reads the whole directory, keeps the matches in sort order
// and delivers the first. On success *handle names the search state (freed
// when find next runs past the end of a search of complete records; at most
// 8 abandoned searches are kept). The entries' status is got by a few
// threads at once; the answer is the same, entry for entry, as one thread's.
// The idle call is made every few milliseconds while it works. What it
// delivers is held: from then on the names it gave mean those entries (see
// FsResolve).
std::uint16_t FsFindFirst(const char* zpath,
                          std::uint16_t attr_set,
                          std::uint32_t* handle,
                          FsFound* out,
                          FsCompletion completion = FsCompletion::BeforeHandedOut);
// Find next (4Fh). A deferred search hands out complete the records whose
// status a worker has already read.
std::uint16_t FsFindNext(std::uint32_t handle, FsFound* out);
// Completes a record a deferred search handed out, reading its status now if
// no worker has yet (an entry gone since keeps what the directory said of
// it: its kind from the entry type, size 0, the earliest stamp). 18 when the
// search has ended. The search lets statuses go once their records are
// completed; one completed again after that is read again.
std::uint16_t FsFindComplete(std::uint32_t handle, FsFound* found);
// Has the statuses of the records at places first to first + count - 1 read
// before any other, by every thread that can help (on a slow mount the
// status calls wait far more than they work, so helpers are started for it
// even where no worker reads in the background); completing those records
// then waits less. Returns at once.
void FsFindHasten(std::uint32_t handle, std::uint32_t first, std::uint32_t count);
// As FsFindComplete when the status has been read already; false, and the
// record as it was, otherwise.
bool FsFindCompleted(std::uint32_t handle, FsFound* found);
// Whether worker threads read the search's statuses while the caller waits
// for keys; without them the caller completes the records itself.
bool FsFindInBackground(std::uint32_t handle);
// Frees the state of a search: one given up before its end (a load that ran
// out of heap), rather than leaving it among the kept ones, or a deferred
// one whose records are all complete. Find next on the handle then reports
// no more files.
void FsFindEnd(std::uint32_t handle);
// The list's order, one definition for the search's sort and for anyone who
// places entries among those it delivered: the base padded to 8, then "."
// and the extension padded to 4, a to z folded, packed big-endian so that two
// integer compares order it.
struct FsListKey {
  std::uint64_t hi = 0;
  std::uint32_t lo = 0;
  auto operator<=>(const FsListKey&) const = default;
};
// base: the name before its first dot; ext: the dot and what follows. Either
// may already be padded with blanks; longer ones are cut to 8 and 4.
FsListKey FsListKeyOf(std::string_view base, std::string_view ext);

// Get attributes (43h/00h).
std::uint16_t FsGetAttributes(const char* zname, std::uint16_t* attr);

// Drive space (36h) in bytes, of the file system holding the current
// directory; -1 for an invalid drive. Drive 0 is the default, 3 is C:.
std::int64_t FsDriveFree(std::uint8_t drive);
std::int64_t FsDriveSize(std::uint8_t drive);
// Tests replace drive space so golden screens are the same everywhere (the
// process's, set before a pick begins).
struct FsSpace {
  std::int64_t size;
  std::int64_t free;
};
void FsSetDriveSpaceOverride(std::function<std::optional<FsSpace>(std::uint8_t drive)> f);

// Keeps the threads that stat for the searches while it lives, in the
// context in force, so that the directories a pick loads one after another
// share threads started once rather than each starting and ending its own.
// Holds nest; the last to go ends the threads (once no search works on
// them). Goes before its context does.
class FsThreadsHold {
 public:
  FsThreadsHold();
  ~FsThreadsHold();
  FsThreadsHold(const FsThreadsHold&) = delete;
  FsThreadsHold& operator=(const FsThreadsHold&) = delete;

 private:
  PickContext* context_;
};

// Default drive (19h): 2, drive C:.
std::uint8_t FsCurrentDrive();
// Select drive (0Eh): only C: (2) exists; any other leaves the default as it is.
void FsSelectDrive(std::uint8_t drive);
// Current directory (47h) of drive (0 default, 3 C:): the DOS names of its
// components joined by "\", no drive, no leading "\" (empty at the root).
// False when the drive is invalid, the directory no longer exists or its DOS
// path would be longer than 59 characters.
bool FsCurrentDir(std::uint8_t drive, char out[64]);
// Change directory (3Bh): 3 when missing or not a directory (or the result
// would be longer than 59 characters), 5 when it cannot be listed.
std::uint16_t FsChangeDir(const char* zpath);
// The process's working directory as a host path; empty when it has none.
std::string FsCurrentHostDir();

// --- Exposed for tests and fuzzing -------------------------------------
// The hooks, the override of the thread count and the counters below are
// the process's, not a context's: a test sets them before a pick begins.

// The host path a DOS path resolves to (relative ones against the current
// directory), or the DOS code of the failure. Every operation resolves this
// way. A name that the last search of its directory delivered, or a
// component of the current directory as FsCurrentDir last described it,
// means that entry while it is there (the same device, inode and birth),
// whatever was made or removed beside it since; gone or replaced, it means
// nothing (2, or 3 on the way), never another entry.
struct FsResolved {
  std::uint16_t code = kDosOk;
  std::string host;  // meaningful when code is 0
};
FsResolved FsResolve(std::string_view dos_path);

// Whether a DOS name matches a DOS mask (the last component of a search).
bool FsMaskMatches(std::string_view mask, std::string_view dos_name);

// The DOS names of the entries of one host directory, in host byte order of
// the host names: what the search and the resolution use.
struct FsNamePair {
  std::string host;
  std::string dos;
};
std::vector<FsNamePair> FsDosNames(const std::vector<std::string>& host_names);

// The DOS name a host name has when worked out from the name alone.
std::string FsDosNameAlone(std::string_view host_name);

// How many search states are kept (begun, not run to their end, not ended).
std::size_t FsKeptSearches();

// How many entry statuses the searches have read since the program started,
// on every thread.
std::uint64_t FsStatusCalls();

// How many worker threads the searches have started since the program
// started.
std::uint64_t FsWorkerThreadsStarted();

// Where a reading of a directory has got to.
enum class FsListingStep : std::uint8_t {
  Opened,     // open, no entry read yet
  NamesRead,  // every name read; a search with a mask has statted none yet
};
// Told the host path of every directory the view reads (a search, a
// resolution, the current-directory call) at each step; nullptr stops it.
void FsSetListingHook(std::function<void(const std::string& host_dir, FsListingStep step)> hook);

// Given the status of every directory whose stamps the view weighs (to know
// whether what it learnt of one still holds) before it looks at them, so a
// test can show it a file system with coarser stamps; nullptr stops it.
void FsSetDirStatusFilter(std::function<void(struct stat& st)> filter);

// How many threads a search may stat with, the calling one among them; 0
// lets the cores this process may use decide.
void FsSetSearchThreads(unsigned threads);
// How many threads a search stats with now, the calling one among them.
unsigned FsSearchThreads();

}  // namespace pickfile
