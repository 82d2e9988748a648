#include <pickfile/platform/tty/tty_render.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <pickfile/platform/cp437.h>
#include <pickfile/platform/tty/tty_input.h>
#include <pickfile/platform/tty/tty_modes.h>
#include <pickfile/platform/tty/tty_terminal.h>
#include "pty_child.h"

namespace pickfile {

namespace {

TermCaps Caps(const char* term) {
  int fd = open("/dev/null", O_WRONLY);
  TermCaps caps;
  std::string error;
  bool ok = LoadTermCaps(term, fd, caps, error);
  close(fd);
  EXPECT_TRUE(ok) << error;
  return caps;
}

// A screen of 80 x 25 cells, blank in attribute 07h.
struct Screen {
  int cols = 80, rows = 25;
  std::vector<Cell> cells = std::vector<Cell>(80 * 25);
  Cell& at(int row, int col) { return cells[(row - 1) * cols + (col - 1)]; }  // 1-based
  void Put(int row, int col, std::string_view text, TextAttr attr) {
    for (char c : text)
      at(row, col++) = {static_cast<std::uint8_t>(c), attr};
  }
  // What the screen services do in the cell buffer for a scroll up.
  void ShiftUp(int left, int top, int right, int bottom, int lines) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        at(r, c) = r + lines <= bottom ? at(r + lines, c) : Cell{' ', 0x07};
  }
  void ShiftDown(int left, int top, int right, int bottom, int lines) {
    for (int r = bottom; r >= top; --r)
      for (int c = left; c <= right; ++c)
        at(r, c) = r - lines >= top ? at(r - lines, c) : Cell{' ', 0x07};
  }
};

// Just enough of an xterm to replay what the renderer sends for
// xterm-256color: cursor moves, SGR colours, scroll regions, UTF-8 glyphs,
// no autowrap. Each cell keeps its glyph and ANSI colours.
class Vt {
 public:
  struct VtCell {
    char32_t ch = ' ';
    int fg = -1, bg = -1;  // -1: the terminal's default
    bool blink = false, bold = false, rev = false;
    bool operator==(const VtCell&) const = default;
  };

  Vt(int cols, int rows) : cols_(cols), rows_(rows), cells_(cols * rows), bottom_(rows - 1) {}

  void Feed(const std::string& s) {
    for (std::size_t i = 0; i < s.size();)
      i = Step(s, i);
  }
  const VtCell& at(int row, int col) const { return cells_[(row - 1) * cols_ + (col - 1)]; }
  int row() const { return row_ + 1; }
  int col() const { return col_ + 1; }
  bool cursor_visible = true;
  int cursor_style = 0;
  std::string unknown;  // sequences this model does not know

