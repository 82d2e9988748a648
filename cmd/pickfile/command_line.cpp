/*
 * Turns the argument list into a CommandLine or a one-line error, and holds the help text. One
 * pass over the arguments sends each to the positional, long or short handler, and these fill a
 * shared result, error text and a few flags. The pass stops at the first error or at a help or
 * version request. Conflicts between options are looked for only after a pass that ended in
 * neither, so the order of the arguments does not matter to that check.
 */
#include <pickfile/cmd/command_line.h>

#include <optional>

namespace pickfile {

// The raw string needs its own delimiter: the text holds a parenthesis followed by a quote, in the
// eval line, which would end a plain R"( literal. The extern declaration in the header gives this
// const external linkage.
const std::string_view kUsageText = R"usage(Usage: pickfile [OPTION]... [PATH]
Pick a file in a full-screen DOS-style picker and print its path.

The picker draws on /dev/tty, so only the answer goes to standard output:
the picked file's absolute path, with its real name on disk, and a newline.

PATH is where the pick starts:
  DIR              in that directory (without PATH: the current one)
  DIR/PATTERN      in DIR, with PATTERN in the mask field ('~/src/*.cpp')
  DOS spec         as it stands ('C:\USR\BIN\*.*')

Options:
  -0, --print0       end the answer with NUL instead of a newline
      --cd           answer the directory the pick ended in, however it
                     ended but by the break key (cd on quit)
      --output FILE  write the answer to FILE instead of standard output,
                     when the pick ends; a cancelled pick leaves FILE empty
      --no-mouse     do not ask the terminal for mouse reports: its own
                     selection and paste then need no Shift
      --shell SHELL  print the set-up for bash, zsh or fish: Alt+M inserts
                     a picked path at the cursor, pcd changes directory
  -h, --help         print this help and exit
      --version      print the version and exit

Mouse: in the list the wheel moves the bar, a click puts it on a line and a
double click takes that entry; in the mask field a click places the cursor.
The terminal's own mouse works with Shift held: Shift and the left button
select text, Shift and the middle button paste (a middle click alone does
nothing); the terminal's paste keys work too.

Exit status: 0 a file was picked (with --cd: the pick ended), 1 the pick
ended without one, 2 a usage error or no usable terminal, 130 the break
key (Ctrl+\) or SIGINT.

Shell set-up: eval "$(pickfile --shell bash)" in ~/.bashrc (zsh alike, in
~/.zshrc); pickfile --shell fish | source in ~/.config/fish/config.fish.
)usage";

namespace {

constexpr std::string_view kShells[] = {"bash", "zsh", "fish"};

// Built by appending: g++ 12 warns falsely (-Wrestrict) on a literal plus a
// temporary string in optimised builds.
std::string Quoted(std::string_view s) {
  std::string quoted(1, '\'');
  quoted.append(s).push_back('\'');
  return quoted;
}

// Good for one Run: the flags and the error are not reset between runs. It refers to the caller's
// vector, which must outlive it.
class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& args) : args_(args) {}

  ParsedCommandLine Run() {
    bool options_end = false;
    // A handler may advance next_ itself to take an option's value, so the loop has no step of its
    // own.
    for (next_ = 0; next_ < args_.size() && !done_ && error_.empty();) {
      std::string_view arg = args_[next_++];
      // The size test comes before arg[0], which an empty argument does not have. It also makes a
      // lone "-" a PATH.
      if (options_end || arg.size() < 2 || arg[0] != '-')
        Positional(arg);
      else if (arg == "--")
        options_end = true;
      else if (arg.starts_with("--"))
        Long(arg.substr(2));
      else
        Shorts(arg.substr(1));
    }
    if (error_.empty() && !done_)
      Check();
    return {line_, error_};
  }

 private:
  void Positional(std::string_view arg) {
    if (arg.empty())
      error_ = "the PATH is empty";
    else if (has_path_)
      error_ = "only one PATH is taken, not also " + Quoted(arg);
    else
      line_.path = arg;
    has_path_ = true;
    pick_arg_ = true;
  }

  void Long(std::string_view body) {
    // Only the first '=' splits: output=a=b gives the name output and the value a=b. Without one,
    // substr takes the whole body as the name.
    std::size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    std::optional<std::string_view> value;
    if (eq != std::string_view::npos)
      value = body.substr(eq + 1);
    std::string shown = std::string("--").append(name);
    if (name == "output" || name == "shell") {
      // The next argument is taken whatever it looks like: --output --cd names a file called --cd.
      // An "=" with nothing after it counts as a value, so nothing more is consumed.
      if (!value && next_ < args_.size())
        value = args_[next_++];
      if (name == "output")
        Output(shown, value);
      else
        Shell(shown, value);
      return;
    }
    if (value) {
      error_ = "option " + Quoted(shown) + " takes no value";
      return;
    }
    if (name == "print0") {
      Flag('0');
    } else if (name == "cd") {
      line_.cd = true;
      pick_arg_ = true;
    } else if (name == "no-mouse") {
      line_.mouse = false;
      pick_arg_ = true;
    } else if (name == "help") {
      Flag('h');
    } else if (name == "version") {
      Finish(Action::Version);
    } else {
      error_ = "unknown option " + Quoted(shown);
    }
  }

  // Single-letter flags, which may be run together (-0h).
  void Shorts(std::string_view letters) {
    for (char c : letters) {
      if (c != '0' && c != 'h') {
        error_ = "unknown option " + Quoted(std::string("-") + c);
        return;
      }
      // With -0h, '0' sets print0, then 'h' discards it and ends the parse. With -hx the 'x' is
      // never looked at.
      Flag(c);
      if (done_)
        return;
    }
  }

  void Flag(char c) {
    if (c == 'h') {
      Finish(Action::Help);
    } else {
      line_.print0 = true;
      pick_arg_ = true;
    }
  }

  void Output(const std::string& shown, std::optional<std::string_view> value) {
    if (!value || value->empty()) {
      error_ = "option " + Quoted(shown) + " needs a file name";
      return;
    }
    line_.output = *value;
    pick_arg_ = true;
  }

  void Shell(const std::string& shown, std::optional<std::string_view> value) {
    for (std::string_view s : kShells) {
      // An absent value compares unequal to every name, so it falls through to the error like an
      // unknown one.
      if (value == s) {
        line_.action = Action::Shell;
        line_.shell = s;
        return;
      }
    }
    error_ = "option " + Quoted(shown) + " takes bash, zsh or fish" +
             (value ? ", not " + Quoted(*value) : std::string());
  }

  void Finish(Action action) {
    // Drops what earlier arguments set, so --cd --help yields a plain Help line.
    line_ = CommandLine{};
    line_.action = action;
    done_ = true;
  }

  // What cannot go together.
  void Check() {
    // pick_arg_ is needed because --shell leaves no trace of conflicts in the action alone; both
    // --cd --shell zsh and --shell zsh --cd are refused here.
    if (line_.action == Action::Shell && pick_arg_)
      error_ = "option '--shell' prints a script and takes no PATH or other options";
  }

  const std::vector<std::string_view>& args_;
  std::size_t next_ = 0;
  CommandLine line_;
  std::string error_;
  bool has_path_ = false;
  bool pick_arg_ = false;  // something only a pick uses was given
  bool done_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  // The temporary parser lives until Run returns, and the result owns its strings, so it does not
  // depend on args afterwards.
  return Parser(args).Run();
}

}  // namespace pickfile
