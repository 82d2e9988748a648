// The picker for C++ programs: one call sets up the terminal, runs one pick
// and gives the terminal back as it found it.
//
//   pickfile::PickOutcome out = pickfile::Pick({.start_dir = "/usr/share/doc"});
//   if (out.picked) use(out.path);
//
// The pick: the mask field, the sorted list, stepping into directories and
// up. The process's current directory moves with the user and is not put
// back. Nothing in a pick ends the host: the break key (Ctrl+\, or SIGINT),
// SIGTERM, SIGHUP and a terminal that goes away end the pick, and Pick
// returns how it ended, with the host's terminal modes, signal handlers and
// signal mask as they were before the call. Pick may be called any number of
// times, one pick after another; a call while another runs (on another
// thread) is refused.
#pragma once

#include <cstdint>
#include <string>

namespace pickfile {

struct PickOptions {
  // The host directory to start in; empty: the current directory.
  std::string start_dir;
  // What the mask field opens with: a pattern for the start directory
  // ("*.cpp", shown upper-cased behind the directory as C:\SRC\*.CPP), or a
  // whole DOS spec ("C:\USR\BIN\*.*", taken as it stands; with no start_dir
  // the pick starts in its directory). Empty: the all-files spec.
  std::string mask;
  // The terminal to draw on: empty for standard input and output, or a
  // device such as /dev/tty, which leaves standard input and output free.
  std::string device;
  // Whether mouse reports may be asked for.
  bool mouse = true;
};

// How a pick ended.
enum class PickEnd : std::uint8_t {
  NotRun,        // no pick took place: see error
  Picked,        // a file was accepted: see path
  Cancelled,     // Esc, or an Enter that gave no file
  Break,         // the break key (Ctrl+\) or SIGINT
  Signal,        // a signal that asks the program to end: see signal
  TerminalLost,  // the terminal went away
};

struct PickOutcome {
  PickEnd end = PickEnd::NotRun;
  // For PickEnd::Signal: its number (SIGTERM, SIGHUP, ...). The host decides
  // what follows: a command usually ends with 128 + the number.
  int signal = 0;
  // Why no pick took place (no terminal, too small, unknown TERM, a start
  // directory that cannot be entered, a mask the field cannot hold); empty
  // when it ran.
  std::string error;
  // Something the user should know once the terminal is theirs again, one
  // line each: the start directory was too deep for the field, so the pick
  // opened at C:\; the file accepted was removed before it could be given.
  std::string note;
  // The key that ended the pick (Enter 1C0Dh, Esc 011Bh); 0 when no key did.
  std::uint16_t key = 0;
  // A file was accepted with Enter (a link that leads nowhere counts: it is
  // the entry the list showed). Enter on "." or ".." can also end a pick
  // (after a mask asked again was cancelled); that picks nothing, and says
  // nothing in note.
  bool picked = false;
  // The accepted file's host path: absolute, with its name as it is on
  // disk (not the alias the list showed).
  std::string path;
  // Its DOS name, as the list showed it (at most 12 characters, CP437).
  std::string dos_name;
  // The spec that was scanned last, as the field showed it (CP437).
  std::string mask;
  // The host path of the directory the pick ended in (the process's current
  // directory).
  std::string directory;
};

PickOutcome Pick(const PickOptions& options = {});

}  // namespace pickfile
