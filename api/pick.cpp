#include <pickfile/pickfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/cp437.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/dos/runtime_dir.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/tty/tty_terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/support/path_spec.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

namespace {

constexpr int kExitBreak = 255;
constexpr std::size_t kFieldWidth = 66;
constexpr std::uint8_t kAcceptChar = 0x0D;

void EndAtBreak() {
  EndProgram(kExitBreak);
}

std::string HostCwd() {
  char* p = getcwd(nullptr, 0);
  if (!p)
    return {};
  std::string s(p);
  std::free(p);
  return s;
}

// Text from outside (UTF-8) in the field's code page 437; nothing when a
// character has no CP437 form, which no DOS name could match.
std::optional<std::string> ToCp437(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    Utf8Step step = DecodeUtf8(s);
    std::optional<std::uint8_t> b = step.cp ? UnicodeToCp437(*step.cp) : std::nullopt;
    if (!b || *b < 0x20 || *b == 0x7F)
      return std::nullopt;
    out += static_cast<char>(*b);
    s.remove_prefix(step.length);
  }
  return out;
}

// A DOS spec names its drive or parts its components with backslashes.
bool IsDosSpec(std::string_view mask) {
  bool drive = mask.size() >= 2 && mask[1] == ':' &&
               ((mask[0] >= 'A' && mask[0] <= 'Z') || (mask[0] >= 'a' && mask[0] <= 'z'));
  return drive || mask.find('\\') != std::string_view::npos;
}

// What comes before the last component of a DOS spec: up to its last "\" or
// "/", or the drive's ":".
std::string_view DosDirPart(std::string_view spec) {
  std::size_t cut = spec.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view{} : spec.substr(0, cut + 1);
}

// The text the first mask field opens with, or why there is none.
struct FirstMask {
  std::string text;
  std::string error;
};

FirstMask MakeFirstMask(const PickOptions& options) {
  if (options.mask.empty())
    return {};
  std::optional<std::string> mask = ToCp437(options.mask);
  if (!mask)
    return {{}, "the mask '" + options.mask + "' has characters the picker cannot show"};
  std::string text;
  if (IsDosSpec(*mask)) {
    text = *mask;
  } else {
    if (mask->find('/') != std::string::npos)
      return {{}, "the mask '" + options.mask + "' is a pattern for one directory, not a path"};
    PathText search, dir;
    SplitSpec(RuntimeCurrentDir(), search, dir);
    text = dir.Str() + UpperText(*mask).Str();
  }
  if (text.size() > kFieldWidth)
    return {{}, "the mask '" + options.mask + "' is longer than the mask field"};
  return {text, {}};
}

// Starts where the caller asked: the start directory, or else the directory
// of a whole DOS spec given as the mask.
std::string EnterStart(const PickOptions& options) {
  if (!options.start_dir.empty()) {
    if (chdir(options.start_dir.c_str()) != 0)
      return "cannot start in " + options.start_dir + ": " + std::strerror(errno);
    return {};
  }
  std::optional<std::string> mask = ToCp437(options.mask);
  if (!mask || !IsDosSpec(*mask) || DosDirPart(*mask).empty())
    return {};
  FsResolved where = FsResolve(DosDirPart(*mask));
  if (where.code == kDosOk)
    (void)chdir(where.host.c_str());  // a spec that names nothing is the picker's to refuse
  return {};
}

// The accepted file on the host: the scanned spec's directory with the
// entry's DOS name, resolved to the names on disk.
std::optional<std::string> HostPathOf(std::string_view mask, std::string_view dos_name) {
  std::string dos(DosDirPart(mask));
  dos += dos_name;
  FsResolved r = FsResolve(dos);
  struct stat st;
  if (r.code != kDosOk || stat(r.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return std::nullopt;
  return r.host;
}

}  // namespace

PickOutcome Pick(const PickOptions& options) {
  PickOutcome out;
  if (out.error = EnterStart(options); !out.error.empty())
    return out;
  FirstMask first = MakeFirstMask(options);
  if (!first.error.empty()) {
    out.error = first.error;
    return out;
  }
  char dos_dir[64];
  if (!FsCurrentDir(0, dos_dir))
    out.note = "the DOS path of " + HostCwd() +
               " is longer than the mask field holds, so the pick opened at C:\\";

  TtyStart tty = OpenTtyTerminal({options.device, options.mouse});
  if (!tty.terminal) {
    out.error = tty.error;
    return out;
  }
  SetActiveTerminal(tty.terminal);
  InitScreenServices();
  InitLineEditor();
  CursorOff();
  SetBreakAction(EndAtBreak);

  Text mask, file_name;
  out.key = PickFileFrom(first.text, mask, file_name);

  SetBreakAction(nullptr);
  tty.terminal->Restore();
  SetActiveTerminal(nullptr);

  out.mask = mask.Str();
  out.dos_name = file_name.Str();
  out.directory = HostCwd();
  if (CharOf(out.key) == kAcceptChar) {
    if (std::optional<std::string> path = HostPathOf(out.mask, out.dos_name)) {
      out.picked = true;
      out.path = *path;
    }
  }
  return out;
}

}  // namespace pickfile