 private:
  std::size_t Step(const std::string& s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B)
      return Escape(s, i);
    if (b == '\r')
      return col_ = 0, i + 1;
    if (b == '\n')
      return LineFeed(), i + 1;
    if (b == '\b')
      return col_ = std::max(0, col_ - 1), i + 1;
    if (b == 0x0F || b == 0x07)
      return i + 1;
    Utf8Step u = DecodeUtf8(std::string_view(s).substr(i));
    Put(u.cp.value_or(U'?'));
    return i + u.length;
  }
  void Put(char32_t ch) {
    cells_[row_ * cols_ + col_] = {ch, fg_, bg_, blink_, bold_, rev_};
    if (col_ < cols_ - 1)
      ++col_;
  }
  void LineFeed() {
    if (row_ == bottom_)
      ScrollUp(1);
    else if (row_ < rows_ - 1)
      ++row_;
  }
  void ScrollUp(int n) {
    for (int k = 0; k < n; ++k)
      for (int r = top_; r <= bottom_; ++r)
        for (int c = 0; c < cols_; ++c)
          cells_[r * cols_ + c] = r < bottom_ ? cells_[(r + 1) * cols_ + c] : Blank();
  }
  void ScrollDown(int n) {
    for (int k = 0; k < n; ++k)
      for (int r = bottom_; r >= top_; --r)
        for (int c = 0; c < cols_; ++c)
          cells_[r * cols_ + c] = r > top_ ? cells_[(r - 1) * cols_ + c] : Blank();
  }
  VtCell Blank() const {
    return {U' ', -1, bg_, false, false};
  }  // erase with the current background
  std::size_t Escape(const std::string& s, std::size_t i) {
    if (i + 1 >= s.size())
      return s.size();
    char c = s[i + 1];
    if (c == 'M') {
      if (row_ == top_)
        ScrollDown(1);
      else if (row_ > 0)
        --row_;
      return i + 2;
    }
    if (c == '(' || c == ')')
      return i + 3;  // character set: ignored
    if (c == '=' || c == '>')
      return i + 2;  // keypad modes
    if (c != '[')
      return unknown += s.substr(i, 2), i + 2;
    std::size_t j = i + 2;
    std::string params;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?'))
      params += s[j++];
    std::string inter;
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F)
      inter += s[j++];
    Csi(params, inter, s[j]);
    return j + 1;
  }
  std::vector<int> Numbers(const std::string& p) {
    std::vector<int> v;
    std::size_t at = 0;
    std::string q = p[0] == '?' ? p.substr(1) : p;
    while (at <= q.size()) {
      std::size_t semi = q.find(';', at);
      std::string part = q.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
      v.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
      if (semi == std::string::npos)
        break;
      at = semi + 1;
    }
    return v;
  }
  void Csi(const std::string& p, const std::string& inter, char f) {
    std::vector<int> n = p.empty() ? std::vector<int>{} : Numbers(p);
    auto arg = [&](std::size_t k, int def) { return k < n.size() && n[k] ? n[k] : def; };
    bool priv = !p.empty() && p[0] == '?';
    if (inter == " " && f == 'q')
      return void(cursor_style = arg(0, 0));
    if (priv && (f == 'h' || f == 'l')) {
      for (int m : n)
        if (m == 25)
          cursor_visible = f == 'h';
      return;
    }
    switch (f) {
      case 'H':
        row_ = arg(0, 1) - 1, col_ = arg(1, 1) - 1;
        break;
      case 'G':
        col_ = arg(0, 1) - 1;
        break;
      case 'd':
        row_ = arg(0, 1) - 1;
        break;
      case 'C':
        col_ = std::min(cols_ - 1, col_ + arg(0, 1));
        break;
      case 'D':
        col_ = std::max(0, col_ - arg(0, 1));
        break;
      case 'A':
        row_ = std::max(0, row_ - arg(0, 1));
        break;
      case 'B':
        row_ = std::min(rows_ - 1, row_ + arg(0, 1));
        break;
      case 'J':
        if (arg(0, 0) == 2)
          for (auto& c : cells_)
            c = Blank();
        else if (arg(0, 0) == 0)  // from the cursor to the end
          for (std::size_t k = static_cast<std::size_t>(row_ * cols_ + col_); k < cells_.size();
               ++k)
            cells_[k] = Blank();
        else
          unknown += "J";
        break;
      case 'r':
        top_ = arg(0, 1) - 1, bottom_ = arg(1, rows_) - 1, row_ = col_ = 0;
        break;
      case 'S':
        ScrollUp(arg(0, 1));
        break;
      case 'X':
        for (int k = 0; k < arg(0, 1) && col_ + k < cols_; ++k)
          cells_[row_ * cols_ + col_ + k] = Blank();
        break;
      case 'T':
        ScrollDown(arg(0, 1));
        break;
      case 'm':
        Sgr(n);
        break;
      case 't':
        break;  // window title stack
      default:
        unknown += "CSI " + p + inter + f;
    }
  }
  void Sgr(std::vector<int> n) {
    if (n.empty())
      n.push_back(0);
    for (int v : n) {
      if (v == 0)
        fg_ = bg_ = -1, blink_ = bold_ = rev_ = false;
      else if (v == 1)
        bold_ = true;
      else if (v == 7)
        rev_ = true;
      else if (v == 5)
        blink_ = true;
      else if (v >= 30 && v <= 37)
        fg_ = v - 30;
      else if (v >= 40 && v <= 47)
        bg_ = v - 40;
      else if (v >= 90 && v <= 97)
        fg_ = v - 90 + 8;
      else if (v >= 100 && v <= 107)
        bg_ = v - 100 + 8;
      else
        unknown += "SGR " + std::to_string(v);
    }
  }

  int cols_, rows_;
  std::vector<VtCell> cells_;
  int row_ = 0, col_ = 0, top_ = 0, bottom_;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false, bold_ = false, rev_ = false;
};

// How a cell should look on a 16-colour terminal.
Vt::VtCell Expected(const Cell& c) {
  return {Cp437ToUnicode(c.ch), kPcToAnsi[c.attr & 0x0F], kPcToAnsi[(c.attr >> 4) & 7],
          (c.attr & 0x80) != 0, false};
}

// Whether the terminal's cell looks as the cell buffer's should: a blank
// shows only its background.
bool LooksRight(const Vt::VtCell& shown, const Cell& cell) {
  Vt::VtCell want = Expected(cell);
  if (want.ch == U' ')
    return shown.ch == U' ' && shown.bg == want.bg;
  return shown == want;
}

// Compares the emulated terminal with the cell buffer; an empty string when
// they agree, else the first difference.
std::string Mismatch(const Vt& vt, Screen& s) {
  for (int r = 1; r <= s.rows; ++r)
    for (int c = 1; c <= s.cols; ++c)
      if (!LooksRight(vt.at(r, c), s.at(r, c)))
        return "row " + std::to_string(r) + " col " + std::to_string(c);
  return vt.unknown;
}

const CursorState kHidden{1, 1, 0x2000};

// A renderer for xterm-256color with the screen it draws and the terminal
// that shows it.
struct Rig {
  Rig() : r(Caps("xterm-256color")) { r.Resize(80, 25); }
  // Renders the screen and replays the output; returns what was sent.
  std::string Show(const CursorState& cursor = kHidden) {
    std::string out;
    r.Render(screen.cells.data(), 80, 25, cursor, out);
    vt.Feed(out);
    return out;
  }
  std::string Scroll(ScrollHint h) {
    std::string out;
    if (h.up)
      screen.ShiftUp(h.left, h.top, h.right, h.bottom, h.lines);
    else
      screen.ShiftDown(h.left, h.top, h.right, h.bottom, h.lines);
    r.Scroll(h, out);
    vt.Feed(out);
    return out;
  }
  TtyRenderer r;
  Screen screen;
  Vt vt{80, 25};
};

class XtermRender : public ::testing::Test, public Rig {};

TEST_F(XtermRender, FirstPaintClearsAndDrawsEverythingThenNothingUntilACellChanges) {
  screen.Put(1, 1, "Hello", 0x1F);
  std::string first = Show();
  EXPECT_EQ(first.find("\x1b[H\x1b[2J"), first.find("\x1b[H"));
  EXPECT_EQ(Mismatch(vt, screen), "");
  EXPECT_EQ(Show(), "");
  screen.at(5, 10) = {'X', 0x1E};
  // One cell: move there, yellow on blue, the glyph.
  EXPECT_EQ(Show(), "\x1b[5;10H\x1b[93;44mX");
  EXPECT_EQ(Mismatch(vt, screen), "");
}

