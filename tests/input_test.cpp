// The key pipeline, the typed-text filter and the gamepad table, driven by scripts of events.
#include "engine/input.h"

#include <gtest/gtest.h>

namespace {

// Wraps bit() so each expected mask in the tables stays short; being constexpr, it can also build
// the constants L and A further down.
constexpr std::uint32_t B(Button b) { return bit(b); }

// Builds a key press: the first flag is true for both down and repeat, and the second is true only
// for repeat. The text defaults to empty, so a press without text adds nothing to typed text.
KeyEvent down(KeyCode c, std::string text = "") { return {c, true, false, std::move(text)}; }
KeyEvent repeat(KeyCode c, std::string text = "") { return {c, true, true, std::move(text)}; }
// A release never carries text.
KeyEvent up(KeyCode c) { return {c, false, false, ""}; }

// Covers the C0 controls, DEL (0x7F) and the two-byte C1 range U+0080..U+009F, which are all
// dropped, and the printable edges space, tilde and U+00A0, which are kept. Multi-byte characters
// of two to four bytes pass through unchanged.
TEST(TypedText, FilterDropsControlRanges) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"\r", ""},
      {"\x08", ""},
      {"a\x1F" "b\x7F" "c", "abc"},
      {" ~", " ~"},
      {"\xC2\x85", ""},                  // U+0085
      {"\xC2\x9B", ""},                  // U+009B
      {"\xC2\x9F\xC2\xA0", "\xC2\xA0"},  // U+009F dropped, U+00A0 kept
      {"é ß €", "é ß €"},
      {"😀", "😀"},
      {"a\xFF" "b", "ab"},           // stray byte
      {"\xC3", ""},                   // truncated sequence
      {"\xED\xA0\x80" "x", "x"},     // encoded surrogate
  };
  for (const Case& c : cases) {
    // The ">" prefix shows that push_typed_text appends to what is already there and leaves it
    // untouched.
    std::string text = ">";
    push_typed_text(text, c.in);
    // Streaming the input names the failing case in the message.
    EXPECT_EQ(text, ">" + c.out) << c.in;
  }
}

// A bad sequence is dropped byte by byte: no byte of it starts a character, and the first byte
// that cannot continue it is read afresh, so the character right after it is kept.
TEST(TypedText, BadSequencesAreDroppedAndTheNextCharacterKept) {
  struct Case {
    std::string in, out;
  };
  // Each valid case sits right at a range edge (U+0800, U+D7FF, U+E000, U+10000, U+10FFFF). Its
  // neighbour one step outside (overlong, surrogate, above U+10FFFF) must be dropped, so a change
  // to any bound fails here.
  const Case cases[] = {
      {"\xE2\x82" "A", "A"},                            // a cut three-byte sequence
      {"\xF0\x9F\x98" "B", "B"},                       // a cut four-byte sequence
      {"\xC3\xC3\xA9", "\xC3\xA9"},                    // a lead byte ends the sequence before it
      {"\xE2\x82\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\x80\xBF" "c", "c"},                            // stray continuation bytes
      {"\xC0\xAF\xC1\xBF", ""},                        // C0 and C1 start nothing
      {"\xE0\x9F\xBF" "d", "d"},                       // overlong three bytes
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},                // U+0800
      {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},  // U+D7FF and U+E000 around the surrogates
      {"\xED\xBF\xBF" "e", "e"},                       // the last surrogate
      {"\xF0\x8F\xBF\xBF" "f", "f"},                   // overlong four bytes
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},       // U+10000
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},       // U+10FFFF
      {"\xF4\x90\x80\x80" "g", "g"},                   // above U+10FFFF
      {"\xF5\x80\x80\x80\xF8\x88\x80\x80\x80\xFE" "h", "h"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                // a real U+FFFD is a character
      {"a\xC2", "a"},                                   // cut at the end
  };
  for (const Case& c : cases) {
    std::string text = ">";
    push_typed_text(text, c.in);
    EXPECT_EQ(text, ">" + c.out) << c.in;
  }
}

