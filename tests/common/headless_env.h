// A fixture that runs the screen and keyboard services headless, each case
// in a context of its own (so every service starts as a program's start-up
// finds it): an in-memory terminal with scripted keys, a manual clock, and
// the screen's and the line editor's start-up.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <pickfile/platform/input_end.h>
#include <pickfile/platform/pick_context.h>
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
  // Leaves the case's context for a fresh one, with the terminal and the
  // clock and nothing started.
  void EnterFreshContext();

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

 private:
  std::unique_ptr<PickContext> context_;
  std::optional<ContextScope> in_context_;
};

}  // namespace pickfile