TEST_F(XtermRender, OnlyChangedCellsAreSentAndAttributesOnlyWhenTheyChange) {
  Show();
  screen.Put(3, 5, "abc", 0x07);  // same attribute as the blanks around
  screen.Put(3, 10, "de", 0x07);  // a short gap is written again
  screen.Put(3, 20, "f", 0x07);   // a longer one is skipped
  screen.Put(20, 70, "ghi", 0x4E);
  std::string out = Show();
  EXPECT_EQ(Mismatch(vt, screen), "");
  EXPECT_EQ(out, "\x1b[3;5Habc  de\x1b[8Cf\x1b[20;70H\x1b[93;41mghi");
}

TEST_F(XtermRender, ColoursFollowThePcToAnsiTableWithBlinkForBit7) {
  struct {
    TextAttr attr;
    const char* sgr;
  } cases[] = {
      {0x1F, "\x1b[97;44m"},  // bright white on blue
      {0x4E, "\x1b[93;41m"},  // yellow (bright brown) on red
      {0x30, "\x1b[30;46m"},  // black on cyan
      {0x71, "\x1b[34;47m"},  // blue on light grey
      {0x06, "\x1b[33m"},     // brown: ANSI yellow
      {0x8C, "\x1b[5;91m"},   // blinking bright red
      {0x09, "\x1b[94m"},     // bright blue
  };
  for (auto& c : cases) {
    TtyRenderer fresh(Caps("xterm-256color"));
    fresh.Resize(80, 25);
    Screen s;
    std::string out;
    fresh.Render(s.cells.data(), 80, 25, kHidden, out);
    s.at(1, 1) = {'#', c.attr};
    out.clear();
    fresh.Render(s.cells.data(), 80, 25, kHidden, out);
    EXPECT_TRUE(out.ends_with(std::string(c.sgr) + "#")) << std::hex << int(c.attr) << out;
  }
}

TEST_F(XtermRender, EndingBlinkResetsTheAttributesAndSetsThemAgain) {
  Show();
  screen.at(2, 1) = {'a', 0x8F};
  screen.at(2, 2) = {'b', 0x0F};
  std::string out = Show();
  EXPECT_NE(out.find("\x1b[5;"), std::string::npos);
  EXPECT_NE(out.find("a\x1b(B\x1b[m\x1b[97;40mb"), std::string::npos);
  EXPECT_EQ(Mismatch(vt, screen), "");
}

TEST_F(XtermRender, EightColourTerminalsShowBrightForegroundsAsBold) {
  TtyRenderer lin(Caps("linux"));
  lin.Resize(80, 25);
  Screen s;
  std::string out;
  lin.Render(s.cells.data(), 80, 25, kHidden, out);
  s.at(1, 1) = {'#', 0x1E};
  s.at(1, 2) = {'#', 0x17};
  out.clear();
  lin.Render(s.cells.data(), 80, 25, kHidden, out);
  // Yellow on blue is bold brown; then plain grey needs bold taken off.
  EXPECT_TRUE(out.ends_with("\x1b[1;33;44m#\x1b[m\x0f\x1b[37;44m#")) << out;
}

TEST(MonochromeRender, LightBackgroundsAreReverseVideoAndBrightForegroundsBold) {
  struct Case {
    TextAttr attr;
    bool bold, rev;
  };
  const Case cases[] = {
      {0x4F, true, true},    // the highlight bar: bright white on red
      {0x1E, true, false},   // a name in the list: yellow on blue
      {0x1F, true, false},   // the list's own colours
      {0x10, false, false},  // a size: black on blue
      {0x21, false, true},   // the mask field: blue on green
      {0x06, false, false},  // a control character in it: brown on black
      {0x2F, true, true},    // a status figure: bright white on green
      {0x20, false, true},   // a status label: black on green
      {0x30, false, true},   // cyan
      {0x5F, true, true},    // magenta
      {0x6E, true, true},    // brown
      {0x70, false, true},   // light grey
      {0x0F, true, false},   // black
      {0x07, false, false},
  };
  for (const char* term : {"vt100", "xterm-mono"}) {
    TtyRenderer r(Caps(term));
    r.Resize(80, 25);
    Screen s;
    // Each attribute after every other: row 1 in order, row 2 the other way
    // round, so reverse and bold are both set and taken off on the way.
    const int n = static_cast<int>(std::size(cases));
    for (int i = 0; i < n; ++i) {
      s.at(1, 1 + i) = {'#', cases[i].attr};
      s.at(2, 1 + i) = {'#', cases[n - 1 - i].attr};
      s.at(3, 1 + 2 * i) = {' ', cases[i].attr};  // blanks too
    }
    std::string out;
    r.Render(s.cells.data(), 80, 25, kHidden, out);
    Vt vt(80, 25);
    vt.Feed(out);
    EXPECT_EQ(vt.unknown, "") << term;
    for (int i = 0; i < n; ++i) {
      const Case& c = cases[i];
      for (const Vt::VtCell& shown : {vt.at(1, 1 + i), vt.at(2, n - i), vt.at(3, 1 + 2 * i)}) {
        EXPECT_EQ(shown.rev, c.rev) << term << std::hex << " attr " << int(c.attr);
        EXPECT_TRUE(shown.fg == -1 && shown.bg == -1) << term << ": colours sent";
        if (shown.ch == U'#') {
          EXPECT_EQ(shown.bold, c.bold) << term << std::hex << " attr " << int(c.attr);
        }
      }
    }
    // The field's text and its control characters look different.
    EXPECT_NE(vt.at(1, 5), vt.at(1, 6)) << term;
  }
  // A terminal with colours shows them, never reverse video.
  Rig colour;
  colour.screen.Put(1, 1, "bar", 0x4F);
  EXPECT_EQ(colour.Show().find("\x1b[7m"), std::string::npos);
  EXPECT_EQ(Mismatch(colour.vt, colour.screen), "");
}

