// The speaker's tone and bell, kept apart from the keyboard and the screen
// that both sound it.
#include <pickfile/screen/speaker.h>

#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/terminal.h>

namespace pickfile {

namespace {

constexpr std::uint32_t kTimerClockHz = 1193180;
constexpr std::uint16_t kLowestTone = 19;  // below this the divisor passes 16 bits
constexpr unsigned kBellHz = 896;

// On or off, and the divisor last loaded into the timer.
struct SpeakerState : ContextPart {
  static constexpr ContextSlot kSlot = ContextSlot::Speaker;
  bool on = false;
  std::uint16_t divisor = 0;
};

SpeakerState& Speaker() {
  return CurrentContext().Part<SpeakerState>();
}

}  // namespace

void SpeakerOn(std::uint16_t hz) {
  if (hz < kLowestTone)
    return;
  SpeakerState& speaker = Speaker();
  speaker.divisor = static_cast<std::uint16_t>(kTimerClockHz / hz);
  // Off: the tone starts. Already on: only the pitch changes.
  speaker.on = true;
  if (Terminal* term = ActiveTerminal())
    term->ToneOn(hz);
}

void SpeakerOff() {
  Speaker().on = false;
  if (Terminal* term = ActiveTerminal())
    term->ToneOff();
}

bool SpeakerSounding() {
  return Speaker().on;
}
std::uint16_t SpeakerDivisor() {
  return Speaker().divisor;
}

void ResetSpeaker() {
  SpeakerState& speaker = Speaker();
  speaker.on = false;
  speaker.divisor = 0;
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
