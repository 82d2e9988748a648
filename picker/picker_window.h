// The picker's fixed furniture: frame, rules, list and help areas, help text
// and the drive-status row, with the constants the picker's units share.
#pragma once

#include <array>
#include <cstdint>

#include <pickfile/picker/pick_state.h>
#include <pickfile/platform/shared_types.h>

namespace pickfile {

namespace PickerLayout {
constexpr std::uint8_t WinLeft = 1;
constexpr std::uint8_t WinTop = 1;
constexpr std::uint8_t WinRight = 80;
constexpr std::uint8_t WinBottom = 25;
// The mask field's width: from column 14 to the frame's side.
constexpr std::uint8_t MaskFieldWidth = 66;
constexpr char RuleLeftEnd = '\xC6';    // ╞
constexpr char RuleAcross = '\xCD';     // ═
constexpr char RuleRightEnd = '\xB5';   // ╡
constexpr char RuleTopEnd = '\xCB';     // ╦
constexpr char RuleDown = '\xBA';       // ║
constexpr char RuleBottomEnd = '\xCA';  // ╩
constexpr std::uint8_t AcceptChar = 0x0D;
constexpr std::uint8_t AbortChar = 0x1B;
constexpr bool BarOn = true;
constexpr bool BarOff = false;
constexpr std::string_view BlankListLine = "                                            ";  // 44
constexpr TextAttr FrameAttr = 0x04;
constexpr TextAttr HeadingAttr = 0x0F;
constexpr TextAttr MaskPromptAttr = 0x02;
constexpr TextAttr MaskFieldAttr = 0x21;
constexpr TextAttr HintAttr = 0x06;
constexpr TextAttr ListAttr = 0x1F;
constexpr TextAttr HelpAttr = 0x0F;
constexpr TextAttr HelpBodyAttr = 0x0E;
constexpr TextAttr HelpTailAttr = 0x02;
constexpr TextAttr BarAttr = 0x4F;
constexpr TextAttr NameAttr = 0x1E;
constexpr TextAttr ExtAttr = 0x1E;
constexpr TextAttr DirTagAttr = 0x1F;
constexpr TextAttr SizeAttr = 0x10;
constexpr TextAttr DateAttr = 0x12;
constexpr TextAttr TimeAttr = 0x16;
constexpr TextAttr StatusLabelAttr = 0x20;
constexpr TextAttr StatusValueAttr = 0x2F;
}  // namespace PickerLayout

// The help panel, 19 lines of exactly 33 characters.
extern const std::array<CountedString<33>, 19> HelpLines;

void HorizontalRule(std::uint8_t col, std::uint8_t row, std::uint8_t len, TextAttr attr);
void VerticalRule(std::uint8_t col, std::uint8_t row, std::uint8_t len, TextAttr attr);
void DrawPickerWindow(const PickerState& s);
void ShowDriveStatus(const PickerState& s);

}  // namespace pickfile
