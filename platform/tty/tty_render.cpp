#include <pickfile/platform/tty/tty_render.h>

#include <algorithm>
#include <string_view>

#include <pickfile/platform/cp437.h>

namespace pickfile {

namespace {

constexpr std::uint32_t Pack(const Cell& c) {
  return static_cast<std::uint32_t>(c.ch) << 8 | c.attr;
}

// DECSCUSR styles: 1 blinking block, 2 steady block, 3 blinking underline.
int CursorStyle(std::uint16_t shape) {
  switch (shape) {
    case 0x0507:
      return 1;
    case 0x0007:
      return 2;
    default:
      return 3;  // 0607h and every other visible shape
  }
}

bool CursorHidden(std::uint16_t shape) {
  return (shape >> 8) & 0x20;
}

// "ESC [ n m": a plain SGR sequence, which can share one introducer.
bool PlainSgr(std::string_view s) {
  if (s.size() < 3 || s[0] != '\033' || s[1] != '[' || s.back() != 'm')
    return false;
  return s.find_first_not_of("0123456789;", 2) == s.size() - 1;
}

// Appends an SGR piece, joining it to a plain one just before it:
// ESC[93m + ESC[44m = ESC[93;44m.
void AppendSgr(std::string& out, std::size_t& last_sgr, const std::string& piece) {
  if (piece.empty())
    return;
  if (last_sgr != std::string::npos && last_sgr + 1 < out.size() && PlainSgr(piece) &&
      PlainSgr(std::string_view(out).substr(last_sgr))) {
    out.pop_back();
    out += ';';
    out.append(piece, 2);
    return;
  }
  last_sgr = out.size();
  out += piece;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i)
    r += s;
  return r;
}

}  // namespace

TtyRenderer::TtyRenderer(TermCaps caps) : caps_(std::move(caps)), glyphs_(256) {
  for (int b = 0; b < 256; ++b)
    AppendUtf8(glyphs_[b], Cp437ToUnicode(static_cast<std::uint8_t>(b)));
}

void TtyRenderer::Resize(int cols, int rows) {
  term_cols_ = std::max(cols, 1);
  term_rows_ = std::max(rows, 1);
  Invalidate();
}

void TtyRenderer::Invalidate() {
  std::fill(front_.begin(), front_.end(), kUnknown);
  need_clear_ = true;
  cur_row_ = cur_col_ = -1;
  visible_ = style_ = -1;
  sgr_ = Sgr{};
  attr_ = -1;
}

void TtyRenderer::Reset(std::string& out) {
  out += caps_.sgr0;
  sgr_ = Sgr{};
  sgr_.known = true;
  attr_ = -1;
}

// Without colours the picture keeps two levels of background: black and blue,
// the darkest colours (a VGA's grey-scale summing makes blue darker than any
// other), stand for the terminal's own; every lighter one (green, cyan, red,
// magenta, brown, light grey) is reverse video. So a highlight or a field
// that only its background sets apart stays apart.
bool TtyRenderer::Reversed(TextAttr attr) const {
  return !HasColour() && !caps_.rev.empty() && ((attr >> 4) & 0x07) > 1;
}

void TtyRenderer::SetAttr(TextAttr attr, std::string& out) {
  int fg = kPcToAnsi[attr & 0x0F];
  int bg = kPcToAnsi[(attr >> 4) & 0x07];
  bool blink = attr & 0x80;
  bool bold = false;
  if (caps_.colors < 16) {
    // Eight colours or none: a bright foreground is the bold one.
    bold = fg >= 8;
    fg &= 7;
  }
  const bool has_colour = HasColour();
  const bool rev = Reversed(attr);
  if (!sgr_.known || (sgr_.bold && !bold) || (sgr_.blink && !blink) || (sgr_.rev && !rev))
    Reset(out);
  std::size_t last = std::string::npos;
  if (bold && !sgr_.bold)
    AppendSgr(out, last, caps_.bold), sgr_.bold = true;
  if (blink && !sgr_.blink)
    AppendSgr(out, last, caps_.blink), sgr_.blink = true;
  if (rev && !sgr_.rev)
    AppendSgr(out, last, caps_.rev), sgr_.rev = true;
  if (has_colour && fg != sgr_.fg)
    AppendSgr(out, last, Param(caps_.setaf, fg)), sgr_.fg = fg;
  if (has_colour && bg != sgr_.bg)
    AppendSgr(out, last, Param(caps_.setab, bg)), sgr_.bg = bg;
  attr_ = attr;
}

