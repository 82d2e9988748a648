#include <pickfile/cmd/run_command.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <pickfile/cmd/answer_file.h>
#include <pickfile/cmd/command_line.h>
#include <pickfile/cmd/shell_scripts.h>
#include <pickfile/cmd/start_path.h>
#include <pickfile/pick_session.h>
#include <pickfile/platform/printable_text.h>
#include <pickfile/platform/signal_hold.h>

namespace pickfile {

namespace {

constexpr int kPicked = 0;
constexpr int kNotPicked = 1;
constexpr int kTrouble = 2;
constexpr int kInterrupted = 130;  // what shells expect of an interrupted command
constexpr int kSignalBase = 128;
constexpr int kTerminalLost = 129;  // as SIGHUP would have ended it

// Messages may quote paths from outside, which must not reach the user's
// terminal as controls.
void Say(std::string_view line) {
  std::fprintf(stderr, "pickfile: %s\n", PrintableText(line).c_str());
}

// Each line of a multi-line note on a line of its own.
void SayEach(std::string_view lines) {
  while (!lines.empty()) {
    std::size_t end = lines.find('\n');
    Say(lines.substr(0, end));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
}

int Fail(std::string_view why) {
  Say(why);
  return kTrouble;
}

// Returns why the text could not be written; empty when it was.
std::string WriteOut(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    return std::string("cannot write to standard output: ") + std::strerror(errno);
  if (std::fflush(stdout) != 0)
    return std::string("cannot write to standard output: ") + std::strerror(errno);
  return {};
}

int Print(std::string_view text) {
  std::string why = WriteOut(text);
  return why.empty() ? 0 : Fail(why);
}

// The code a signal held while the answer went out ends the program with.
// Ctrl+\ is the break key; once the line discipline is the user's again it
// comes as SIGQUIT.
int SignalCode(int sig) {
  return sig == SIGINT || sig == SIGQUIT ? kInterrupted : kSignalBase + sig;
}

// The code of a pick that input ended before its answer; none for one that
// ran to its answer.
int EndCode(const PickOutcome& out) {
  switch (out.end) {
    case PickEnd::Break:
      return kInterrupted;
    case PickEnd::Signal:
      return kSignalBase + out.signal;
    case PickEnd::TerminalLost:
      return kTerminalLost;
    case PickEnd::NotRun:
    case PickEnd::Picked:
    case PickEnd::Cancelled:
      break;
  }
  return 0;
}

// The answer the pick gives, and the code for what happened.
int GiveAnswer(const CommandLine& line, const AnswerFile& file, const PickOutcome& out) {
  SayEach(out.note);
  std::string answer;
  int code = kNotPicked;
  if (line.cd) {
    if (out.directory.empty())
      Say("the directory the pick ended in is gone");
    else
      code = kPicked;
    answer = out.directory;
  } else if (out.picked) {
    code = kPicked;
    answer = out.path;
  }
  if (!answer.empty())
    answer += line.print0 ? '\0' : '\n';
  std::string why = WriteAnswerFile(file, answer);
  return why.empty() ? code : Fail(why);
}

int RunPick(const CommandLine& line) {
  StartPlace start = ResolveStartPath(line.path);
  if (!start.error.empty())
    return Fail(start.error);
  AnswerFile file;
  file.path = "standard output";
  file.fd = STDOUT_FILENO;
  if (!line.output.empty()) {
    file = PrepareAnswerFile(line.output);
    if (!file.error.empty())
      return Fail(file.error);
  }
  // After the answer file: a relative FILE is where the pick started.
  if (std::string why = EnterStartDir(start); !why.empty())
    return Fail(why);
  // From the end of the pick until the answer is out, a signal waits: the
  // answer is written whole (or its temporary removed), and then the signal
  // has its way.
  PickOutcome out = PickWithEndHook(
      {.start_dir = start.start_dir, .mask = start.mask, .device = "/dev/tty", .mouse = line.mouse},
      HoldEndSignals);
  int code = 0;
  if (!out.error.empty())
    code = Fail(out.error);
  else if (int ended = EndCode(out); ended != 0)
    code = ended;  // no answer: as if the program had ended there
  else
    code = GiveAnswer(line, file, out);
  int sig = ReleaseEndSignals();
  return sig ? SignalCode(sig) : code;
}

}  // namespace

int RunCommand(const std::vector<std::string_view>& args) {
  ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.error.empty())
    return Fail(parsed.error + "; try 'pickfile --help'");
  switch (parsed.line.action) {
    case Action::Help:
      return Print(kUsageText);
    case Action::Version:
      return Print("pickfile " PICKFILE_VERSION "\n");
    case Action::Shell:
      return Print(*ShellScript(parsed.line.shell));
    case Action::Pick:
      break;
  }
  return RunPick(parsed.line);
}

}  // namespace pickfile
