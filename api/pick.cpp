#include <pickfile/pickfile.h>

#include <atomic>

#include <pickfile/pick_session.h>
#include <pickfile/platform/pick_context.h>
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
  // One pick at a time: the screen, the keyboard and the terminal's signal
  // handlers serve one.
  static std::atomic<bool> running{false};
  if (running.exchange(true))
    return NoPick("another pick is running");
  struct Done {
    ~Done() { running = false; }
  } done;

  // Each call in a world of its own, made here and gone at the return: the
  // picture the screen believes is on the terminal, the keys, the editor's
  // options and the DOS view's names of an earlier pick are not this one's,
  // and the host's own context (a program that calls the services directly)
  // is left as it was.
  PickContext context;
  ContextScope in_context(context);
  PickStart start = EnterPickStart(options);
  if (!start.error.empty())
    return NoPick(start.error);
  TtyStart tty = OpenTtyTerminal({options.device, options.mouse});
  if (!tty.terminal)
    return NoPick(tty.error);
  SetActiveTerminal(tty.terminal);
  auto give_back = [&] {
    SetActiveTerminal(nullptr);
    CloseTtyTerminal(tty.terminal);
  };
  PickOutcome out;
  try {
    out = RunPick(start, at_end);
  } catch (...) {
    give_back();
    throw;
  }
  give_back();
  return out;
}

}  // namespace pickfile
