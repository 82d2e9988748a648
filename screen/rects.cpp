#include <pickfile/screen/rects.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <pickfile/platform/heap.h>
#include <pickfile/screen/video.h>

namespace pickfile {

namespace {

constexpr std::uint8_t kTopLeft = 0xD5;
constexpr std::uint8_t kBottomLeft = 0xD4;
constexpr std::uint8_t kTopRight = 0xB8;
constexpr std::uint8_t kBottomRight = 0xBE;
constexpr std::uint8_t kHorizontal = 0xCD;
constexpr std::uint8_t kVertical = 0xB3;

struct RectSize {
  int width, height;
  // Counted in full width: 255 x 255 cells would pass 16 bits and give a
  // block smaller than the rows copied into it.
  std::size_t Bytes() const {
    return width > 0 && height > 0 ? static_cast<std::size_t>(width) * height * sizeof(Cell) : 0;
  }
};

RectSize SizeOf(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom) {
  return {right - left + 1, bottom - top + 1};
}

// How many of `want` cells from cell index `at` lie inside the cell buffer.
std::size_t CellsOnScreen(std::size_t at, int want) {
  if (at >= CellCount() || want <= 0)
    return 0;
  return std::min<std::size_t>(static_cast<std::size_t>(want), CellCount() - at);
}

// Walks the rectangle's rows as the screen holds them: row after row at
// ScreenCols cells apart, with the offset kept in 16 bits as the cell
// buffer's addressing does. Calls copy(screen index, block index, cells).
template <typename Copy>
void ForEachRow(std::uint8_t left, std::uint8_t top, std::uint8_t bottom, int width, Copy copy) {
  const int cols = Video().ScreenCols;
  auto offset = static_cast<std::uint16_t>(((top - 1) * cols + (left - 1)) * 2);
  std::size_t block_at = 0;
  for (int row = top; row <= bottom; ++row) {
    copy(static_cast<std::size_t>(offset / 2), block_at, width);
    offset = static_cast<std::uint16_t>(offset + cols * 2);
    block_at += static_cast<std::size_t>(width);
  }
}

bool InCellBuffer(const Cell* p) {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  auto begin = reinterpret_cast<std::uintptr_t>(CellBuffer());
  return at >= begin && at < begin + CellCount() * sizeof(Cell);
}

// Cells left in the buffer from p on (p inside it).
std::size_t RoomFrom(const Cell* p) {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  auto end = reinterpret_cast<std::uintptr_t>(CellBuffer() + CellCount());
  return (end - at) / sizeof(Cell);
}

}  // namespace

void MoveCells(const Cell* source, Cell* destination, std::uint16_t count) {
  std::size_t n = count;
  // Neither end may run past the cell buffer.
  if (InCellBuffer(source))
    n = std::min(n, RoomFrom(source));
  if (InCellBuffer(destination))
    n = std::min(n, RoomFrom(destination));
  if (n == 0)
    return;
  // memmove copies backwards when needed, so overlapping moves within the
  // screen come out right; no retrace wait applies on this adapter.
  std::memmove(destination, source, n * sizeof(Cell));
}

bool StoreRect(std::uint8_t left,
               std::uint8_t top,
               std::uint8_t right,
               std::uint8_t bottom,
               bool allocate,
               CellBlock*& buffer) {
  RectSize size = SizeOf(left, top, right, bottom);
  if (allocate) {
    std::size_t bytes = size.Bytes();
    if (bytes > HeapLargestFree())
      return false;
    void* block = HeapAlloc(bytes);
    if (!block)
      return false;
    buffer = static_cast<CellBlock*>(block);
  }
  if (size.Bytes() == 0 || !buffer)
    return true;
  CellBlock* block = buffer;
  const Cell* screen = CellBuffer();
  ForEachRow(left, top, bottom, size.width, [&](std::size_t at, std::size_t block_at, int w) {
    std::size_t n = CellsOnScreen(at, w);
    if (n)
      MoveCells(screen + at, block + block_at, static_cast<std::uint16_t>(n));
    // Cells off the screen are saved as blanks rather than left undefined.
    std::fill(block + block_at + n, block + block_at + w, Cell{});
  });
  return true;
}

void RecallRect(std::uint8_t left,
                std::uint8_t top,
                std::uint8_t right,
                std::uint8_t bottom,
                bool release,
                CellBlock*& buffer) {
  RectSize size = SizeOf(left, top, right, bottom);
  if (buffer && size.Bytes() != 0) {
    const CellBlock* block = buffer;
    Cell* screen = CellBuffer();
    ForEachRow(left, top, bottom, size.width, [&](std::size_t at, std::size_t block_at, int w) {
      std::size_t n = CellsOnScreen(at, w);
      if (n)
        MoveCells(block + block_at, screen + at, static_cast<std::uint16_t>(n));
    });
  }
  if (release) {
    HeapRelease(buffer, size.Bytes());
    buffer = nullptr;
  }
}

void DropRect(std::uint8_t left,
              std::uint8_t top,
              std::uint8_t right,
              std::uint8_t bottom,
              CellBlock*& buffer) {
  RectSize size = SizeOf(left, top, right, bottom);
  if (buffer && size.Bytes() != 0)
    HeapRelease(buffer, size.Bytes());
  buffer = nullptr;
}

void BoxRect(std::uint8_t left,
             std::uint8_t top,
             std::uint8_t right,
             std::uint8_t bottom,
             TextAttr frame_attr,
             TextAttr title_attr,
             std::string_view title) {
  int width = right - left + 1;
  auto inner = static_cast<std::size_t>(std::max(width - 2, 0));

  std::string line;
  line += static_cast<char>(kTopLeft);
  line.append(inner, static_cast<char>(kHorizontal));
  line += static_cast<char>(kTopRight);
  PutText(line, top, left, frame_attr);

  const char side[1] = {static_cast<char>(kVertical)};
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PutText(std::string_view(side, 1), static_cast<std::uint8_t>(row), left, frame_attr);
    PutText(std::string_view(side, 1), static_cast<std::uint8_t>(row), right, frame_attr);
  }

  line.front() = static_cast<char>(kBottomLeft);
  line.back() = static_cast<char>(kBottomRight);
  PutText(line, bottom, left, frame_attr);

  if (title.empty())
    return;
  title = title.substr(0, inner);
  if (title.empty())
    return;
  int col = left + (width - static_cast<int>(title.size())) / 2;
  PutText(title, top, static_cast<std::uint8_t>(col), title_attr);
}

void ShiftRectUp(std::uint8_t left,
                 std::uint8_t top,
                 std::uint8_t right,
                 std::uint8_t bottom,
                 std::uint8_t lines) {
  ScrollCells(ScrollDirection::Up, lines, left, top, right, bottom, Video().FillAttr);
}

void ShiftRectDown(std::uint8_t left,
                   std::uint8_t top,
                   std::uint8_t right,
                   std::uint8_t bottom,
                   std::uint8_t lines) {
  ScrollCells(ScrollDirection::Down, lines, left, top, right, bottom, Video().FillAttr);
}

}  // namespace pickfile
