// Reading the terminfo database. <term.h> defines a macro for every long
// capability name (lines, columns, ...), so it stays in this one file and
// comes after our own headers.
#include <pickfile/platform/tty/terminal_family.h>
#include <pickfile/platform/tty/tty_render.h>

#include <term.h>

namespace pickfile {

namespace {

// tigetstr answers nullptr for an absent capability and (char*)-1 for a name
// that is not a string capability.
std::string Str(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1))
    return {};
  std::string v(s);
  // Drop delay padding such as "$<5>" or "$<200/>".
  for (std::size_t at; (at = v.find("$<")) != std::string::npos;) {
    std::size_t end = v.find('>', at);
    if (end == std::string::npos)
      break;
    v.erase(at, end - at + 1);
  }
  return v;
}

bool Flag(const char* name) {
  return tigetflag(name) > 0;
}

}  // namespace

bool LoadTermCaps(const char* term, int fd, TermCaps& caps, std::string& error) {
  TERMINAL* previous = cur_term;
  int err = 0;
  if (setupterm(term, fd, &err) != 0) {
    if (err == -1)
      error = "the terminfo database could not be found";
    else
      error = std::string("the terminal type '") + term + "' is not known to terminfo";
    set_curterm(previous);
    return false;
  }
  TermCaps c;
  c.name = term;
  c.cup = Str("cup"), c.hpa = Str("hpa"), c.vpa = Str("vpa"), c.cuf = Str("cuf");
  c.cuf1 = Str("cuf1"), c.cub1 = Str("cub1"), c.cuu1 = Str("cuu1"), c.cud1 = Str("cud1");
  c.cr = Str("cr");
  c.clear = Str("clear"), c.ech = Str("ech"), c.smcup = Str("smcup"), c.rmcup = Str("rmcup");
  c.smkx = Str("smkx"), c.rmkx = Str("rmkx"), c.smam = Str("smam"), c.rmam = Str("rmam");
  c.sgr0 = Str("sgr0"), c.setaf = Str("setaf"), c.setab = Str("setab");
  c.bold = Str("bold"), c.blink = Str("blink"), c.rev = Str("rev");
  c.civis = Str("civis"), c.cnorm = Str("cnorm"), c.ss = Str("Ss"), c.se = Str("Se");
  c.csr = Str("csr"), c.ind = Str("ind"), c.ri = Str("ri"), c.indn = Str("indn"),
  c.rin = Str("rin");
  c.kbs = Str("kbs"), c.bel = Str("bel");
  c.kmous = Str("kmous"), c.xm = Str("XM");
  c.be = Str("BE"), c.bd = Str("BD"), c.ps = Str("PS"), c.pe = Str("PE");
  c.colors = tigetnum("colors");
  c.cols = tigetnum("cols"), c.rows = tigetnum("lines");
  c.am = Flag("am"), c.xenl = Flag("xenl"), c.bce = Flag("bce");
  TERMINAL* loaded = cur_term;
  set_curterm(previous);
  del_curterm(loaded);
  if (c.cup.empty() || c.clear.empty()) {
    error = std::string("the terminal type '") + term + "' cannot place the cursor";
    return false;
  }
  AddKnownCursorStyles(c);
  caps = std::move(c);
  return true;
}

std::string TermParam(const std::string& cap, int p1, int p2) {
  if (cap.empty())
    return {};
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s ? std::string(s) : std::string();
}

}  // namespace pickfile