const std::string& TtyRenderer::Param(const std::string& cap, int p1, int p2) {
  // Filled parameter strings are kept: the same few moves and colours come
  // back on every frame.
  auto which = static_cast<std::uint64_t>(reinterpret_cast<const char*>(&cap) -
                                          reinterpret_cast<const char*>(&caps_));
  std::uint64_t key = which << 32 | static_cast<std::uint64_t>(p1 & 0xFFFF) << 16 |
                      static_cast<std::uint64_t>(p2 & 0xFFFF);
  auto [it, added] = params_.try_emplace(key);
  if (added)
    it->second = TermParam(cap, p1, p2);
  return it->second;
}

void TtyRenderer::MoveTo(int row, int col, const Cell* row_cells, std::string& out) {
  if (row == cur_row_ && col == cur_col_)
    return;
  std::string_view best = Param(caps_.cup, row, col);
  auto consider = [&best](std::string_view candidate) {
    if (!candidate.empty() && candidate.size() < best.size())
      best = candidate;
  };
  std::string again, back;
  if (row == cur_row_ && cur_col_ >= 0) {
    int d = col - cur_col_;
    if (d > 0) {
      consider(d == 1 ? caps_.cuf1 : Param(caps_.cuf, d));
      // Writing the cells in between again may be shorter still, when they
      // show what they should in the attribute already set.
      if (row_cells && d <= 4 && attr_ >= 0) {
        bool same = true;
        for (int c = cur_col_; c < col && same; ++c) {
          const Cell& cell = row_cells[c];
          same = front_[Index(row, c)] == Pack(cell) && cell.attr == attr_;
          again += glyphs_[cell.ch];
        }
        if (same)
          consider(again);
      }
    } else if (d >= -4 && !caps_.cub1.empty()) {
      back = Repeat(caps_.cub1, -d);
      consider(back);
    }
    if (col == 0)
      consider(caps_.cr);
    consider(Param(caps_.hpa, col));
  } else if (col == cur_col_ && cur_row_ >= 0) {
    if (row == cur_row_ + 1)
      consider(caps_.cud1);
    if (row == cur_row_ - 1)
      consider(caps_.cuu1);
    consider(Param(caps_.vpa, row));
  }
  out += best;
  cur_row_ = row;
  cur_col_ = col;
}

// How many blanks from column c, all in one attribute, are cheaper to erase
// than to write (0: write them). Needs a terminal that erases in the current
// background colour.
int TtyRenderer::BlankRun(const Cell* row_cells, int c, int end) const {
  // Not every terminal keeps reverse video in erased cells: those are written.
  if (!caps_.bce || caps_.ech.empty() || Reversed(row_cells[c].attr))
    return 0;
  auto blank = [&](const Cell& x) {
    return (x.ch == ' ' || x.ch == 0) && x.attr == row_cells[c].attr;
  };
  int run = 0;
  while (c + run < end && blank(row_cells[c + run]))
    ++run;
  return run >= 10 ? run : 0;
}