TEST_F(XtermRender, EveryCp437ByteIsSentAsItsUnicodeGlyph) {
  Show();
  for (int b = 0; b < 256; ++b)
    screen.at(1 + b / 80, 1 + b % 80) = {static_cast<std::uint8_t>(b), 0x07};
  std::string out = Show();
  EXPECT_EQ(Mismatch(vt, screen), "");
  for (const char* glyph :
       {"\u2554", "\u2550", "\u2557", "\u2551", "\u2502", "\u250C", "\u263A", "\u2302"})
    EXPECT_NE(out.find(glyph), std::string::npos) << glyph;
  EXPECT_EQ(out.find('\0'), std::string::npos);  // NUL shows as a blank
}

TEST_F(XtermRender, CursorIsPlacedAndShapedAndOnlySentWhenItChanges) {
  Show();
  struct {
    std::uint16_t shape;
    const char* tail;
  } cases[] = {
      {0x0607, "\x1b[?12l\x1b[?25h\x1b[3 q"},  // underline: blinking underline
      {0x0507, "\x1b[1 q"},                    // tall: blinking block
      {0x0007, "\x1b[2 q"},                    // full block: steady block
      {0x0B0C, "\x1b[3 q"},                    // anything else: underline
      {0x2000, "\x1b[?25l"},                   // hidden
  };
  for (auto& c : cases) {
    std::string out = Show({3, 10, c.shape});
    std::string tail = c.tail;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << std::hex << c.shape;
  }
  Show({3, 10, 0x0607});
  EXPECT_EQ(vt.row(), 3);
  EXPECT_EQ(vt.col(), 10);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(Show({3, 10, 0x0607}), "");
}

// The picker's screen: a red frame with rules, the list area (columns 2..45,
// rows 4..22) of entries in their column colours beside the help panel
// (columns 47..79), and a status row.
const char* const kHelpLines[19] = {" Enter a directory mask to scan  ",
                                    " for or press ENTER to accept.   ",
                                    "",
                                    "  --<<< EDITING COMMANDS >>>--   ",
                                    "",
                                    " HOME,^W: First name in DIR      ",
                                    " END ,^Z: Last  name in DIR      ",
                                    " PgUp,^R: Jump up one page       ",
                                    " PgDn,^C: Jump down one page     ",
                                    " Up  ,^E: Cursor up one line     ",
                                    " Down,^X: Cursor down one line   ",
                                    " ENTER  : Accept filename        ",
                                    " ESC    : Abort and return       ",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    ""};

void DrawEntry(Screen& s, int row, int n, bool bar) {
  static const char* const kNames[] = {"AUTOEXEC", "COMMAND ", "CONFIG  ", "DRIVERS ", "GAMES   ",
                                       "HIMEM   ", "LETTERS ", "MOUSE   ", "NOTES   ", "PROJECTS",
                                       "README  ", "SETUP   ", "TOOLS   ", "UTILS   ", "WINDOWS "};
  static const char* const kExts[] = {".BAT", ".COM", ".SYS", ".TXT", ".EXE", ".DOC", "    "};
  char info[16], date[16], time[16];
  std::snprintf(info, sizeof info, "%7d", (n * 7919) % 999999);
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", 1 + n % 12 % 100, 1 + n * 3 % 28, 80 + n % 20);
  std::snprintf(time, sizeof time, "%02d:%02d%s", 1 + n * 5 % 12, n * 17 % 60, n % 2 ? "am" : "pm");
  const char* name = kNames[n % 15];
  const char* ext = kExts[n % 7];
  if (bar) {
    std::string line =
        std::string(" ") + name + " " + ext + " " + info + "  " + date + "  " + time + " ";
    s.Put(row, 3, line, 0x4F);
    return;
  }
  s.Put(row, 2, std::string(44, ' '), 0x1F);
  s.Put(row, 4, name, 0x1E);
  s.Put(row, 13, ext, 0x1E);
  s.Put(row, 18, info, 0x10);
  s.Put(row, 27, date, 0x12);
  s.Put(row, 37, time, 0x16);
}

void DrawPicker(Screen& s, int first = 0) {
  s.Put(1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 0x04);
  for (int r = 2; r <= 24; ++r)
    s.at(r, 1) = s.at(r, 80) = {0xBA, 0x04};
  s.Put(25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 0x04);
  s.Put(3, 1, "\xC6" + std::string(78, '\xCD') + "\xB5", 0x04);
  s.Put(23, 1, "\xC6" + std::string(78, '\xCD') + "\xB5", 0x04);
  for (int r = 4; r <= 22; ++r)
    s.at(r, 46) = {0xBA, 0x04};
  s.at(3, 46) = {0xCB, 0x04};
  s.at(23, 46) = {0xCA, 0x04};
  s.Put(2, 2, " Mask: ", 0x02);
  s.Put(2, 9, "C:\\HOME\\USER\\*.*" + std::string(50, ' '), 0x21);
  s.Put(24, 2, " Disk size: 982G   Free: 512G   Memory: 268435456" + std::string(29, ' '), 0x20);
  for (int i = 0; i < 19; ++i) {
    TextAttr a = i < 3 ? 0x06 : i == 3 ? 0x0F : i < 13 ? 0x0E : 0x02;
    s.Put(i + 4, 47, std::string(33, ' '), 0x0F);
    s.Put(i + 4, 47, kHelpLines[i], a);
    DrawEntry(s, i + 4, first + i, false);
  }
}

