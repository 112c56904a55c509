// Recorded byte sequences of the terminals we run in, and the key codes they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/decoder.h"
#include "ui/keys.h"

namespace {

namespace key = ui::key;
using Keys = std::vector<int>;

struct Recorded {
  const char* terminal;
  std::string bytes;
  Keys keys;
};

// Feeds the bytes in one piece and then byte by byte (as a slow line delivers them); both must agree.
void expect_decodes(const Recorded& r, bool linux_console = false) {
  ui::KeyDecoder whole(true, linux_console);
  Keys got = whole.feed(r.bytes);
  EXPECT_FALSE(whole.waiting() && !whole.timeout().empty()) << r.terminal << " left bytes pending";
  EXPECT_EQ(got, r.keys) << r.terminal << " " << testing::PrintToString(r.bytes);

  ui::KeyDecoder bytewise(true, linux_console);
  Keys split;
  for (char c : r.bytes)
    for (int k : bytewise.feed(std::string(1, c))) split.push_back(k);
  EXPECT_EQ(split, r.keys) << r.terminal << " byte by byte " << testing::PrintToString(r.bytes);
}

TEST(KeyDecoder, RecordedSequences) {
  const std::vector<Recorded> table = {
      // xterm, normal and application cursor mode, application keypad
      {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::Up, key::Down, key::Right, key::Left}},
      {"xterm", "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", {key::Up, key::Down, key::Right, key::Left, key::Home, key::End}},
      {"xterm", "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::Home, key::End, key::Ins, key::Del, key::PgUp, key::PgDn}},
      {"xterm", "\x1b[5;5~\x1b[6;5~\x1b[1;5H\x1b[1;5F\x1b[1;5D\x1b[1;5C",
       {key::CtrlPgUp, key::CtrlPgDn, key::CtrlHome, key::CtrlEnd, key::CtrlLeft, key::CtrlRight}},
      {"xterm", "\x1b[1;5A\x1b[1;2B\x1b[3;5~", {key::Up, key::Down, key::Del}},  // no codes of their own
      {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {key::f(1), key::f(2), key::f(3), key::f(4), key::f(5), key::f(6), key::f(7), key::f(8), key::f(9),
        key::f(10), key::f(11), key::f(12)}},
      {"xterm", "\x1b[1;5P\x1b[1;3Q\x1b[1;2R\x1b[15;5~\x1b[21;3~\x1b[24;2~",
       {key::ctrl_f(1), key::alt_f(2), key::shift_f(3), key::ctrl_f(5), key::alt_f(10), key::shift_f(12)}},
      {"xterm", "\x1b[Z", {key::ShiftTab}},
      {"xterm", "\x1bOM\x1bOk\x1bOm\x1bOj\x1bO2k\x1bO2m",
       {key::Enter, key::KpPlus, key::KpMinus, key::KpStar, key::ShiftKpPlus, key::ShiftKpMinus}},
      {"xterm", "\x1bOp\x1bOy\x1bOn\x1bOo", {'0', '9', '.', '/'}},
      {"xterm", "\x1bp\x1bP\x1bz\x1b" "5\x1b-\x1b=", {key::alt('P'), key::alt('P'), key::alt('Z'), key::alt_digit(5),
                                                  key::AltMinus, key::AltEquals}},
      {"xterm", "\x1b[1;3P", {key::alt_f(1)}},
      {"xterm", std::string("\r\x7f\x08\t\x03\n\x01\x1a\x1f\x1e") + '\0',
       {key::Enter, key::Backspace, key::Backspace, key::Tab, key::CtrlEsc, key::CtrlEnter, key::ctrl('A'),
        key::ctrl('Z'), key::CtrlMinus, key::Ctrl6, key::CtrlSpace}},
      {"xterm", "aZ 9~", {'a', 'Z', ' ', '9', '~'}},
      {"xterm", "\xc3\xa9\xc3\xbc\xe2\x94\x82\xe2\x95\x94\xc2\xbd", {0x82, 0x81, 0xB3, 0xC9, 0xAB}},
      {"xterm", "\xe2\x82\xac" "a\xf0\x9f\x98\x80" "b", {'a', 'b'}},  // no CP437 form: dropped
      {"xterm", "\xff" "a\x80" "b", {'a', 'b'}},                      // broken UTF-8: dropped
      {"xterm", "\x1b[?1;2c\x1b[<0;3;4M\x1b[I\x1b[O" "a", {'a'}},       // replies, mouse, focus: not keys
      // tmux (default and extended-keys)
      {"tmux", "\x1b[1~\x1b[4~\x1bOA\x1b[5;5~", {key::Home, key::End, key::Up, key::CtrlPgUp}},
      {"tmux", "\x1b[13;5u\x1b[27;5u", {key::CtrlEnter, key::CtrlEsc}},
      // rxvt
      {"rxvt", "\x1b[7~\x1b[8~\x1b[5^\x1b[6^\x1b[7^\x1b[8^", {key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn,
                                                             key::CtrlHome, key::CtrlEnd}},
      // modifyOtherKeys level 1
      {"modifyOtherKeys", "\x1b[27;5;13~\x1b[27;2;13~\x1b[27;5;27~\x1b[27;5;9~\x1b[27;2;9~",
       {key::CtrlEnter, key::ShiftEnter, key::CtrlEsc, key::Tab, key::ShiftTab}},
      {"modifyOtherKeys", "\x1b[27;5;45~\x1b[27;5;50~\x1b[27;5;54~\x1b[27;3;97~\x1b[27;5;127~\x1b[27;5;32~",
       {key::CtrlMinus, key::Ctrl2, key::Ctrl6, key::alt('A'), key::CtrlBackspace, key::CtrlSpace}},
      // modifyOtherKeys level 2: every modified key, Shift alone included (and with formatOtherKeys, CSI u)
      {"xterm level 2", "\x1b[27;5;27~\x1b[27;2;27~\x1b[27;5;13~\x1b[27;5;99~\x1b[27;5;106~",
       {key::CtrlEsc, key::ShiftEsc, key::CtrlEnter, key::CtrlEsc, key::CtrlEnter}},
      {"xterm level 2", "\x1b[27;2;65~\x1b[27;2;97~\x1b[27;2;33~\x1b[27;2;32~\x1b[27;2;201~\x1b[27;2;58~",
       {'A', 'A', '!', ' ', 0x90, ':'}},
      {"xterm level 2", "\x1b[27;5;97~\x1b[27;6;65~\x1b[27;3;120~\x1b[27;4;88~\x1b[27;5;91~\x1b[27;5;64~",
       {key::ctrl('A'), key::ctrl('A'), key::alt('X'), key::alt('X'), key::Esc, key::CtrlSpace}},
      {"xterm level 2", "a\x1b[27;2;66~c\r\x1b[Z\x1b[27;5;9~\x1b[27;2;9~\x7f", {'a', 'B', 'c', key::Enter, key::ShiftTab,
                                                                           key::Tab, key::ShiftTab, key::Backspace}},
      {"xterm level 2", "\x1b[65;2u\x1b[27;5u\x1b[13;5u", {'A', key::CtrlEsc, key::CtrlEnter}},
      // kitty, "disambiguate escape codes"
      {"kitty", "\x1b[27u\x1b[27;5u\x1b[27;2u", {key::Esc, key::CtrlEsc, key::ShiftEsc}},
      {"kitty", "\x1b[13;5u\x1b[13;2u\x1b[127;5u\x1b[127;2u",
       {key::CtrlEnter, key::ShiftEnter, key::CtrlBackspace, key::ShiftBackspace}},
      {"kitty", "\x1b[99;5u\x1b[106;5u\x1b[97;5u\x1b[112;3u\x1b[50;5u",  // Ctrl-C, Ctrl-J stay the second keys
       {key::CtrlEsc, key::CtrlEnter, key::ctrl('A'), key::alt('P'), key::Ctrl2}},
      {"kitty", "\x1b[57414u\x1b[57413u\x1b[57412u\x1b[57411u\x1b[57412;2u\x1b[57399u",
       {key::Enter, key::KpPlus, key::KpMinus, key::KpStar, key::ShiftKpMinus, '0'}},
      {"kitty", "\x1b[97:65;2u\x1b[57441;2u\x1b[5;5~", {'A', key::CtrlPgUp}},  // shifted-key form; lone Shift
  };
  for (const Recorded& r : table) expect_decodes(r);
}

TEST(KeyDecoder, LinuxConsole) {
  const std::vector<Recorded> table = {
      {"linux", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~\x1b[21~",
       {key::f(1), key::f(2), key::f(3), key::f(4), key::f(5), key::f(6), key::f(10)}},
      {"linux", "\x1b[1~\x1b[4~\x1b[3~\x1b[A", {key::Home, key::End, key::Del, key::Up}},
      // application keypad: + - * / Enter (the top row is sent as the VT100 PF keys)
      {"linux", "\x1bOl\x1bOS\x1bOR\x1bOQ\x1bOM\x1bOP", {key::KpPlus, key::KpMinus, key::KpStar, '/', key::Enter}},
      {"linux", "\x1b\t", {key::ShiftTab}},  // its Shift-Tab is ESC TAB
  };
  for (const Recorded& r : table) expect_decodes(r, true);
}

TEST(KeyDecoder, LoneEscAgainstAltKey) {
  ui::KeyDecoder d;
  EXPECT_EQ(d.feed("\x1b"), Keys{});
  EXPECT_TRUE(d.waiting());
  EXPECT_EQ(d.timeout(), Keys{key::Esc});
  EXPECT_EQ(d.feed("x"), Keys{'x'});  // after the delay, x is just x

  EXPECT_EQ(d.feed("\x1b"), Keys{});
  EXPECT_EQ(d.feed("x"), Keys{key::alt('X')});  // within the delay: Alt-X

  EXPECT_EQ(d.feed("\x1b\x1b"), Keys{key::Esc});  // Esc pressed twice
  EXPECT_EQ(d.timeout(), Keys{key::Esc});

  EXPECT_EQ(d.feed("\x1bO"), Keys{});  // Alt-O or the start of SS3
  EXPECT_EQ(d.timeout(), Keys{key::alt('O')});
  EXPECT_EQ(d.feed("\x1b["), Keys{});
  EXPECT_EQ(d.timeout(), (Keys{key::Esc, '['}));
  EXPECT_EQ(d.feed("\x1b[5;"), Keys{});  // a sequence cut off is dropped, not typed
  EXPECT_EQ(d.timeout(), Keys{});
  EXPECT_EQ(d.feed("\x1b\r"), (Keys{key::Esc, key::Enter}));
  EXPECT_EQ(d.feed("\x1b[15"), Keys{});
  EXPECT_EQ(d.feed("~"), Keys{key::f(5)});
}

TEST(KeyDecoder, LineFeedAfterCarriageReturnBelongsToEnter) {
  struct Case {
    std::vector<std::string> feeds;  // "" stands for a quiet pause (timeout)
    Keys keys;
  };
  const std::vector<Case> cases = {
      {{"\r\n"}, {key::Enter}},
      {{"\r", "\n"}, {key::Enter}},
      {{"\r", "", "\n"}, {key::Enter, key::CtrlEnter}},
      {{"\n"}, {key::CtrlEnter}},
      {{"\n\n"}, {key::CtrlEnter, key::CtrlEnter}},
      {{"\r\r\n"}, {key::Enter, key::Enter}},
      {{"\r\n\n"}, {key::Enter, key::CtrlEnter}},
      {{"\ra\n"}, {key::Enter, 'a', key::CtrlEnter}},
      {{"\r\x1b[A\n"}, {key::Enter, key::Up, key::CtrlEnter}},
  };
  for (const Case& c : cases) {
    ui::KeyDecoder d;
    Keys got;
    for (const std::string& f : c.feeds)
      for (int k : f.empty() ? d.timeout() : d.feed(f)) got.push_back(k);
    EXPECT_EQ(got, c.keys) << testing::PrintToString(c.feeds);
  }
}

TEST(KeyDecoder, BracketedPasteIsTypedAsCharacters) {
  ui::KeyDecoder d;
  Keys got = d.feed("\x1b[200~Main St.\t5\r\nCaf\xc3\xa9\x03\x1b[201~x");
  EXPECT_EQ(got, (Keys{'M', 'a', 'i', 'n', ' ', 'S', 't', '.', ' ', '5', ' ', 'C', 'a', 'f', 0x82, 'x'}));
  EXPECT_FALSE(d.in_paste());

  // A trailing line break is dropped; the end marker may arrive in pieces.
  EXPECT_EQ(d.feed("\x1b[200~ab\n\x1b[20"), (Keys{'a', 'b'}));
  EXPECT_TRUE(d.in_paste());
  EXPECT_EQ(d.feed("1~\r"), Keys{key::Enter});
  EXPECT_FALSE(d.in_paste());
}

TEST(KeyDecoder, Latin1InputWhenNotUtf8) {
  ui::KeyDecoder d(false);
  EXPECT_EQ(d.feed("\xe9\xfc" "a\xa4"), (Keys{0x82, 0x81, 'a'}));  // the currency sign has no CP437 form
}

}  // namespace
