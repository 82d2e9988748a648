/*
 * Feeds tables of argument lists to ParseCommandLine and compares what comes back: the whole
 * CommandLine for lists it takes, the exact error text for those it refuses. The expected lines
 * come from small builders that start at a default CommandLine and set just what a case changes,
 * so a row also checks that nothing else moved. A last test measures the usage text.
 */
#include <pickfile/cmd/command_line.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pickfile {

// Found by argument lookup, so it stands in the type's own namespace.
std::ostream& operator<<(std::ostream& os, const CommandLine& c) {
  // Text values are quoted so that an empty one still shows in a failure message.
  return os << "{action " << static_cast<int>(c.action) << ", path '" << c.path << "', output '"
            << c.output << "', shell '" << c.shell << "', print0 " << c.print0 << ", cd " << c.cd
            << ", mouse " << c.mouse << "}";
}

namespace {

// A field added to CommandLine must be added here and to the operator above, or a wrong value in
// it would pass unnoticed.
bool Same(const CommandLine& a, const CommandLine& b) {
  return a.action == b.action && a.path == b.path && a.output == b.output && a.shell == b.shell &&
         a.print0 == b.print0 && a.cd == b.cd && a.mouse == b.mouse;
}

// The views borrow the strings in argv, which must outlive the parse. The table rows passed in do.
ParsedCommandLine Parse(const std::vector<std::string>& argv) {
  std::vector<std::string_view> args(argv.begin(), argv.end());
  return ParseCommandLine(args);
}

CommandLine Line(std::string path = {}) {
  CommandLine c;
  c.path = std::move(path);
  return c;
}
CommandLine WithOutput(std::string output, std::string path = {}) {
  CommandLine c = Line(std::move(path));
  c.output = std::move(output);
  return c;
}
// mouse is given in the positive sense: it is on unless --no-mouse turns it off, so rows without
// that option pass true.
CommandLine Flags(bool print0, bool cd, bool mouse, std::string path = {}) {
  CommandLine c = Line(std::move(path));
  c.print0 = print0;
  c.cd = cd;
  c.mouse = mouse;
  return c;
}
// Path and flags stay at their defaults. A row such as "dir --cd --version" therefore also demands
// that what was read before --version is dropped from the result.
CommandLine Doing(Action a, std::string shell = {}) {
  CommandLine c;
  c.action = a;
  c.shell = std::move(shell);
  return c;
}

struct Accepted {
  std::vector<std::string> argv;
  CommandLine want;
};

// Patterns, "~" and backslashes must come through untouched, as the parser does not resolve paths.
// Short options may share one dash: "-0h" is read as -0 and then -h. A long option is split at its
// first "=", so "--output=a=b" gives the value "a=b".
TEST(CommandLineTest, TakesWhatItShould) {
  const Accepted cases[] = {
      {{}, Line()},
      {{"/tmp"}, Line("/tmp")},
      {{"~/src/*.cpp"}, Line("~/src/*.cpp")},
      {{"C:\\USR\\BIN\\*.*"}, Line("C:\\USR\\BIN\\*.*")},
      {{"-"}, Line("-")},  // a name, as in most commands' file arguments
      {{"-0"}, Flags(true, false, true)},
      {{"--print0"}, Flags(true, false, true)},
      {{"--cd"}, Flags(false, true, true)},
      {{"--no-mouse"}, Flags(false, false, false)},
      {{"-0", "--cd", "--no-mouse", "dir"}, Flags(true, true, false, "dir")},
      // Options after PATH, as getopt allows.
      {{"dir", "-0"}, Flags(true, false, true, "dir")},
      {{"--output", "out.txt"}, WithOutput("out.txt")},
      {{"--output=out.txt", "dir"}, WithOutput("out.txt", "dir")},
      // The value is the next argument whatever it looks like.
      {{"--output", "-0"}, WithOutput("-0")},
      {{"--output=a=b"}, WithOutput("a=b")},
      // "--" ends the options: a PATH may start with "-".
      {{"--", "-0"}, Line("-0")},
      {{"--", "--cd"}, Line("--cd")},
      {{"--shell", "bash"}, Doing(Action::Shell, "bash")},
      {{"--shell=zsh"}, Doing(Action::Shell, "zsh")},
      {{"--shell", "fish"}, Doing(Action::Shell, "fish")},
      {{"--help"}, Doing(Action::Help)},
      {{"-h"}, Doing(Action::Help)},
      {{"-0h"}, Doing(Action::Help)},
      {{"--version"}, Doing(Action::Version)},
      // --help and --version are acted on as they come, like GNU tools.
      {{"--help", "--bogus"}, Doing(Action::Help)},
      {{"dir", "--cd", "--version", "extra"}, Doing(Action::Version)},
  };
  for (const Accepted& c : cases) {
    ParsedCommandLine got = Parse(c.argv);
    std::string shown = ::testing::PrintToString(c.argv);
    // Checked before the line itself, so a row refused by mistake shows the parser's reason.
    EXPECT_EQ(got.error, "") << shown;
    EXPECT_TRUE(Same(got.line, c.want)) << shown << "\n got " << got.line << "\nwant " << c.want;
  }
}

struct Refused {
  std::vector<std::string> argv;
  std::string error;
};

// For --shell a missing value and an empty one are told apart: "--shell" gets the plain text,
// "--shell=" adds "not ''". For --output both get the same text. In a group of short options just
// the unknown letter is named, so "-0x" complains of '-x'. "--" ends the options but not the limit
// of one PATH, and --shell refuses company on either side of it.
TEST(CommandLineTest, RefusesWithAOneLineReason) {
  const Refused cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-0x"}, "unknown option '-x'"},
      {{"--out", "f"}, "unknown option '--out'"},  // no abbreviations
      {{"--cd=yes"}, "option '--cd' takes no value"},
      {{"--help=x"}, "option '--help' takes no value"},
      {{"--output"}, "option '--output' needs a file name"},
      {{"--output="}, "option '--output' needs a file name"},
      {{"--output", ""}, "option '--output' needs a file name"},
      {{"--shell"}, "option '--shell' takes bash, zsh or fish"},
      {{"--shell", "csh"}, "option '--shell' takes bash, zsh or fish, not 'csh'"},
      {{"--shell="}, "option '--shell' takes bash, zsh or fish, not ''"},
      {{"--shell", "bash", "dir"},
       "option '--shell' prints a script and takes no PATH or other options"},
      {{"--cd", "--shell", "zsh"},
       "option '--shell' prints a script and takes no PATH or other options"},
      {{"a", "b"}, "only one PATH is taken, not also 'b'"},
      {{"a", "--", "b"}, "only one PATH is taken, not also 'b'"},
      {{""}, "the PATH is empty"},
      // The first fault is the one told, even before a --help.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
  };
  for (const Refused& c : cases) {
    ParsedCommandLine got = Parse(c.argv);
    EXPECT_EQ(got.error, c.error) << ::testing::PrintToString(c.argv);
    EXPECT_EQ(got.error.find('\n'), std::string::npos);
  }
}

TEST(CommandLineTest, UsageFitsAnEightyColumnTerminal) {
  std::size_t start = 0;
  while (start < kUsageText.size()) {
    std::size_t end = kUsageText.find('\n', start);
    // This has to stop the test, not just note a failure: npos + 1 wraps to 0, and the loop would
    // start over for ever.
    ASSERT_NE(end, std::string_view::npos) << "the usage ends with a newline";
    // Leaves the last of 80 columns free. The length is counted in bytes without the newline: a
    // first line of 79 characters has end 79 and passes, and the next line starts at 80.
    EXPECT_LE(end - start, 79u) << kUsageText.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace

}  // namespace pickfile
