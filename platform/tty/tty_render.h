// Drawing the cell buffer on a terminal described by terminfo: a front buffer
// of what the terminal shows, and only the difference sent. No tty is needed,
// so tests and benchmarks drive it with any TERM into a string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pickfile/platform/terminal.h>
#include <pickfile/platform/video_bios.h>

namespace pickfile {

// The terminfo capabilities the terminal layer uses, copied out of the
// database (an empty string: the terminal lacks it), with the cursor styles
// of types known to have them where the entry leaves them out. Delay padding
// ($<..>) is removed: nothing here needs it on a terminal emulator.
struct TermCaps {
  std::string name;
  // Cursor movement.
  std::string cup, hpa, vpa, cuf, cuf1, cub1, cuu1, cud1, cr;
  // Screen and modes.
  std::string clear, ech, smcup, rmcup, smkx, rmkx, smam, rmam;
  // Attributes.
  std::string sgr0, setaf, setab, bold, blink, rev;
  // Cursor visibility and style (Ss/Se: DECSCUSR, an extended capability).
  std::string civis, cnorm, ss, se;
  // Scrolling: region, forward and reverse index, with counts.
  std::string csr, ind, ri, indn, rin;
  // Keys and bell.
  std::string kbs, bel;
  // Mouse: the key the terminal says its reports start with, and XM, which
  // turns them on (parameter 1) and off (0).
  std::string kmous, xm;
  // Bracketed paste: on and off (BE, BD), and what the terminal sends
  // around pasted text (PS, PE).
  std::string be, bd, ps, pe;
  int colors = 0;
  int cols = 0, rows = 0;  // the size terminfo gives, when the tty does not say
  bool am = false, xenl = false, bce = false;
};

// Loads the capabilities of terminal type `term` (fd need not be a tty). On
// failure, `error` says why in words for the user.
bool LoadTermCaps(const char* term, int fd, TermCaps& caps, std::string& error);

// Fills a terminfo parameter string (tiparm).
std::string TermParam(const std::string& cap, int p1, int p2 = 0);

// PC colour index to ANSI colour index.
inline constexpr std::uint8_t kPcToAnsi[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                                               8, 12, 10, 14, 9, 13, 11, 15};

class TtyRenderer {
 public:
  explicit TtyRenderer(TermCaps caps);

  const TermCaps& Caps() const { return caps_; }
  // The terminal's size changed (or is first known): everything is drawn
  // again, from a cleared screen, at the next Render.
  void Resize(int cols, int rows);
  // Forgets what the terminal shows, as Resize does.
  void Invalidate();
  // Appends to out what brings the terminal up to date with `cells`.
  void Render(const Cell* cells, int cols, int rows, const CursorState& cursor, std::string& out);
  // Shows `text` alone on the cleared terminal, from its top left, its words
  // wrapped at the terminal's width, the cursor hidden: what a terminal too
  // small for the picture shows instead. The picture is drawn whole at the
  // next Render.
  void Notice(std::string_view text, std::string& out);
  // The cell buffer just scrolled: scrolls the terminal the same way when
  // that saves output, keeping the front buffer in step. False when it did
  // nothing (the next Render then sends what changed).
  bool Scroll(const ScrollHint& hint, std::string& out);

 private:
  struct Sgr {
    bool known = false;
    int fg = -1, bg = -1;
    bool bold = false, blink = false, rev = false;
  };

  const std::string& Param(const std::string& cap, int p1, int p2 = 0);
  void MoveTo(int row, int col, const Cell* row_cells, std::string& out);
  bool HasColour() const { return caps_.colors >= 8 && !caps_.setaf.empty(); }
  bool Reversed(TextAttr attr) const;
  void SetAttr(TextAttr attr, std::string& out);
  void PlaceCursor(const CursorState& cursor, std::string& out);
  void Reset(std::string& out);
  int ScrollSaving(const ScrollHint& hint) const;
  int BlankRun(const Cell* row_cells, int c, int end) const;
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(pic_cols_) +
           static_cast<std::size_t>(col);
  }

  // A front cell: character << 8 | attribute, or kUnknown.
  static constexpr std::uint32_t kUnknown = 0x10000;
  TermCaps caps_;
  std::vector<std::string> glyphs_;  // UTF-8 of each CP437 byte
  int term_cols_ = bios::kTextCols, term_rows_ = bios::kTextRows;
  int pic_cols_ = 0, pic_rows_ = 0;
  std::vector<std::uint32_t> front_;
  bool need_clear_ = true;
  // The terminal's cursor: where it stands (-1: not known), how it shows.
  int cur_row_ = -1, cur_col_ = -1;
  int visible_ = -1;  // -1 not known, 0 hidden, 1 shown
  int style_ = -1;    // the DECSCUSR style last sent, -1 not known
  Sgr sgr_;
  int attr_ = -1;  // the attribute sgr_ shows, -1 not known
  std::unordered_map<std::uint64_t, std::string> params_;
};

}  // namespace pickfile
