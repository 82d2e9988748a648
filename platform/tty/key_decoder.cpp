#include <pickfile/platform/tty/key_decoder.h>

#include <optional>
#include <string_view>

#include <pickfile/platform/tty/control_sequence.h>
#include <pickfile/platform/tty/key_forms.h>
#include <pickfile/platform/tty/mouse_report.h>

namespace pickfile {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBreakByte = 0x1C;  // Ctrl+backslash
// xterm's bracketed paste starts with CSI 200 ~.
constexpr std::uint32_t kPasteStart = 200;

InputEvent KeyEvent(KeyCode k) {
  return InputEvent(k == kKeyBreak ? InputKind::Break : InputKind::Key, k);
}

std::optional<InputEvent> AsEvent(std::optional<KeyCode> k) {
  return k ? std::optional(KeyEvent(*k)) : std::nullopt;
}

// What the bytes at the front of the buffer amount to: more is needed, or
// `used` bytes make an event (or nothing, when they are dropped) and perhaps
// open a paste or a string.
struct Step {
  enum Next : std::uint8_t { Ground, Paste, String } next = Ground;
  bool more = false;
  std::size_t used = 0;
  std::optional<InputEvent> event;
};
Step More() {
  return {Step::Ground, true, 0, std::nullopt};
}
Step Done(std::size_t used, std::optional<InputEvent> event = std::nullopt) {
  return {Step::Ground, false, used, std::move(event)};
}
Step Opens(Step::Next next, std::size_t used) {
  return {next, false, used, std::nullopt};
}

std::uint8_t At(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// A complete CSI sequence: a mouse report, the start of a paste, or a key.
Step CsiEvent(std::string_view s, const SequenceScan& scan, unsigned mods) {
  const ControlSequence& seq = scan.seq;
  if (IsX10MouseReport(seq)) {
    // Not asked for; its three bytes go with it, whatever they are.
    if (s.size() < scan.used + kX10ReportBytes)
      return More();
    return Done(scan.used + kX10ReportBytes);
  }
  if (seq.marker == '<') {
    auto m = SgrMouseReport(seq);
    return Done(scan.used, m ? std::optional(InputEvent(*m)) : std::nullopt);
  }
  if (seq.final == '~' && seq.marker == 0 && seq.count == 1 && seq.Value(0) == kPasteStart &&
      seq.intermediates == 0)
    return Opens(Step::Paste, scan.used);
  return Done(scan.used, AsEvent(CsiKey(seq, mods)));
}

// A control sequence from `start` (just past ESC [ or ESC O). A control byte
// inside abandons it; the control byte is then read on its own.
Step ControlSequenceAt(std::string_view s, std::size_t start, bool ss3, unsigned mods) {
  if (!ss3 && start < s.size() && s[start] == '[') {  // Linux console F1..F5
    if (start + 1 == s.size())
      return More();
    const std::uint8_t c = At(s, start + 1);
    if (c < 0x20)
      return Done(start + 1);
    return Done(start + 2, AsEvent(LinuxFunctionKey(static_cast<char>(c), mods)));
  }
  SequenceScan scan = ScanControlSequence(s, start, !ss3);
  switch (scan.outcome) {
    case SequenceScan::More:
      return More();
    case SequenceScan::Cut:
      return Done(scan.used);
    case SequenceScan::Complete:
      break;
  }
  if (ss3)
    return Done(scan.used, AsEvent(Ss3Key(scan.seq, mods)));
  return CsiEvent(s, scan, mods);
}

// A typed character beyond ASCII: its CP437 byte with scan code 0, or nothing.
// `from` is where its lead byte stands; its bytes are used either way.
Step Utf8Char(std::string_view s, std::size_t from, bool deliver) {
  const std::size_t len = Utf8SequenceLength(At(s, from));
  if (len == 0)
    return Done(from + 1);
  for (std::size_t i = from + 1; i < from + len && i < s.size(); ++i)
    if ((At(s, i) & 0xC0) != 0x80)
      return Done(i);
  if (s.size() < from + len)
    return More();
  auto b = deliver ? WideCharacterByte(s.substr(from, len)) : std::nullopt;
  return Done(from + len, b ? std::optional(KeyEvent(MakeKey(0, *b))) : std::nullopt);
}

Step Escape(std::string_view s) {
  if (s.size() == 1)
    return More();
  const std::uint8_t c = At(s, 1);
  if (c == kEsc) {
    // rxvt sends Alt with a cursor or function key as ESC and the key's
    // sequence; otherwise two ESCs in one burst are Alt+Esc, which is what
    // terminals send for it.
    if (s.size() == 2)
      return More();
    if (s[2] == '[' || s[2] == 'O')
      return ControlSequenceAt(s, 3, s[2] == 'O', ModAlt);
    return Done(2, AsEvent(AltKey(kEsc)));
  }
  if (c == '[' || c == 'O')
    return ControlSequenceAt(s, 2, c == 'O', 0);
  if (IsStringIntroducer(c))
    return Opens(Step::String, 2);
  if (c == '\t')
    return Done(2, KeyEvent(0x0F00));  // the Linux console's back tab
  if (c == kBreakByte)
    return Done(2, KeyEvent(kKeyBreak));  // the break key is never lost to an Alt
  // Esc and a key in the same burst: Alt with that key, never Esc and the key.
  // Alt with a character beyond ASCII has no PC code; its bytes go with it.
  if (c >= 0x80)
    return Utf8Char(s, 1, false);
  return Done(2, AsEvent(AltKey(c)));
}

Step Classify(std::string_view s, std::string_view kbs) {
  const std::uint8_t b = At(s, 0);
  if (b != kEsc) {
    if (b >= 0x80)
      return Utf8Char(s, 0, true);
    if (kbs.size() == 1 && static_cast<std::uint8_t>(kbs[0]) == b)
      return Done(1, KeyEvent(kKeyBackspace));
    if (b >= 0x20 && b < 0x7F)
      return Done(1, KeyEvent(AsciiKey(static_cast<char>(b))));
    return Done(1, AsEvent(ControlByteKey(b)));
  }
  Step step = Escape(s);
  if (!step.more && step.next == Step::Ground && kbs.size() > 1 && s.substr(0, step.used) == kbs)
    step.event = KeyEvent(kKeyBackspace);
  return step;
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, std::vector<InputEvent>& out) {
  switch (mode_) {
    case Mode::Ground:
      return FeedGround(byte, out);
    case Mode::Paste:
      return FeedPaste(byte, out);
    case Mode::String:
      return FeedString(byte, out);
  }
}

void KeyDecoder::FeedGround(std::uint8_t byte, std::vector<InputEvent>& out) {
  buf_ += static_cast<char>(byte);
  while (!buf_.empty() && mode_ == Mode::Ground) {
    Step step = Classify(buf_, kbs_);
    if (step.more) {
      if (buf_.size() > kMaxSequence) {
        // Keep reading it to its end, but as a sequence nobody knows ('?').
        std::size_t intro = buf_.find_first_of("[O", 1);
        if (intro == std::string::npos)
          buf_.clear();
        else
          buf_.resize(intro + 1), buf_ += '?';
      }
      return;
    }
    if (step.event)
      out.push_back(std::move(*step.event));
    if (step.next == Step::Paste) {
      mode_ = Mode::Paste;
    } else if (step.next == Step::String) {
      mode_ = Mode::String;
      string_.Start(At(buf_, step.used - 1));
      string_since_ms_ = now_ms_;
    }
    if (mode_ == Mode::Ground) {
      buf_.erase(0, step.used);
      continue;
    }
    // Bytes after the opening of a paste or a string belong to it.
    const std::string rest = buf_.substr(step.used);
    buf_.clear();
    for (char c : rest)
      Feed(static_cast<std::uint8_t>(c), out);
    return;
  }
}

void KeyDecoder::FeedPaste(std::uint8_t byte, std::vector<InputEvent>& out) {
  if (paste_.Feed(byte))
    EndPaste(out);
}

void KeyDecoder::EndPaste(std::vector<InputEvent>& out) {
  mode_ = Mode::Ground;
  std::string text = paste_.Take();
  if (!text.empty())
    out.push_back(InputEvent::Pasted(std::move(text)));
}

void KeyDecoder::FeedString(std::uint8_t byte, std::vector<InputEvent>& out) {
  if (now_ms_ >= string_since_ms_ + kMaxStringMs) {
    mode_ = Mode::Ground;  // its end is not coming: the keyboard is back
    return FeedGround(byte, out);
  }
  switch (string_.Feed(byte)) {
    case TerminalString::Inside:
      return;
    case TerminalString::Ended:
      mode_ = Mode::Ground;
      return;
    case TerminalString::Interrupted:
      // ESC and a byte came where the string should have gone on. With
      // nothing after its introducer it was Alt with that key; either way the
      // ESC starts afresh.
      mode_ = Mode::Ground;
      if (string_.Empty())
        if (auto k = AltKey(string_.Introducer()))
          out.push_back(KeyEvent(*k));
      FeedGround(kEsc, out);
      Feed(byte, out);
      return;
  }
}

void KeyDecoder::Timeout(std::vector<InputEvent>& out) {
  if (mode_ == Mode::Paste)
    return EndPaste(out);
  if (mode_ == Mode::String) {
    // ESC and the introducer alone: Alt with that key, pressed by a person.
    mode_ = Mode::Ground;
    if (string_.Empty())
      if (auto k = AltKey(string_.Introducer()))
        out.push_back(KeyEvent(*k));
    return;
  }
  // Esc pressed alone; Alt+Esc (two ESCs), perhaps with the key that would
  // have started rxvt's Alt form of a sequence; Alt with the key that starts
  // a sequence.
  if (buf_.size() >= 2 && At(buf_, 0) == kEsc && At(buf_, 1) == kEsc) {
    out.push_back(KeyEvent(*AltKey(kEsc)));
    if (buf_.size() == 3)
      out.push_back(KeyEvent(AsciiKey(buf_[2])));
  } else if (buf_.size() == 1 && At(buf_, 0) == kEsc) {
    out.push_back(KeyEvent(kKeyEsc));
  } else if (buf_.size() == 2 && At(buf_, 0) == kEsc) {
    if (auto k = AltKey(At(buf_, 1)))
      out.push_back(KeyEvent(*k));
  }
  // Anything else waiting was cut off and is dropped.
  buf_.clear();
}

}  // namespace pickfile
