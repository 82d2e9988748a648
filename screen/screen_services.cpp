// The start-up of the screen services as a whole. It stands above the screen,
// the speaker and the keyboard, so that none of them needs to start another.
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/speaker.h>
#include <pickfile/screen/video.h>

namespace pickfile {

void InitScreenServices() {
  InitVideo();
  ResetSpeaker();
  InitKeyboard();
}

}  // namespace pickfile