void TtyRenderer::Render(const Cell* cells,
                         int cols,
                         int rows,
                         const CursorState& cursor,
                         std::string& out) {
  if (cols != pic_cols_ || rows != pic_rows_) {
    pic_cols_ = cols;
    pic_rows_ = rows;
    front_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), kUnknown);
    need_clear_ = true;
  }
  if (need_clear_) {
    // The area outside the picture stays blank in the terminal's own colours.
    Reset(out);
    out += caps_.clear;
    std::fill(front_.begin(), front_.end(), kUnknown);
    cur_row_ = cur_col_ = 0;
    need_clear_ = false;
  }
  const int vis_rows = std::min(rows, term_rows_);
  const int vis_cols = std::min(cols, term_cols_);
  // A terminal that wraps and scrolls at its last cell cannot show that cell.
  const bool skip_corner = caps_.am && !caps_.xenl && caps_.rmam.empty();
  for (int r = 0; r < vis_rows; ++r) {
    const Cell* row_cells = cells + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
    for (int c = 0; c < vis_cols; ++c) {
      const Cell& cell = row_cells[c];
      std::uint32_t& shown = front_[Index(r, c)];
      if (shown == Pack(cell))
        continue;
      if (skip_corner && r == term_rows_ - 1 && c == term_cols_ - 1)
        continue;
      MoveTo(r, c, row_cells, out);
      SetAttr(cell.attr, out);
      if (int run = BlankRun(row_cells, c, vis_cols); run > 0) {
        // A run of blanks: erased in the background colour, the cursor stays.
        out += Param(caps_.ech, run);
        for (int k = 0; k < run; ++k)
          front_[Index(r, c + k)] = Pack(row_cells[c + k]);
        c += run - 1;
        continue;
      }
      out += glyphs_[cell.ch];
      shown = Pack(cell);
      // At the right margin the terminal's column is uncertain (pending wrap).
      if (++cur_col_ >= term_cols_)
        cur_row_ = cur_col_ = -1;
    }
  }
  PlaceCursor(cursor, out);
}

void TtyRenderer::PlaceCursor(const CursorState& cursor, std::string& out) {
  int row = cursor.row - 1, col = cursor.col - 1;
  bool inside = row >= 0 && col >= 0 && row < std::min(pic_rows_, term_rows_) &&
                col < std::min(pic_cols_, term_cols_);
  if (CursorHidden(cursor.shape) || !inside) {
    if (visible_ != 0)
      out += caps_.civis, visible_ = 0;
    return;
  }
  MoveTo(row, col, nullptr, out);
  if (visible_ != 1) {
    // cnorm may reset the blink of the cursor too, so the style is sent again.
    out += caps_.cnorm;
    visible_ = 1;
    style_ = -1;
  }
  int style = CursorStyle(cursor.shape);
  if (!caps_.ss.empty() && style != style_)
    out += TermParam(caps_.ss, style), style_ = style;
}

// Bytes a Render would send without the scroll minus those it sends with it,
// roughly: a glyph's length for each cell and a cursor move for each run.
int TtyRenderer::ScrollSaving(const ScrollHint& h) const {
  constexpr int kMoveCost = 7;
  const int top = h.top - 1, bottom = h.bottom - 1, n = h.lines;
  const int left = h.left - 1, right = h.right - 1;
  auto glyph_cost = [&](std::uint32_t v) {
    return v == kUnknown ? 1 : static_cast<int>(glyphs_[(v >> 8) & 0xFF].size());
  };
  int saving = 0;
  for (int r = top; r <= bottom; ++r) {
    // After the scroll, row r shows what row `from` showed; without it, it
    // keeps its own; the cell buffer there holds `from`'s old cells inside the
    // rectangle and row r's own beside it.
    int from = h.up ? r + n : r - n;
    bool vacated = from < top || from > bottom;
    bool in_run_saved = false, in_run_spoiled = false;
    for (int c = 0; c < pic_cols_; ++c) {
      bool in_rect = c >= left && c <= right;
      std::uint32_t own = front_[Index(r, c)];
      std::uint32_t moved = vacated ? kUnknown : front_[Index(from, c)];
      bool sent_without = in_rect && !vacated && own != moved;
      bool sent_with = !in_rect && own != moved;
      if (sent_without)
        saving += glyph_cost(moved) + (in_run_saved ? 0 : kMoveCost);
      if (sent_with)
        saving -= glyph_cost(own) + (in_run_spoiled ? 0 : kMoveCost);
      in_run_saved = sent_without;
      in_run_spoiled = sent_with;
    }
  }
  return saving;
}