// A key can set several bits: the left arrow sets left plus p1_left, and letter_a sets left plus
// p2_left. Keys that are not listed give 0.
TEST(KeyTable, EveryListedKey) {
  struct Case {
    KeyCode code;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {KeyCode::arrow_left, B(Button::left) | B(Button::p1_left)},
      {KeyCode::arrow_right, B(Button::right) | B(Button::p1_right)},
      {KeyCode::arrow_up, B(Button::up)},
      {KeyCode::arrow_down, B(Button::down)},
      {KeyCode::letter_a, B(Button::left) | B(Button::p2_left)},
      {KeyCode::letter_d, B(Button::right) | B(Button::p2_right)},
      {KeyCode::letter_w, B(Button::up)},
      {KeyCode::letter_s, B(Button::down)},
      {KeyCode::space, B(Button::action)},
      {KeyCode::enter, B(Button::confirm)},
      {KeyCode::numpad_enter, B(Button::confirm)},
      {KeyCode::letter_p, B(Button::pause)},
      {KeyCode::escape, B(Button::back)},
      {KeyCode::letter_m, B(Button::mute)},
      {KeyCode::minus, B(Button::volume_down)},
      {KeyCode::numpad_subtract, B(Button::volume_down)},
      {KeyCode::equal, B(Button::volume_up)},
      {KeyCode::numpad_add, B(Button::volume_up)},
      {KeyCode::backspace, B(Button::erase)},
      {KeyCode::delete_key, B(Button::erase)},
      {KeyCode::letter_r, B(Button::refresh)},
      {KeyCode::letter_q, 0},
      {KeyCode::f11, 0},
      {KeyCode::other, 0},
      {KeyCode::unidentified, 0},
  };
  // The key is printed as its number, so a failure names which entry broke.
  for (const Case& c : cases) EXPECT_EQ(key_buttons(c.code), c.bits) << int(c.code);
}

// One step of a key script: the event, the context, and what must follow.
struct Step {
  KeyEvent event;
  KeyContext ctx;
  // The value handle_key must return for this event.
  KeyEffect effect;
  // held is the whole held mask after the step. pressed and text hold only what this step added.
  std::uint32_t held, pressed;
  // The text this step alone must append.
  std::string text;
};

// One Input lives for the whole script, so held carries over from step to step. pressed and text
// are emptied before each step, the way a frame consumes them, so they check that step alone.
void run(const std::vector<Step>& script, const char* name) {
  Input input;
  // n indexes the step in failure messages.
  int n = 0;
  for (const Step& s : script) {
    input.pressed = 0;
    input.text.clear();
    EXPECT_EQ(handle_key(input, s.event, s.ctx), s.effect) << name << " step " << n;
    EXPECT_EQ(input.held, s.held) << name << " step " << n;
    EXPECT_EQ(input.pressed, s.pressed) << name << " step " << n;
    EXPECT_EQ(input.text, s.text) << name << " step " << n;
    ++n;
  }
}

// Value-initialised, so all three flags are false. The lines below show the field order: ctrl,
// alt, then text entry.
const KeyContext plain{};
const KeyContext ctrl{true, false, false};
const KeyContext alt{false, true, false};
const KeyContext ctrl_alt{true, true, false};
const KeyContext typing{false, false, true};
const KeyContext typing_ctrl{true, false, true};
// The bits set by arrow_left and by letter_a. The gamepad tests reuse them, because dpad_left on
// the first pad gives L and on the second gives A.
constexpr std::uint32_t L = B(Button::left) | B(Button::p1_left);
constexpr std::uint32_t A = B(Button::left) | B(Button::p2_left);

