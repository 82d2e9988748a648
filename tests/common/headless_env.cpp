/*
 * Installs an in-memory terminal and a manual clock in a fresh context, starts the screen services
 * and line editor there, and lets tests read the cell buffer back. Rows and columns count from 1
 * and cells lie row after row, so (2, 1) on an 80-column screen is cell 80.
 */
#include "headless_env.h"

#include <cstdio>

#include <pickfile/platform/cp437.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>

namespace pickfile {

std::optional<InputEnded> InputEndOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const InputEnded& e) {
    return e;
  }
  return std::nullopt;
}

void HeadlessTest::EnterFreshContext() {
  // The one in force goes first, then the context itself.
  in_context_.reset();
  // The new context is built before the assignment destroys the old one, whose scope has already
  // ended above.
  context_ = std::make_unique<PickContext>();
  in_context_.emplace(*context_);
  // The same two fixture members serve every context of a case, so what they hold carries over.
  SetActiveTerminal(&term);
  SetActiveClock(&clock);
}

void HeadlessTest::SetUp() {
  EnterFreshContext();
  InitScreenServices();
  InitLineEditor();
}

// The context stays in force until the fixture goes, so what a case's
// fixture holds (a list, a search) is given back in it.
void HeadlessTest::TearDown() {}

std::string HeadlessTest::Chars(int row, int col, int count) const {
  std::string s;
  const Cell* cells = CellBuffer();
  const int cols = Video().ScreenCols;
  for (int i = 0; i < count; ++i) {
    // A count that passes the row's end runs on into the next row: with 80 columns, four
    // characters from (1, 79) are cells 78 to 81.
    std::size_t at = static_cast<std::size_t>((row - 1) * cols + (col - 1) + i);
    if (at >= CellCount())
      break;
    s += static_cast<char>(cells[at].ch);
  }
  return s;
}

std::string HeadlessTest::Row(int row) const {
  return Chars(row, 1, Video().ScreenCols);
}

std::uint8_t HeadlessTest::CharAt(int row, int col) const {
  return CellBuffer()[(row - 1) * Video().ScreenCols + (col - 1)].ch;
}

TextAttr HeadlessTest::AttrAt(int row, int col) const {
  return CellBuffer()[(row - 1) * Video().ScreenCols + (col - 1)].attr;
}

std::string HeadlessTest::Dump() const {
  std::string out;
  const VideoState& v = Video();
  for (int r = 1; r <= v.ScreenRows; ++r) {
    for (int c = 1; c <= v.ScreenCols; ++c)
      AppendUtf8(out, Cp437ToUnicode(CharAt(r, c)));
    out += '\n';
  }
  for (int r = 1; r <= v.ScreenRows; ++r) {
    for (int c = 1; c <= v.ScreenCols; ++c) {
      char hex[3];
      // Two digits and the ending zero fill the buffer exactly.
      std::snprintf(hex, sizeof hex, "%02X", AttrAt(r, c));
      out += hex;
    }
    out += '\n';
  }
  return out;
}

}  // namespace pickfile
