// A fixture that runs the screen and keyboard services headless: an in-memory
// terminal with scripted keys, a manual clock, a fresh cell buffer, a fresh
// heap account and exit chain, and the line editor's start-up.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <pickfile/platform/input_end.h>
#include <pickfile/platform/shared_types.h>
#include <pickfile/testing/headless_terminal.h>
#include <pickfile/testing/manual_clock.h>

namespace pickfile {

// How input ended what `run` did (the InputEnded it threw), or nothing when
// it returned.
std::optional<InputEnded> InputEndOf(const std::function<void()>& run);

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The 80 characters of a row of the cell buffer, as CP437 bytes.
  std::string Row(int row) const;
  // Characters from (row, col) on, count cells.
  std::string Chars(int row, int col, int count) const;
  std::uint8_t CharAt(int row, int col) const;
  TextAttr AttrAt(int row, int col) const;
  // The whole screen: 25 lines of glyphs (UTF-8), then 25 lines of attributes
  // as two hex digits per cell.
  std::string Dump() const;

  HeadlessTerminal term;
  ManualClock clock;
};

}  // namespace pickfile
