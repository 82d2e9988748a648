// The PC speaker: a tone at a pitch, the timer divisor it loads, and the
// teletype bell, sounded through the terminal. It stands on the terminal seam
// alone, so the screen and the keyboard may both use it.
#pragma once

#include <cstdint>

namespace pickfile {

void SpeakerOn(std::uint16_t hz);
void SpeakerOff();

// Internal steps, exposed for tests and the other screen units.
// The speaker's state: on or off, and the divisor last loaded.
bool SpeakerSounding();
std::uint16_t SpeakerDivisor();
// Forgets the state at start-up; a tone the terminal may still sound is left.
void ResetSpeaker();
// The bell of the console echo (character 07h); a tone already sounding
// keeps going.
void TeletypeBell();

}  // namespace pickfile
