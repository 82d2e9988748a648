#include <pickfile/pickfile.h>

#include <pickfile/pick_session.h>
#include <pickfile/platform/tty/tty_terminal.h>

namespace pickfile {

namespace {

PickOutcome NoPick(std::string why) {
  PickOutcome out;
  out.error = std::move(why);
  return out;
}

}  // namespace

PickOutcome Pick(const PickOptions& options) {
  return PickWithEndHook(options, nullptr);
}

PickOutcome PickWithEndHook(const PickOptions& options, PickEndHook at_end) {
  PickStart start = EnterPickStart(options);
  if (!start.error.empty())
    return NoPick(start.error);
  TtyStart tty = OpenTtyTerminal({options.device, options.mouse});
  if (!tty.terminal)
    return NoPick(tty.error);
  SetActiveTerminal(tty.terminal);
  PickOutcome out = RunPick(start, at_end);
  tty.terminal->Restore();
  SetActiveTerminal(nullptr);
  return out;
}

}  // namespace pickfile
