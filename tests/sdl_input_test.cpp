// The SDL glue: scancodes, keyboard events, and a virtual game controller driven through SDL's
// own event queue (no display needed: only the game-controller subsystem runs).
#include "platform/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using sdl_input::Gamepads;

TEST(SdlKeys, ScancodesToPhysicalKeys) {
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_A), KeyCode::letter_a);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_Q), KeyCode::letter_q);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_Z), KeyCode::letter_z);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_KP_ENTER), KeyCode::numpad_enter);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_KP_PLUS), KeyCode::numpad_add);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_EQUALS), KeyCode::equal);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_F11), KeyCode::f11);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_1), KeyCode::other);
  EXPECT_EQ(sdl_input::key_code(SDL_SCANCODE_UNKNOWN), KeyCode::unidentified);
  EXPECT_EQ(sdl_input::key_code(SDL_NUM_SCANCODES), KeyCode::unidentified);
}

SDL_Event key(Uint32 type, SDL_Scancode sc, Uint16 mod, bool repeat) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

TEST(SdlKeys, KeyboardEventsUseTheEventsModifiers) {
  Input input;
  EXPECT_EQ(sdl_input::handle_keyboard(key(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_RCTRL, false), input, false), KeyEffect::quit);
  EXPECT_EQ(sdl_input::handle_keyboard(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, false), input, false),
            KeyEffect::toggle_fullscreen);
  EXPECT_EQ(sdl_input::handle_keyboard(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, true), input, false),
            KeyEffect::none);
  EXPECT_EQ(input.held, bit(Button::confirm));
  EXPECT_EQ(input.pressed, 0u);
  sdl_input::handle_keyboard(key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LCTRL, false), input, false);
  EXPECT_EQ(input.held, bit(Button::confirm));  // released under Ctrl: ignored
  sdl_input::handle_keyboard(key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE, false), input, false);
  EXPECT_EQ(input.held, 0u);

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "é\xC2\x85z");
  EXPECT_TRUE(sdl_input::is_keyboard_event(text));
  sdl_input::handle_keyboard(text, input, false);
  EXPECT_EQ(input.text, "");
  sdl_input::handle_keyboard(text, input, true);
  EXPECT_EQ(input.text, "éz");
}

// A virtual controller on SDL's game-controller subsystem alone, with the test's pad state.
class VirtualPad : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    pads = Gamepads::start();
    ASSERT_TRUE(pads) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    for (int index : attached) SDL_JoystickDetachVirtual(index);
    pads.reset();
  }

  // Attaches a virtual controller; its device index.
  int attach() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    EXPECT_TRUE(SDL_IsGameController(index));
    pump();
    return index;
  }
  // The joystick of the last controller that `pads` opened for the device index, for setting values.
  SDL_Joystick* joystick(int index) { return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index)); }

  // Lets SDL turn the virtual state into events and feeds them all to the glue.
  void pump() {
    SDL_GameControllerUpdate();
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (Gamepads::is_pad_event(e)) pads->handle(e, input, slots, game_screen);
  }
  void axis(int index, SDL_GameControllerAxis a, Sint16 v) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick(index), a, v), 0) << SDL_GetError();
    pump();
  }
  // Sets a trigger to a controller value of 0..32767: SDL maps the virtual device's full
  // -32768..32767 range of a trigger axis onto that half range.
  void trigger(int index, SDL_GameControllerAxis a, int controller_value) {
    axis(index, a, Sint16(2 * controller_value - 32768));
  }
  void button(int index, SDL_GameControllerButton b, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick(index), b, down ? 1 : 0), 0) << SDL_GetError();
    pump();
  }

  std::unique_ptr<Gamepads> pads;
  std::vector<int> attached;
  Input input;
  PadSlots slots;
  bool game_screen = false;
};

TEST_F(VirtualPad, StickButtonsTriggersAndDisconnection) {
  const int a = attach();
  ASSERT_EQ(slots.size(), 1u);
  // SDL's stick up is negative; it sets `up`.
  axis(a, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_EQ(input.held, bit(Button::up));
  EXPECT_EQ(slots[0].last_y, 1);
  axis(a, SDL_CONTROLLER_AXIS_LEFTY, 20000);
  EXPECT_EQ(input.held, bit(Button::down));
  axis(a, SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(input.held, 0u);
  // Half way counts as centre, a little more as a direction.
  axis(a, SDL_CONTROLLER_AXIS_LEFTX, 16383);
  EXPECT_EQ(input.held, 0u);
  axis(a, SDL_CONTROLLER_AXIS_LEFTX, 17000);
  EXPECT_EQ(input.held, bit(Button::right) | bit(Button::p1_right));
  axis(a, SDL_CONTROLLER_AXIS_LEFTX, 0);
  // The right trigger presses from 0.75 and releases below 0.65; the left one does nothing.
  input.pressed = 0;
  trigger(a, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 24000);  // 0.73
  EXPECT_EQ(input.held, 0u);
  trigger(a, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 25000);  // 0.76
  EXPECT_EQ(input.held, bit(Button::action));
  EXPECT_EQ(input.pressed, bit(Button::action));
  trigger(a, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 22000);  // 0.67: still held
  EXPECT_EQ(input.held, bit(Button::action));
  trigger(a, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 21000);  // 0.64
  EXPECT_EQ(input.held, 0u);
  trigger(a, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  EXPECT_EQ(input.held, 0u);
  // Start: confirm outside a game, pause in one; its release clears both.
  input.pressed = 0;
  button(a, SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(input.pressed, bit(Button::confirm));
  game_screen = true;
  button(a, SDL_CONTROLLER_BUTTON_START, false);
  EXPECT_EQ(input.held, 0u);
  input.pressed = 0;
  button(a, SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(input.pressed, bit(Button::pause));
  button(a, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  button(a, SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(input.held, bit(Button::pause) | bit(Button::left) | bit(Button::p1_left) | bit(Button::action));
  // Disconnection releases every held bit and removes the slot.
  ASSERT_EQ(SDL_JoystickDetachVirtual(a), 0);
  pump();
  EXPECT_EQ(input.held, 0u);
  EXPECT_EQ(input.pressed, 0u);
  EXPECT_TRUE(slots.empty());
}

TEST_F(VirtualPad, SecondPadSteersTheSecondPlayerUntilTheFirstLeaves) {
  const int a = attach();
  const int b = attach();
  attached = {b};
  ASSERT_EQ(slots.size(), 2u);
  button(b, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  EXPECT_EQ(input.held, bit(Button::right) | bit(Button::p2_right));
  button(b, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  ASSERT_EQ(SDL_JoystickDetachVirtual(a), 0);
  pump();
  ASSERT_EQ(slots.size(), 1u);
  // The remaining pad's device index moved down to 0 once the first was detached.
  button(0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  EXPECT_EQ(input.held, bit(Button::right) | bit(Button::p1_right));
  attached = {0};
}

}  // namespace
