// The speaker's tone and bell, kept apart from the keyboard and the screen
// that both sound it.
#include <pickfile/screen/speaker.h>

#include <pickfile/platform/terminal.h>

namespace pickfile {

namespace {

constexpr std::uint32_t kTimerClockHz = 1193180;
constexpr std::uint16_t kLowestTone = 19;  // below this the divisor passes 16 bits
constexpr unsigned kBellHz = 896;

bool g_speaker_on = false;
std::uint16_t g_divisor = 0;

}  // namespace

void SpeakerOn(std::uint16_t hz) {
  if (hz < kLowestTone)
    return;
  g_divisor = static_cast<std::uint16_t>(kTimerClockHz / hz);
  // Off: the tone starts. Already on: only the pitch changes.
  g_speaker_on = true;
  if (Terminal* term = ActiveTerminal())
    term->ToneOn(hz);
}

void SpeakerOff() {
  g_speaker_on = false;
  if (Terminal* term = ActiveTerminal())
    term->ToneOff();
}

bool SpeakerSounding() {
  return g_speaker_on;
}
std::uint16_t SpeakerDivisor() {
  return g_divisor;
}

void ResetSpeaker() {
  g_speaker_on = false;
  g_divisor = 0;
}

void TeletypeBell() {
  if (SpeakerSounding())
    return;
  if (Terminal* t = ActiveTerminal()) {
    t->ToneOn(kBellHz);
    t->ToneOff();
  }
}

}  // namespace pickfile
