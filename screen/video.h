// The text screen: video state, direct writes of text and attributes into the
// cell buffer, the cursor, clearing, scrolling and the console echo.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/shared_types.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/platform/video_bios.h>

namespace pickfile {

enum AdapterKindValue : std::uint8_t {
  AdapterMda = 0,
  AdapterCga = 1,
  AdapterMcga = 2,
  AdapterEga = 3,
  AdapterVga = 4,
};

using CursorPlace = std::uint16_t;  // row high, column low, 1-based
using CursorShape = std::uint16_t;  // start line high, end line low

struct ScreenRect {
  std::uint8_t Left, Top, Right, Bottom;
};

// The video state and the video memory of the context in force, filled by
// InitScreenServices.
struct VideoState : ContextPart {
  static constexpr ContextSlot kSlot = ContextSlot::Video;

  std::uint16_t VideoModeWord = 0;
  std::uint16_t ScreenCols = bios::kTextCols;
  std::uint16_t ScreenRows = bios::kTextRows;
  std::uint8_t DisplayPage = 0;
  bool TextModeActive = true;
  AdapterKindValue AdapterKind = AdapterVga;
  bool NoSnowBios = false;
  bool RetraceSync = false;
  bool CompressedFont = false;
  TextAttr FillAttr = 0x07;
  ScreenRect ActiveWindow = {1, 1, bios::kTextCols, bios::kTextRows};

  // The cells of page 0. Nothing but the screen services writes here; the
  // terminal backend only ever sees them through PresentScreen.
  std::array<Cell, bios::kTextCols * bios::kTextRows> cells;
};
VideoState& Video();

// Start-up, once, before any other screen or keyboard operation: the screen,
// the speaker, then the keyboard (screen_services.cpp).
void InitScreenServices();

void PutText(std::string_view text, std::uint8_t row, std::uint8_t col, TextAttr attr);
void PaintAttr(std::uint16_t count, std::uint8_t row, std::uint8_t col, TextAttr attr);
void ClearActiveWindow();

void SetCursorColRow(std::uint8_t col, std::uint8_t row);
void ReadCursor(CursorPlace& place, CursorShape& shape);
void RestoreCursor(CursorPlace place, CursorShape shape);
void CursorUnderline();
void CursorTall();
void CursorFullBlock();
void CursorOff();

// Internal operations other screen units use.
// The screen's part of the start-up: the video state, the cell buffer, the
// fill attribute and the cursor shape.
void InitVideo();
enum class ScrollDirection : std::uint8_t { Up, Down };
void ScrollCells(ScrollDirection dir,
                 std::uint8_t lines,
                 std::uint8_t left,
                 std::uint8_t top,
                 std::uint8_t right,
                 std::uint8_t bottom,
                 TextAttr attr);
void EchoChar(std::uint8_t ch);
void PlaceCursor(std::uint8_t row0, std::uint8_t col0);       // 0-based
void CursorPosition(std::uint8_t& row0, std::uint8_t& col0);  // 0-based
bool CompressedFontActive();

// The cell buffer ("video memory"): ScreenCols x ScreenRows cells.
Cell* CellBuffer();
std::size_t CellCount();
// Brings the terminal up to date with the cell buffer and the cursor.
void PresentScreen();

}  // namespace pickfile
