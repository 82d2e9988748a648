// The picker's wait for the next event: keys, mouse reports and pastes in the
// order they came, while WaitKey and ReadChar go on seeing keys only.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include "headless_env.h"

namespace pickfile {

namespace {

class WaitEventTest : public HeadlessTest {};

MouseEvent Press(int row, int col) {
  return MouseAt(MouseAction::Press, row, col);
}

TEST_F(WaitEventTest, KeysReportsAndPastesComeInTheirOrder) {
  term.PushKey(AsciiKey('a'));
  term.PushEvent(InputEvent(Press(4, 7)));
  term.PushPaste("C:\\X\r");
  term.PushBreak();
  term.PushKey(kKeyEnter);

  InputEvent e = WaitEvent();
  EXPECT_EQ(e.kind, InputKind::Key);
  EXPECT_EQ(e.key, AsciiKey('a'));
  e = WaitEvent();
  EXPECT_EQ(e.kind, InputKind::Mouse);
  EXPECT_EQ(e.mouse, Press(4, 7));
  e = WaitEvent();
  EXPECT_EQ(e.kind, InputKind::Paste);
  EXPECT_EQ(e.text, "C:\\X\r");
  // The break key comes as WaitKey gives it: 0000h, with the break noted.
  e = WaitEvent();
  EXPECT_EQ(e.kind, InputKind::Key);
  EXPECT_EQ(e.key, kKeyBreak);
  EXPECT_TRUE(Keyboard().BreakPending);
  EXPECT_EQ(WaitEvent().key, kKeyEnter);
}

TEST_F(WaitEventTest, WaitKeyAndReadCharNeverSeeReportsOrPastes) {
  term.PushEvent(InputEvent(Press(4, 7)));
  term.PushPaste("xyz");
  term.PushKey(kKeyUp);
  term.PushPaste("\r");
  term.PushKey(AsciiKey('q'));
  EXPECT_EQ(WaitKey(), kKeyUp);
  EXPECT_EQ(ReadChar(), 'q');
}

TEST_F(WaitEventTest, WhatCameWhileWaitKeyWaitedComesBeforeLaterKeys) {
  term.PushEvent(InputEvent(Press(5, 5)));
  term.PushKey(AsciiKey('s'));  // taken by WaitKey, as the second key of Ctrl+Q is
  term.PushKey(AsciiKey('t'));
  EXPECT_EQ(WaitKey(), AsciiKey('s'));
  InputEvent e = WaitEvent();
  EXPECT_EQ(e.kind, InputKind::Mouse);
  EXPECT_EQ(e.mouse, Press(5, 5));
  EXPECT_EQ(WaitEvent().key, AsciiKey('t'));
}

// A pause takes all that came into the queue; WaitKey then takes keys from
// among the reports, which keep their places before the keys left.
TEST_F(WaitEventTest, KeysTakenFromAmongWaitingReportsLeaveTheRestInOrder) {
  term.PushKey(AsciiKey('a'));
  term.PushEvent(InputEvent(Press(1, 1)));
  term.PushKey(AsciiKey('b'));
  term.PushPaste("p");
  term.PushKey(AsciiKey('c'));
  term.PushEvent(InputEvent(Press(3, 3)));
  PauseMs(10);
  ASSERT_EQ(term.input.size(), 0u);
  EXPECT_EQ(WaitKey(), AsciiKey('a'));
  EXPECT_EQ(WaitKey(), AsciiKey('b'));
  for (const InputEvent& left :
       {InputEvent(Press(1, 1)), InputEvent::Pasted("p"), InputEvent(InputKind::Key, AsciiKey('c')),
        InputEvent(Press(3, 3))})
    EXPECT_EQ(WaitEvent(), left);
}

TEST_F(WaitEventTest, PresentsBeforeWaiting) {
  PutText("drawn", 2, 1, 0x1F);
  std::vector<int> presents_seen;
  term.on_wait = [&](HeadlessTerminal& t) { presents_seen.push_back(t.presents); };
  term.PushPaste("p");
  EXPECT_EQ(WaitEvent().kind, InputKind::Paste);
  ASSERT_EQ(presents_seen, std::vector{1});
  EXPECT_EQ(term.shown[80], (Cell{'d', 0x1F}));
}

TEST_F(WaitEventTest, TheBreakEmptiesTheKeyboardPastReportsAndPastes) {
  term.PushBreak();
  term.PushKey(AsciiKey('k'));
  term.PushEvent(InputEvent(Press(5, 5)));
  term.PushPaste("p");
  term.PushKey(AsciiKey('z'));
  std::optional<InputEnded> end = InputEndOf([] { ReadChar(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->cause, EndCause::Break);
  EXPECT_EQ(term.input.size(), 0u);
}

TEST_F(WaitEventTest, AStartUpForgetsWhatNobodyTook) {
  term.PushEvent(InputEvent(Press(5, 5)));
  term.PushKey(AsciiKey('s'));
  EXPECT_EQ(WaitKey(), AsciiKey('s'));  // the report waits in the queue
  InitScreenServices();
  term.PushKey(AsciiKey('t'));
  EXPECT_EQ(WaitEvent().key, AsciiKey('t'));
}

}  // namespace

}  // namespace pickfile
