// A one-line field editor with a replaceable key map: PC cursor keys,
// control-letter commands (with the Ctrl+Q prefix), literal next, insert and
// overwrite modes.
#pragma once

#include <cstdint>
#include <string_view>

#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/shared_types.h>

namespace pickfile {

enum EditCommand : std::uint8_t {
  EcNone = 0,
  EcInsertChar = 1,
  EcLiteralNext = 2,
  EcAccept = 3,
  EcAbort = 4,
  EcRestore = 5,
  EcHome = 6,
  EcEnd = 7,
  EcLeft = 8,
  EcRight = 9,
  EcWordLeft = 10,
  EcWordRight = 11,
  EcBackspace = 12,
  EcDeleteChar = 13,
  EcDeleteToEnd = 14,
  EcDeleteToStart = 15,
  EcClear = 16,
  EcDeleteWord = 17,
  EcToggleInsert = 18,
};

using EditKeyMap = EditCommand (*)(KeyCode key);

EditCommand DefaultEditKeys(KeyCode key);

// The line editor's options in the context in force.
struct EditorState : ContextPart {
  static constexpr ContextSlot kSlot = ContextSlot::Editor;
  // The key map EditField asks for every key; DefaultEditKeys at start-up.
  EditKeyMap EditKeyHook = DefaultEditKeys;
  bool EditUpperCase = false;   // false: typed letters upper-cased when set
  bool EditCursorAtEnd = true;  // true: the cursor starts after the text
  bool EditTrimResult = true;   // true: blanks trimmed from the result
  bool EditInsertMode = true;   // true: editing starts in insert mode
};
EditorState& Editor();

// The line editor's start-up: installs DefaultEditKeys.
void InitLineEditor();

Text TrimBlanks(std::string_view s);

// Shows prompt at (row, col) and edits text in the width-column field right
// after it until Enter or Esc. cancelled is true only after an abort. A left
// click on the field puts the cursor there; a paste is typed as one edit.
void EditField(std::string_view prompt,
               std::uint8_t row,
               std::uint8_t col,
               std::uint8_t width,
               TextAttr prompt_attr,
               TextAttr field_attr,
               TextAttr control_attr,
               bool& cancelled,
               Text& text);
template <std::size_t N>
void EditField(std::string_view prompt,
               std::uint8_t row,
               std::uint8_t col,
               std::uint8_t width,
               TextAttr prompt_attr,
               TextAttr field_attr,
               TextAttr control_attr,
               bool& cancelled,
               CountedString<N>& text) {
  Text t(text);
  EditField(prompt, row, col, width, prompt_attr, field_attr, control_attr, cancelled, t);
  text = t;
}

}  // namespace pickfile