// The bar on the last list line moves down one entry: the list scrolls up.
void ScrollDownOneEntry(Screen& s) {
  DrawEntry(s, 22, 18, false);
  s.ShiftUp(3, 4, 45, 22, 1);
  s.Put(22, 3, std::string(43, ' '), 0x1F);
  DrawEntry(s, 22, 19, true);
}

TEST_F(XtermRender, ScrollHintScrollsTheTerminalAndSendsOnlyWhatDiffers) {
  DrawPicker(screen);
  DrawEntry(screen, 22, 18, true);
  Show();
  Rig plain;  // the same change without the hint
  plain.screen = screen;
  plain.Show();

  DrawEntry(screen, 22, 18, false);
  std::string out = Scroll({3, 4, 45, 22, 1, true});
  EXPECT_NE(out.find("\x1b[4;22r\x1b[22;1H\n\x1b[1;25r"), std::string::npos);
  screen.Put(22, 3, std::string(43, ' '), 0x1F);
  DrawEntry(screen, 22, 19, true);
  out += Show();
  EXPECT_EQ(Mismatch(vt, screen), "");

  ScrollDownOneEntry(plain.screen);
  std::string repaint = plain.Show();
  EXPECT_EQ(Mismatch(plain.vt, plain.screen), "");
  EXPECT_LT(out.size(), repaint.size());
}

TEST_F(XtermRender, ScrollDownAndSeveralLines) {
  DrawPicker(screen);
  Show();
  std::string out = Scroll({3, 4, 45, 22, 3, false});
  EXPECT_NE(out.find("\x1b[3T"), std::string::npos);
  Show();
  EXPECT_EQ(Mismatch(vt, screen), "");
  out = Scroll({3, 4, 45, 22, 2, true});
  Show();
  EXPECT_EQ(Mismatch(vt, screen), "");
}

TEST_F(XtermRender, ScrollHintIsIgnoredWhereItWouldNotHelpOrCannotApply) {
  DrawPicker(screen);
  Show();
  std::string out;
  EXPECT_FALSE(r.Scroll({3, 4, 45, 30, 1, true}, out));   // past the picture
  EXPECT_FALSE(r.Scroll({3, 4, 45, 22, 19, true}, out));  // blanks the whole rectangle
  EXPECT_FALSE(r.Scroll({47, 4, 79, 22, 1, true}, out));  // the help text: nothing to gain
  EXPECT_FALSE(r.Scroll({3, 4, 5, 22, 1, true}, out));    // too narrow to pay
  EXPECT_EQ(out, "");
  TermCaps no_region = Caps("xterm-256color");
  no_region.csr.clear();
  TtyRenderer plain(no_region);
  plain.Resize(80, 25);
  plain.Render(screen.cells.data(), 80, 25, kHidden, out);
  out.clear();
  EXPECT_FALSE(plain.Scroll({3, 4, 45, 22, 1, true}, out));
  EXPECT_EQ(out, "");
}

// Random writes and scrolls, with and without hints: whatever happens, what
// the terminal shows ends up equal to the cell buffer.
TEST_F(XtermRender, RandomChangesAndScrollsAlwaysLeaveTheTerminalRight) {
  std::mt19937 rng(12345);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DrawPicker(screen);
  Show();
  for (int round = 0; round < 300; ++round) {
    int kind = pick(0, 3);
    if (kind == 0) {
      int left = pick(1, 70), top = pick(1, 20);
      ScrollHint h{left, top, pick(left, 80), pick(top + 1, 25), pick(1, 3), pick(0, 1) == 1};
      if (h.lines >= h.bottom - h.top + 1)
        h.lines = 1;
      Scroll(h);
    } else {
      for (int n = pick(1, 30); n > 0; --n)
        screen.at(pick(1, 25), pick(1, 80)) = {static_cast<std::uint8_t>(pick(0, 255)),
                                               static_cast<TextAttr>(pick(0, 255))};
    }
    if (kind != 0 || pick(0, 1))
      Show({pick(1, 25), pick(1, 80), 0x0607});
    if (kind != 0) {
      ASSERT_EQ(Mismatch(vt, screen), "") << "round " << round;
    }
  }
  Show();
  EXPECT_EQ(Mismatch(vt, screen), "");
}

TEST_F(XtermRender, SmallerTerminalShowsWhatFitsAndAGrownOneIsRepaintedWhole) {
  DrawPicker(screen);
  Show();
  r.Resize(70, 20);
  std::string out;
  r.Render(screen.cells.data(), 80, 25, {24, 75, 0x0607}, out);
  Vt small(70, 20);
  small.Feed(out);
  EXPECT_EQ(small.unknown, "");
  for (int row = 1; row <= 20; ++row)
    for (int col = 1; col <= 70; ++col)
      ASSERT_TRUE(LooksRight(small.at(row, col), screen.at(row, col)));
  EXPECT_FALSE(small.cursor_visible);  // its cell is not on the terminal

  r.Resize(100, 30);
  out.clear();
  r.Render(screen.cells.data(), 80, 25, kHidden, out);
  Vt big(100, 30);
  big.Feed(out);
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_TRUE(LooksRight(big.at(row, col), screen.at(row, col)));
  EXPECT_EQ(big.at(26, 1), Vt::VtCell{});  // the rest stays blank in the
  EXPECT_EQ(big.at(1, 81), Vt::VtCell{});  // terminal's own colours
}

