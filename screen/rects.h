// Rectangles of the screen: saving and restoring their cells, frames, and
// scrolling their contents.
#pragma once

#include <cstdint>
#include <string_view>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

// A saved rectangle: W x H cells, row by row, with no header (its size follows
// from the rectangle).
using CellBlock = Cell;

bool StoreRect(std::uint8_t left,
               std::uint8_t top,
               std::uint8_t right,
               std::uint8_t bottom,
               bool allocate,
               CellBlock*& buffer);
void RecallRect(std::uint8_t left,
                std::uint8_t top,
                std::uint8_t right,
                std::uint8_t bottom,
                bool release,
                CellBlock*& buffer);
// Lets a stored rectangle's block go without putting its cells back (a run
// that unwinds past the screen it saved).
void DropRect(std::uint8_t left,
              std::uint8_t top,
              std::uint8_t right,
              std::uint8_t bottom,
              CellBlock*& buffer);
void BoxRect(std::uint8_t left,
             std::uint8_t top,
             std::uint8_t right,
             std::uint8_t bottom,
             TextAttr frame_attr,
             TextAttr title_attr,
             std::string_view title);
void ShiftRectUp(std::uint8_t left,
                 std::uint8_t top,
                 std::uint8_t right,
                 std::uint8_t bottom,
                 std::uint8_t lines);
void ShiftRectDown(std::uint8_t left,
                   std::uint8_t top,
                   std::uint8_t right,
                   std::uint8_t bottom,
                   std::uint8_t lines);
void MoveCells(const Cell* source, Cell* destination, std::uint16_t count);

}  // namespace pickfile
