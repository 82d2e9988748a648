// The terminal's own cursor style, asked for at the start so that every way
// out puts back what the user had (a shell's vi mode sets a bar, say) rather
// than terminfo's Se. The question is DECRQSS for DECSCUSR, as xterm's
// ctlseqs lays it out: "DCS $ q SP q ST", answered "DCS 1 $ r Ps SP q ST"
// (older xterms send 0 for 1) or, where it is not known, "DCS 0 $ r ST".
#pragma once

#include <string>
#include <string_view>

namespace pickfile {

inline constexpr std::string_view kCursorStyleQuery = "\033P$q q\033\\";

class CursorStyleReply {
 public:
  // Takes every whole reply out of bytes read from the terminal, and holds
  // back a tail that starts one, to be completed by the next read's bytes.
  void Take(std::string& bytes);
  // Once replies are no longer looked for: what was held goes back in front
  // of bytes, to be decoded as the terminal sent it.
  void Release(std::string& bytes);
  // The style the terminal answered (DECSCUSR's 0 to 6), or -1.
  int Style() const { return style_; }

 private:
  std::string held_;
  int style_ = -1;
};

// What puts a style back.
std::string CursorStyleSequence(int style);

}  // namespace pickfile