bool TtyRenderer::Scroll(const ScrollHint& h, std::string& out) {
  const int height = h.bottom - h.top + 1;
  const bool fits = h.left >= 1 && h.top >= 1 && h.left <= h.right && h.top <= h.bottom &&
                    h.right <= pic_cols_ && h.bottom <= pic_rows_ && h.lines > 0 &&
                    h.lines < height;
  const bool shown_whole = pic_cols_ <= term_cols_ && pic_rows_ <= term_rows_;
  const std::string& step = h.up ? caps_.ind : caps_.ri;
  const std::string& steps = h.up ? caps_.indn : caps_.rin;
  if (!fits || !shown_whole || need_clear_ || caps_.csr.empty() || (step.empty() && steps.empty()))
    return false;

  // The terminal scrolls whole rows; cells beside the rectangle move too and
  // must be drawn again. Worth it only when the rectangle saves more bytes
  // than that repair and the scroll itself cost.
  const int top = h.top - 1, bottom = h.bottom - 1, n = h.lines;
  if (ScrollSaving(h) <= 40)
    return false;

  // Rows come in blank in the current background. Beside a narrower picture
  // that must be the terminal's own; inside it they are unknown and drawn by
  // the next Render.
  if (term_cols_ > pic_cols_)
    Reset(out);
  out += TermParam(caps_.csr, top, bottom);
  if (h.up) {
    out += TermParam(caps_.cup, bottom, 0);
    out += (n == 1 || steps.empty()) ? Repeat(step, n) : TermParam(steps, n);
    for (int r = top; r <= bottom; ++r)
      for (int c = 0; c < pic_cols_; ++c)
        front_[Index(r, c)] = r + n <= bottom ? front_[Index(r + n, c)] : kUnknown;
  } else {
    out += TermParam(caps_.cup, top, 0);
    out += (n == 1 || steps.empty()) ? Repeat(step, n) : TermParam(steps, n);
    for (int r = bottom; r >= top; --r)
      for (int c = 0; c < pic_cols_; ++c)
        front_[Index(r, c)] = r - n >= top ? front_[Index(r - n, c)] : kUnknown;
  }
  out += TermParam(caps_.csr, 0, term_rows_ - 1);
  // Setting the region homes the cursor on most terminals: position unknown.
  cur_row_ = cur_col_ = -1;
  return true;
}

namespace {

// The lines of a text, its words wrapped at `width` columns (a word longer
// than a line is cut). The text is ASCII: a byte is a column.
std::vector<std::string_view> WrapWords(std::string_view text, std::size_t width) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > width) {
      cut = text.rfind(' ', width);
      if (cut == std::string_view::npos || cut == 0)
        cut = width;
    }
    lines.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ')
      text.remove_prefix(1);
  }
  return lines;
}

}  // namespace

void TtyRenderer::Notice(std::string_view text, std::string& out) {
  Reset(out);
  out += caps_.clear;
  out += caps_.civis;
  // Where writing the last column wraps, it is left free.
  const bool wraps = caps_.am && caps_.rmam.empty();
  const int width = std::max(1, term_cols_ - (wraps ? 1 : 0));
  int row = 0;
  for (std::string_view line : WrapWords(text, static_cast<std::size_t>(width))) {
    if (row == term_rows_)
      break;
    out += Param(caps_.cup, row++, 0);
    out += line;
  }
  Invalidate();
}

}  // namespace pickfile