TEST(KeyPipeline, Scripts) {
  // The repeat keeps held at L but gives an edge only to left.
  run({{down(KeyCode::arrow_left), plain, KeyEffect::none, L, L, ""},
       // A repeat gives a new edge to the direction bits 0 to 3 only, not to p1_left.
       {repeat(KeyCode::arrow_left), plain, KeyEffect::none, L, B(Button::left), ""},
       {repeat(KeyCode::arrow_left), plain, KeyEffect::none, L, B(Button::left), ""},
       {up(KeyCode::arrow_left), plain, KeyEffect::none, 0, 0, ""}},
      "arrow held");
  // A repeat counts even without an earlier down: escape enters held with no edge, while the
  // delete_key repeat gives erase a fresh edge. So here repeats re-press down and erase but not
  // back.
  run({{down(KeyCode::letter_s), plain, KeyEffect::none, B(Button::down), B(Button::down), ""},
       {repeat(KeyCode::letter_s), plain, KeyEffect::none, B(Button::down), B(Button::down), ""},
       {repeat(KeyCode::escape), plain, KeyEffect::none, B(Button::down) | B(Button::back), 0, ""},
       {repeat(KeyCode::delete_key), plain, KeyEffect::none, B(Button::down) | B(Button::back) | B(Button::erase),
        B(Button::erase), ""}},
      "repeats of other keys");
  // A space repeat gives action no new edge. Outside text entry its " " text is not appended.
  run({{down(KeyCode::space, " "), plain, KeyEffect::none, B(Button::action), B(Button::action), ""},
       {repeat(KeyCode::space, " "), plain, KeyEffect::none, B(Button::action), 0, ""},
       {up(KeyCode::space), plain, KeyEffect::none, 0, 0, ""}},
      "space held, no text outside text entry");
  // While typing, "\b" and "\r" are dropped as controls, yet the buttons still fire. Each
  // backspace repeat re-presses erase.
  run({{down(KeyCode::backspace, "\b"), typing, KeyEffect::none, B(Button::erase), B(Button::erase), ""},
       {repeat(KeyCode::backspace, "\b"), typing, KeyEffect::none, B(Button::erase), B(Button::erase), ""},
       {down(KeyCode::enter, "\r"), typing, KeyEffect::none, B(Button::erase) | B(Button::confirm),
        B(Button::confirm), ""}},
      "backspace held while typing");
  // Text comes from the event, not the key code: letter_w typed as "z" appends "z" and still sets
  // up. A C1 character on an unmapped key adds neither bits nor text.
  run({{down(KeyCode::letter_m, "m"), typing, KeyEffect::none, B(Button::mute), B(Button::mute), "m"},
       {down(KeyCode::letter_w, "z"), typing, KeyEffect::none, B(Button::mute) | B(Button::up), B(Button::up), "z"},
       {down(KeyCode::other, "\xC2\x85"), typing, KeyEffect::none, B(Button::mute) | B(Button::up), 0, ""}},
      "letters typed by layout");
  // With ctrl held, letter_a sets no buttons, whether or not text entry is on, and its "\x01" text
  // is dropped.
  run({{down(KeyCode::letter_a, "\x01"), typing_ctrl, KeyEffect::none, 0, 0, ""},
       {down(KeyCode::letter_a, "a"), ctrl, KeyEffect::none, 0, 0, ""}},
      "ctrl+A");
  // A release with ctrl held is ignored, so A stays held. The next plain down still reports A as
  // pressed.
  run({{down(KeyCode::letter_a, "a"), plain, KeyEffect::none, A, A, ""},
       {up(KeyCode::letter_a), ctrl, KeyEffect::none, A, 0, ""},
       {down(KeyCode::letter_a), plain, KeyEffect::none, A, A, ""},
       {up(KeyCode::letter_a), plain, KeyEffect::none, 0, 0, ""}},
      "release under ctrl ignored");
  // Ctrl+Q quits with or without alt and during text entry. Without ctrl it is only the text "q",
  // since letter_q maps to no button.
  run({{down(KeyCode::letter_q, "q"), ctrl, KeyEffect::quit, 0, 0, ""},
       {down(KeyCode::letter_q, "q"), ctrl_alt, KeyEffect::quit, 0, 0, ""},
       {down(KeyCode::letter_q, "q"), typing_ctrl, KeyEffect::quit, 0, 0, ""},
       {down(KeyCode::letter_q, "q"), typing, KeyEffect::none, 0, 0, "q"}},
      "ctrl+Q");
  // Only the first alt+enter down toggles fullscreen, and it sets no bits. Its repeats set confirm
  // in held without an edge. numpad_enter under alt does not toggle and gives confirm as usual.
  run({{down(KeyCode::enter), alt, KeyEffect::toggle_fullscreen, 0, 0, ""},
       {repeat(KeyCode::enter), alt, KeyEffect::none, B(Button::confirm), 0, ""},
       {repeat(KeyCode::enter), alt, KeyEffect::none, B(Button::confirm), 0, ""},
       {up(KeyCode::enter), alt, KeyEffect::none, 0, 0, ""},
       {down(KeyCode::enter), ctrl_alt, KeyEffect::toggle_fullscreen, 0, 0, ""},
       {down(KeyCode::numpad_enter), alt, KeyEffect::none, B(Button::confirm), B(Button::confirm), ""}},
      "alt+enter and its repeat");
  // F11 toggles on each down, even under ctrl, but not on its repeat. It never sets a button.
  run({{down(KeyCode::f11), plain, KeyEffect::toggle_fullscreen, 0, 0, ""},
       {repeat(KeyCode::f11), plain, KeyEffect::none, 0, 0, ""},
       {up(KeyCode::f11), plain, KeyEffect::none, 0, 0, ""},
       {down(KeyCode::f11), ctrl, KeyEffect::toggle_fullscreen, 0, 0, ""}},
      "F11 twice");
  // An unidentified key drops its text even during text entry.
  run({{down(KeyCode::unidentified, "x"), typing, KeyEffect::none, 0, 0, ""}}, "unidentified key");
}