std::string RowText(const Vt& vt, int row, int cols) {
  std::string text;
  for (int col = 1; col <= cols; ++col)
    AppendUtf8(text, vt.at(row, col).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A terminal too small for the picture shows a notice alone, wrapped to its
// width; the picture comes back whole when the terminal has grown back.
TEST_F(XtermRender, ANoticeStandsAloneOnATooSmallTerminalAndThePictureComesBackWhole) {
  DrawPicker(screen);
  Show();
  struct Case {
    int cols, rows;
    std::vector<std::string> lines;
  } cases[] = {
      {60,
       15,
       {"The screen needs at least 80 columns and 25 rows; this",
        "terminal has 60 columns and 15 rows."}},
      {30,
       15,
       {"The screen needs at least 80", "columns and 25 rows; this",
        "terminal has 60 columns and 15", "rows."}},
      {12, 2, {"The screen", "needs at"}},
      {5, 3, {"The", "scree", "n"}},
  };
  for (const Case& c : cases) {
    r.Resize(c.cols, c.rows);
    std::string out;
    r.Notice(
        "The screen needs at least 80 columns and 25 rows; this terminal has 60 columns "
        "and 15 rows.",
        out);
    Vt small(c.cols, c.rows);
    small.Feed(out);
    EXPECT_EQ(small.unknown, "");
    EXPECT_FALSE(small.cursor_visible);
    for (int row = 1; row <= c.rows; ++row) {
      const std::string want = row <= int(c.lines.size()) ? c.lines[row - 1] : "";
      EXPECT_EQ(RowText(small, row, c.cols), want) << c.cols << " x " << c.rows << " row " << row;
    }
  }
  r.Resize(80, 25);
  Vt whole(80, 25);
  std::string out;
  r.Render(screen.cells.data(), 80, 25, {2, 14, 0x0607}, out);
  whole.Feed(out);
  EXPECT_EQ(Mismatch(whole, screen), "");
  EXPECT_TRUE(whole.cursor_visible);
}

TEST(TtyRenderCaps, ScreenModesUndoEachOtherInReverse) {
  ModeStack x;
  for (TermMode& m : ScreenModes(Caps("xterm-256color")))
    x.Push(std::move(m));
  EXPECT_EQ(x.Enter(), "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[?7l\x1b[?25l");
  EXPECT_EQ(x.Leave(),
            "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[2 q\x1b[?7h\x1b[?1l\x1b>\x1b[?1049l\x1b[23;0;0t");
  // The Linux console has no alternate screen: the picture is cleared away,
  // and the bell is put back as it was, last.
  ModeStack lin;
  for (TermMode& m : ScreenModes(Caps("linux")))
    lin.Push(std::move(m));
  std::string leave = lin.Leave();
  EXPECT_NE(leave.find("\x1b[H\x1b[J"), std::string::npos);
  EXPECT_TRUE(leave.ends_with("\x1b[10]\x1b[11]")) << leave;
}

TEST(TtyRenderCaps, UnknownTerminalTypeIsReported) {
  TermCaps caps;
  std::string error;
  EXPECT_FALSE(LoadTermCaps("no-such-terminal-type", 1, caps, error));
  EXPECT_NE(error.find("'no-such-terminal-type' is not known"), std::string::npos);
}

// ---- The key reader on a real pty.

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    if (master >= 0)
      close(master);
    if (slave >= 0)
      close(slave);
  }
  void Type(const std::string& s) const {
    ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size()));
  }
};

TEST(TtyKeyReader, DecodesWhatTheTerminalSendsAndSettlesALoneEsc) {
  Pty pty;
  TtyKeyReader reader(pty.slave, -1);
  pty.Type("\x1b[1;5Dq\x1c\x1b");
  EXPECT_EQ(reader.Read(1000).key, 0x7300);
  EXPECT_EQ(reader.Read(1000).key, 0x1071);
  EXPECT_EQ(reader.Read(1000).kind, InputKind::Break);
  InputEvent esc = reader.Read(1000);
  EXPECT_EQ(esc.kind, InputKind::Key);
  EXPECT_EQ(esc.key, kKeyEsc);
  EXPECT_EQ(reader.Read(0).kind, InputKind::None);
}

// A long string comes in many reads. When the program was busy past the Esc
// wait between them, what already waits is the rest of the string, not keys.
TEST(TtyKeyReader, TheRestOfALongStringThatCameWhileBusyIsNotTyped) {
  Pty pty;
  TtyKeyReader reader(pty.slave, -1);
  const std::string answer = "\x1b]52;c;" + std::string(4000, 'Q') + "\a";
  pty.Type(answer.substr(0, 300));
  EXPECT_EQ(reader.Read(0).kind, InputKind::None);  // the string is open
  pty.Type(answer.substr(300) + "b");
  usleep(150000);
  InputEvent e = reader.Read(1000);
  EXPECT_EQ(e.kind, InputKind::Key);
  EXPECT_EQ(e.key, 0x3062);
  EXPECT_EQ(reader.Read(100).kind, InputKind::None);
}

