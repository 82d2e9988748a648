#include <pickfile/pick_session.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <pickfile/picker/pick_file.h>
#include <pickfile/picker/picker_window.h>
#include <pickfile/platform/cp437.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/dos/runtime_dir.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/input_end.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/support/path_spec.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

namespace {

// A caller of Pick expects the break key to end the pick at once, not at the
// next ReadChar.
void EndAtBreak() {
  throw InputEnded{EndCause::Break};
}

// What the keyboard services hooked for the pick (the exit chain, the break
// handler, the idle call) goes back: the host's process goes on without them.
void LeaveKeyboard() {
  if (GetExitProc() == OnProgramExit)
    OnProgramExit();
}

PickEnd EndOf(EndCause cause) {
  switch (cause) {
    case EndCause::Break:
      return PickEnd::Break;
    case EndCause::Signal:
      return PickEnd::Signal;
    case EndCause::TerminalLost:
      break;
  }
  return PickEnd::TerminalLost;
}

// Text from outside (UTF-8) in the field's code page 437; nothing when a
// character has no CP437 form, which no DOS name could match.
std::optional<std::string> ToCp437OrRefuse(std::string_view s) {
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
  std::optional<std::string> mask = ToCp437OrRefuse(options.mask);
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
  if (text.size() > PickerLayout::MaskFieldWidth)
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
  std::optional<std::string> mask = ToCp437OrRefuse(options.mask);
  if (!mask || !IsDosSpec(*mask) || DosDirPart(*mask).empty())
    return {};
  FsResolved where = FsResolve(DosDirPart(*mask));
  if (where.code == kDosOk)
    (void)chdir(where.host.c_str());  // a spec that names nothing is the picker's to refuse
  return {};
}

}  // namespace

bool IsDosSpec(std::string_view mask) {
  bool drive = mask.size() >= 2 && mask[1] == ':' &&
               ((mask[0] >= 'A' && mask[0] <= 'Z') || (mask[0] >= 'a' && mask[0] <= 'z'));
  return drive || mask.find('\\') != std::string_view::npos;
}

PickStart EnterPickStart(const PickOptions& options) {
  PickStart start;
  if (start.error = EnterStart(options); !start.error.empty())
    return start;
  FirstMask first = MakeFirstMask(options);
  if (!first.error.empty()) {
    start.error = first.error;
    return start;
  }
  start.first_mask = first.text;
  char dos_dir[64];
  if (!FsCurrentDir(0, dos_dir))
    start.note = "the DOS path of " + FsCurrentHostDir() +
                 " is longer than the mask field holds, so the pick opened at C:\\";
  return start;
}

PickOutcome RunPick(const PickStart& start, PickEndHook at_end) {
  PickOutcome out;
  out.note = start.note;
  InitScreenServices();
  InitLineEditor();
  CursorOff();
  SetBreakAction(EndAtBreak);

  Text mask, file_name;
  std::optional<InputEnded> ended;
  try {
    out.key = PickFileFrom(start.first_mask, mask, file_name);
  } catch (const InputEnded& e) {
    ended = e;
  }
  SetBreakAction(nullptr);
  LeaveKeyboard();
  if (at_end)
    at_end();

  out.directory = FsCurrentHostDir();
  if (ended) {
    out.end = EndOf(ended->cause);
    out.signal = ended->signal;
    return out;
  }
  out.end = PickEnd::Cancelled;
  out.mask = mask.Str();
  out.dos_name = file_name.Str();
  // Enter on "." or ".." can end the pick (after a mask asked again was
  // cancelled): a directory, which is no file and nothing removed.
  if (CharOf(out.key) != PickerLayout::AcceptChar || out.dos_name == "." || out.dos_name == "..")
    return out;
  if (std::optional<std::string> path = PickedHostPath(out.mask, out.dos_name)) {
    out.end = PickEnd::Picked;
    out.picked = true;
    out.path = *path;
  } else {
    // Removed between the listing and the Enter: the user must not take the
    // silence for a cancelled pick.
    if (!out.note.empty())
      out.note += '\n';
    out.note += "the chosen file " + Cp437ToUtf8(DosDirPart(out.mask)) + Cp437ToUtf8(out.dos_name) +
                " is no longer there";
  }
  return out;
}

std::optional<std::string> PickedHostPath(std::string_view mask, std::string_view dos_name) {
  std::string dos(DosDirPart(mask));
  dos += dos_name;
  FsResolved r = FsResolve(dos);
  if (r.code != kDosOk)
    return std::nullopt;
  // A link that leads nowhere is still the entry the list showed.
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0 || (stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return std::nullopt;
  return r.host;
}

}  // namespace pickfile