// handle_text applies the typing filter to text that arrives apart from key events. DEL is
// dropped, "c" is dropped under ctrl, and "d" is dropped outside text entry, which leaves "ab".
TEST(KeyPipeline, SeparateTextEventsFollowTheSameRules) {
  Input input;
  handle_text(input, "ab\x7F", typing);
  handle_text(input, "c", typing_ctrl);
  handle_text(input, "d", plain);
  EXPECT_EQ(input.text, "ab");
}

// Pad events.
PadEvent connect(std::int64_t pad) { return {pad, PadEvent::Kind::connected}; }
// Like connect, these tag each event with the pad id that picks its slot.
PadEvent gone(std::int64_t pad) { return {pad, PadEvent::Kind::disconnected}; }
PadEvent press(std::int64_t pad, PadButton b) { return {pad, PadEvent::Kind::pressed, b}; }
PadEvent release(std::int64_t pad, PadButton b) { return {pad, PadEvent::Kind::released, b}; }
// Axis events fill the button field with other and carry the axis value.
PadEvent axis(std::int64_t pad, PadAxis a, float v) { return {pad, PadEvent::Kind::axis, PadButton::other, a, v}; }

// first is the mask from the first connected pad, second from the second. Only the left and right
// directions differ, taking the p1 or p2 bit.
TEST(Gamepad, TableOfButtons) {
  struct Case {
    PadButton button;
    std::uint32_t first, second;
  };
  const Case cases[] = {
      {PadButton::south, B(Button::action), B(Button::action)},
      {PadButton::west, B(Button::action), B(Button::action)},
      {PadButton::right_shoulder, B(Button::action), B(Button::action)},
      {PadButton::right_trigger, B(Button::action), B(Button::action)},
      {PadButton::north, B(Button::confirm), B(Button::confirm)},
      {PadButton::east, B(Button::back), B(Button::back)},
      {PadButton::select, B(Button::back), B(Button::back)},
      {PadButton::dpad_up, B(Button::up), B(Button::up)},
      {PadButton::dpad_down, B(Button::down), B(Button::down)},
      {PadButton::dpad_left, L, A},
      {PadButton::dpad_right, B(Button::right) | B(Button::p1_right), B(Button::right) | B(Button::p2_right)},
      {PadButton::left_shoulder, 0, 0},
      {PadButton::left_trigger, 0, 0},
      {PadButton::guide, 0, 0},
      {PadButton::left_stick, 0, 0},
      {PadButton::right_stick, 0, 0},
      {PadButton::other, 0, 0},
  };
  for (const Case& c : cases) {
    Input input;
    PadSlots pads;
    // Connection order fixes the slots: pad 7 is first and pad 9 second.
    handle_pad(input, pads, connect(7), false);
    handle_pad(input, pads, connect(9), false);
    handle_pad(input, pads, press(7, c.button), false);
    EXPECT_EQ(input.held, c.first) << int(c.button);
    EXPECT_EQ(input.pressed, c.first) << int(c.button);
    handle_pad(input, pads, release(7, c.button), false);
    EXPECT_EQ(input.held, 0u) << int(c.button);
    // A release clears held but not pressed, so pressed is reset before pad 9 is checked.
    input.pressed = 0;
    handle_pad(input, pads, press(9, c.button), false);
    EXPECT_EQ(input.held, c.second) << int(c.button);
    EXPECT_EQ(input.pressed, c.second) << int(c.button);
  }
}

// start is read against the in-game flag at press time. Its release clears the bit that press set,
// even when the flag has changed since.
TEST(Gamepad, StartMeansPauseInAGameAndConfirmElsewhere) {
  Input input;
  PadSlots pads;
  handle_pad(input, pads, press(1, PadButton::start), false);
  EXPECT_EQ(input.held, B(Button::confirm));
  handle_pad(input, pads, release(1, PadButton::start), true);  // released after the game opened
  EXPECT_EQ(input.held, 0u);
  input.pressed = 0;
  handle_pad(input, pads, press(1, PadButton::start), true);
  EXPECT_EQ(input.pressed, B(Button::pause));
  handle_pad(input, pads, release(1, PadButton::start), false);
  EXPECT_EQ(input.held, 0u);
}