volatile sig_atomic_t g_read_blocked = 0;

// A signal acted on may take the input that the same wait saw (a stop's
// give-back reads the terminal's last answers): the reader must not then
// block in a read of a terminal that has nothing, deaf to further signals.
TEST(TtyKeyReader, InputTakenWhileActingOnASignalLeavesNoBlockingRead) {
  Pty pty;
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  TtyKeyReader reader(pty.slave, p[0]);
  reader.on_signal = [&pty](int) {
    char buf[16];
    ssize_t n = read(pty.slave, buf, sizeof buf);  // as the give-back would
    (void)n;
    return InputEvent{};
  };
  pty.Type("\x1b[?62;22c");
  unsigned char tstp = SIGTSTP;
  ASSERT_EQ(write(p[1], &tstp, 1), 1);
  usleep(20000);  // both wait when the reader looks
  struct sigaction guard {
  }, before{};
  guard.sa_handler = [](int) { g_read_blocked = 1; };  // no SA_RESTART: the read gives up
  sigaction(SIGALRM, &guard, &before);
  alarm(2);
  EXPECT_EQ(reader.Read(100).kind, InputKind::None);
  alarm(0);
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_FALSE(g_read_blocked);
  close(p[0]);
  close(p[1]);
}

TEST(TtyKeyReader, TerminalThatWentAwayIsLost) {
  Pty pty;
  TtyKeyReader reader(pty.slave, -1);
  pty.Type("a");
  EXPECT_EQ(reader.Read(1000).key, 0x1E61);
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(reader.Read(1000).kind, InputKind::Lost);
  EXPECT_EQ(reader.Read(-1).kind, InputKind::Lost);
}

TEST(TtyKeyReader, SignalsFromTheSelfPipeBecomeEventsOrKeepWaiting) {
  Pty pty;
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  TtyKeyReader reader(pty.slave, p[0]);
  std::vector<int> seen;
  reader.on_signal = [&](int sig) {
    seen.push_back(sig);
    return sig == SIGTERM ? InputEvent{InputKind::Terminate, 0, sig} : InputEvent{};
  };
  unsigned char winch = SIGWINCH, term = SIGTERM;
  ASSERT_EQ(write(p[1], &winch, 1), 1);
  EXPECT_EQ(reader.Read(50).kind, InputKind::None);
  ASSERT_EQ(write(p[1], &term, 1), 1);
  InputEvent e = reader.Read(-1);
  EXPECT_EQ(e.kind, InputKind::Terminate);
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_EQ(seen, (std::vector<int>{SIGWINCH, SIGTERM}));
  close(p[0]);
  close(p[1]);
}

// ---- StartTtyTerminal in a child on a pty of its own.

TEST(StartTtyTerminal, RefusesWithAMessageAndLeavesTheTerminalUntouched) {
  struct {
    const char* term;
    int cols, rows;
    const char* message;
  } cases[] = {
      {"xterm-256color", 70, 20,
       "at least 80 columns and 25 rows; this terminal has 70 columns and 20 rows"},
      {"xterm-256color", 80, 24, "this terminal has 80 columns and 24 rows"},
      {"dumb", 80, 25, "'dumb'"},
      {"no-such-terminal-type", 80, 25, "'no-such-terminal-type' is not known"},
      {nullptr, 80, 25, "TERM is not set"},
  };
  for (auto& c : cases) {
    PtyChild child = SpawnOnPty(c.term, c.cols, c.rows, [] { return StartTtyTerminal() ? 0 : 1; });
    EXPECT_EQ(child.Wait(), 1) << c.message;
    EXPECT_NE(child.output.find(c.message), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find('\x1b'), std::string::npos) << child.output;
  }
}

TEST(StartTtyTerminal, RefusesWhenNotOnATerminal) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err[1], 2);
    _exit(StartTtyTerminal() ? 0 : 1);
  }
  close(err[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
    text.append(buf, n);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(text.find("must be a terminal"), std::string::npos) << text;
}

// A child that draws, reports the keys it reads after giving the terminal
// back, and ends on 'x' or a signal.
int DrawAndRead() {
  termios before{};
  tcgetattr(0, &before);
  Terminal* t = StartTtyTerminal();
  if (!t)
    return 3;
  Screen s;
  s.Put(1, 1, "READY", 0x1F);
  t->Present(s.cells.data(), 80, 25, {2, 1, 0x0607});
  std::string keys;
  int code = 0;
  for (;;) {
    InputEvent e = t->Read(-1);
    if (e.kind == InputKind::Terminate) {
      code = 128 + e.signal;
      break;
    }
    if (e.kind == InputKind::Lost) {
      code = 129;
      break;
    }
    if (e.kind == InputKind::Break)
      keys += "BRK ";
    if (e.kind != InputKind::Key)
      continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", e.key);
    keys += hex;
    if (e.key == 0x2D78)
      break;
  }
  t->Restore();
  t->Restore();  // a second time does nothing
  termios after{};
  tcgetattr(0, &after);
  bool same = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
              before.c_lflag == after.c_lflag;
  std::printf("KEYS %s%s\n", keys.c_str(), same ? "SAME" : "CHANGED");
  std::fflush(stdout);
  return code;
}

TEST(StartTtyTerminal, RawKeysAlternateScreenAndAFaithfulRestore) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, DrawAndRead);
  ASSERT_TRUE(child.ReadUntil("READY")) << child.output;
  // Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+Z, NUL and Enter arrive as bytes; Ctrl+\ is
  // the break, raised by the line discipline in between.
  for (std::string keys : {std::string("\x03\x13\x11\x1a", 4), std::string("\x1c"),
                           std::string("\0\r\x1b[A", 5), std::string("x")}) {
    ASSERT_EQ(write(child.master, keys.data(), keys.size()), ssize_t(keys.size()));
    usleep(100000);
  }
  EXPECT_EQ(child.Wait(), 0);
  const std::string& out = child.output;
  EXPECT_EQ(out.rfind("\x1b[?1049h", 0), 0u) << "starts on the alternate screen";
  std::size_t leave = out.find("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(out.find("KEYS 2E03 1F13 1011 2C1A BRK 0300 1C0D 4800 2D78 SAME", leave),
            std::string::npos)
      << out.substr(leave);
  EXPECT_EQ(out.find("\x1b[?1049l", leave + 1), std::string::npos) << "restored once";
}

