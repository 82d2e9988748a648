// Keys, the break key, the speaker and timing.
#pragma once

#include <cstdint>

#include <pickfile/platform/shared_types.h>
#include <pickfile/platform/terminal.h>

namespace pickfile {

// While true, a break key press marks a break as pending.
extern bool BreakArmed;
extern bool BreakPending;
extern std::uint8_t PendingScan;

KeyCode WaitKey();
// The picker's own wait: the next key, mouse report or paste, in the order
// they came. A key comes as WaitKey gives it (the break key as 0000h, with
// its break noted); WaitKey and ReadChar never see mouse reports or pastes.
InputEvent WaitEvent();
std::uint8_t ReadChar();
void PauseMs(std::uint16_t ms);
void SpeakerOn(std::uint16_t hz);
void SpeakerOff();

// Internal steps, exposed for tests.
void HonourBreak();
void OnBreakKey();
void OnProgramExit();
// The speaker's state: on or off, and the divisor last loaded.
bool SpeakerSounding();
std::uint16_t SpeakerDivisor();
// Keyboard start-up, run by InitScreenServices: hooks the exit chain.
void InitKeyboard();

}  // namespace pickfile