// A stick counts only beyond 0.5 in size: 0.5 gives nothing and 0.51 gives right. Positive y gives
// up.
TEST(Gamepad, StickThresholdsAndEdges) {
  Input input;
  PadSlots pads;
  handle_pad(input, pads, axis(1, PadAxis::left_x, 0.5f), false);
  EXPECT_EQ(input.held, 0u);
  handle_pad(input, pads, axis(1, PadAxis::left_x, 0.51f), false);
  EXPECT_EQ(input.held, B(Button::right) | B(Button::p1_right));
  input.pressed = 0;
  // Moving further the same way raises no new edge, while crossing to the other side does.
  handle_pad(input, pads, axis(1, PadAxis::left_x, 0.9f), false);  // same direction: no new edge
  EXPECT_EQ(input.pressed, 0u);
  handle_pad(input, pads, axis(1, PadAxis::left_x, -0.51f), false);
  EXPECT_EQ(input.held, L);
  EXPECT_EQ(input.pressed, L);
  handle_pad(input, pads, axis(1, PadAxis::left_x, -0.5f), false);
  EXPECT_EQ(input.held, 0u);
  input.pressed = 0;
  handle_pad(input, pads, axis(1, PadAxis::left_y, 0.8f), false);
  EXPECT_EQ(input.held, B(Button::up));
  handle_pad(input, pads, axis(1, PadAxis::left_y, -0.8f), false);
  EXPECT_EQ(input.held, B(Button::down));
  // An unhandled axis leaves the held bits alone.
  handle_pad(input, pads, axis(1, PadAxis::other, 1.0f), false);
  EXPECT_EQ(input.held, B(Button::down));
  handle_pad(input, pads, axis(1, PadAxis::left_y, 0.0f), false);
  EXPECT_EQ(input.held, 0u);
  // The first event from an unknown pad creates its slot, so one slot exists here.
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_EQ(pads[0].last_y, 0);
}

// Centring the stick clears left even though the keyboard arrow is still down. The arrow's next
// repeat sets L back in held.
TEST(Gamepad, StickCentreReleasesAKeyboardArrowUntilItsRepeat) {
  Input input;
  PadSlots pads;
  handle_key(input, down(KeyCode::arrow_left), plain);
  handle_pad(input, pads, axis(1, PadAxis::left_x, -1.0f), false);
  handle_pad(input, pads, axis(1, PadAxis::left_x, 0.0f), false);
  EXPECT_EQ(input.held, 0u);
  handle_key(input, repeat(KeyCode::arrow_left), plain);
  EXPECT_EQ(input.held, L);
}

// Pad 5 never connected, yet its first press gives it slot 0 (L). Pad 6 is second and gives
// p2_right.
TEST(Gamepad, DisconnectionClearsEverythingAndPromotesTheSecondPad) {
  Input input;
  PadSlots pads;
  handle_pad(input, pads, press(5, PadButton::dpad_left), false);  // first event creates the slot
  handle_pad(input, pads, connect(6), false);
  handle_pad(input, pads, press(6, PadButton::dpad_right), false);
  handle_key(input, down(KeyCode::space), plain);
  ASSERT_EQ(pads.size(), 2u);
  EXPECT_EQ(input.held, L | B(Button::right) | B(Button::p2_right) | B(Button::action));
  // A disconnect clears every held and pressed bit, the keyboard's action included. It also
  // removes the slot, so pad 6 moves up to first place.
  handle_pad(input, pads, gone(5), false);
  EXPECT_EQ(input.held, 0u);
  EXPECT_EQ(input.pressed, 0u);
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_EQ(pads[0].id, 6);
  handle_pad(input, pads, press(6, PadButton::dpad_right), false);
  // Now first, pad 6 gives p1_right instead of p2_right.
  EXPECT_EQ(input.held, B(Button::right) | B(Button::p1_right));
  handle_pad(input, pads, gone(42), false);  // a pad without a slot clears the bits too
  EXPECT_EQ(input.held, 0u);
  // Disconnecting an unknown id still clears the bits but leaves the slot count unchanged.
  EXPECT_EQ(pads.size(), 1u);
}

}  // namespace