TEST(StartTtyTerminal, SignalsEndTheReadAndAResizeRepaints) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, DrawAndRead);
  ASSERT_TRUE(child.ReadUntil("READY"));
  std::size_t first_clear = child.output.find("\x1b[2J");
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 30;
  ioctl(child.master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
  ASSERT_TRUE(child.ReadUntil("\x1b[2J", first_clear + 1)) << "cleared after the resize";
  ASSERT_TRUE(child.ReadUntil("READY", child.output.find("\x1b[2J", first_clear + 1)))
      << "and drawn again";
  kill(child.pid, SIGTERM);
  EXPECT_EQ(child.Wait(), 128 + SIGTERM);
  EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(child.output.find("SAME"), std::string::npos);
}

TEST(StartTtyTerminal, FatalSignalGivesTheTerminalBack) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [] {
    if (!StartTtyTerminal())
      return 3;
    std::abort();
  });
  EXPECT_EQ(child.Wait(), 128 + SIGABRT);
  EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos);
}

// A host program's own handler of a fatal signal still runs, after the
// terminal has been given back.
TEST(StartTtyTerminal, FatalSignalGoesOnToTheHandlerItReplaced) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [] {
    struct sigaction sa {};
    sa.sa_handler = [](int) {
      const char said[] = "HOST HANDLER RAN\r\n";
      ssize_t w = write(1, said, sizeof said - 1);
      (void)w;
      _exit(7);
    };
    sigaction(SIGUSR1, &sa, nullptr);
    if (!StartTtyTerminal())
      return 3;
    raise(SIGUSR1);
    return 0;
  });
  EXPECT_EQ(child.Wait(), 7);
  std::size_t leave = child.output.find("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos) << child.output;
  EXPECT_NE(child.output.find("HOST HANDLER RAN", leave), std::string::npos) << child.output;
}

// A fatal signal from outside, which would not come again, ends the read
// instead, as SIGTERM does (the program chooses what follows), and a second
// one as well.
TEST(StartTtyTerminal, AFatalSignalFromOutsideEndsTheReadAsSigtermDoes) {
  PtyChild sent = SpawnOnPty("xterm-256color", 80, 25, [] {
    Terminal* t = StartTtyTerminal();
    if (!t)
      return 3;
    Screen s;
    s.Put(1, 1, "READY", 0x07);
    t->Present(s.cells.data(), 80, 25, {2, 1, 0x0607});
    for (int ended = 0; ended < 2; ++ended) {
      InputEvent e = t->Read(-1);
      if (e.kind != InputKind::Terminate || e.signal != SIGUSR1)
        return 4;
      if (ended == 0) {
        s.Put(1, 1, "AGAIN", 0x07);
        t->Present(s.cells.data(), 80, 25, {2, 1, 0x0607});
      }
    }
    t->Restore();
    return 50;
  });
  ASSERT_TRUE(sent.ReadUntil("READY"));
  kill(sent.pid, SIGUSR1);
  ASSERT_TRUE(sent.ReadUntil("AGAIN"));
  kill(sent.pid, SIGUSR1);
  EXPECT_EQ(sent.Wait(), 50) << sent.output;
  EXPECT_NE(sent.output.find("\x1b[?1049l"), std::string::npos) << sent.output;
}

// On a named device the terminal is that device, whatever standard input and
// output are; without one to open, the refusal comes back as a value.
TEST(OpenTtyTerminal, DrawsOnTheNamedDeviceAndRefusesAMissingOne) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [] {
    std::string name = ttyname(0);
    int null = open("/dev/null", O_RDWR);
    int saved_out = dup(1);
    dup2(null, 0);
    dup2(null, 1);
    TtyStart missing = OpenTtyTerminal({"/no/such/tty"});
    TtyStart plain = OpenTtyTerminal({"/dev/null"});
    TtyStart start = OpenTtyTerminal({name});
    if (!start.terminal || missing.terminal || plain.terminal)
      return 3;
    Screen s;
    s.Put(1, 1, "ON THE DEVICE", 0x1F);
    start.terminal->Present(s.cells.data(), 80, 25, {2, 1, 0x0607});
    start.terminal->Restore();
    std::string said = missing.error + "|" + plain.error + "\r\n";
    ssize_t w = write(saved_out, said.data(), said.size());
    (void)w;
    return 0;
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_NE(child.output.find("ON THE DEVICE"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("cannot open the terminal /no/such/tty: No such file or directory|"
                              "/dev/null is not a terminal"),
            std::string::npos)
      << child.output;
}

}  // namespace

}  // namespace pickfile
