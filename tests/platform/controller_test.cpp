// The game controller through SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform_state.h"
#include "support/platform_session.h"

namespace torvane {
namespace {

// A virtual device attached for the test, with its joystick handle to set
// axes and buttons through.
struct VirtualDevice {
  // Stays -1 when attaching fails, and handle then stays null; the tests check handle before using
  // the device.
  int index = -1;
  SDL_Joystick* handle = nullptr;

  VirtualDevice(SDL_JoystickType type, int axes, int buttons) {
    // Zero hats; SDL returns the new device index, or a negative value on failure.
    index = SDL_JoystickAttachVirtual(type, axes, buttons, 0);
    if (index >= 0) handle = SDL_JoystickOpen(index);
  }
  ~VirtualDevice() { detach(); }
  void detach() {
    if (!handle) return;
    // The instance ID is read before closing, because the handle cannot be used afterwards.
    SDL_JoystickID id = SDL_JoystickInstanceID(handle);
    SDL_JoystickClose(handle);
    handle = nullptr;
    // Device indices shift as devices come and go, so the index is found again by instance ID
    // rather than taken from the constructor. A second call returns early on the null handle, so
    // the destructor after an explicit detach does nothing.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
  void axis(int a, Sint16 v) { SDL_JoystickSetVirtualAxis(handle, a, v); }
  void button(int b, bool down) { SDL_JoystickSetVirtualButton(handle, b, down ? 1 : 0); }
};

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The offscreen window never has the keyboard focus, and SDL ignores
    // devices while no window of the program has it. (SDL_Quit clears hints.)
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The session is made only after the hint is set, because SDL_Quit at the end of the previous
    // test cleared it.
    session.emplace();
    ASSERT_TRUE(session->ok()) << SDL_GetError();
  }
  // One frame: the events (which carry the device values), then the controller.
  ControllerState frame() {
    InputEvent input;
    // The input itself is discarded; the poll only has to pump the events that carry the device
    // values.
    Platform::poll(input);
    return Platform::poll_controller();
  }
  std::optional<test::PlatformSession> session;
};

TEST_F(ControllerTest, NoDeviceIsNotPresent) {
  ControllerState s = frame();
  EXPECT_FALSE(s.present);
  EXPECT_EQ(s.steer, 0);
}

// Axis values to set and buttons to press, followed by the controller state expected for them.
struct PadCase {
  const char* what;
  std::vector<std::pair<int, Sint16>> axes;
  std::vector<int> buttons;
  float steer, throttle, brake;
  bool turbo, handbrake, horn;
};

void expect_state(const ControllerState& s, const PadCase& c) {
  EXPECT_TRUE(s.present) << c.what;
  // The tolerance absorbs the float division, as in 16384 / 32767.
  EXPECT_NEAR(s.steer, c.steer, 0.001f) << c.what;
  EXPECT_NEAR(s.throttle, c.throttle, 0.001f) << c.what;
  EXPECT_NEAR(s.brake, c.brake, 0.001f) << c.what;
  EXPECT_EQ(s.turbo, c.turbo) << c.what;
  EXPECT_EQ(s.handbrake, c.handbrake) << c.what;
  EXPECT_EQ(s.horn, c.horn) << c.what;
}

TEST_F(ControllerTest, AGameControllerMapsSticksTriggersAndButtons) {
  VirtualDevice pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
  ASSERT_TRUE(pad.handle) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(pad.index));
  constexpr int kLeftX = SDL_CONTROLLER_AXIS_LEFTX, kLT = SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                kRT = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  // Trigger axes of the device rest at -32768; the controller reports them as 0..32767.
  const PadCase cases[] = {
      {"at rest", {}, {}, 0, 0, 0, false, false, false},
      {"stick full left", {{kLeftX, -32768}}, {}, -1, 0, 0, false, false, false},
      {"stick right", {{kLeftX, 32767}}, {}, 1, 0, 0, false, false, false},
      {"stick half right", {{kLeftX, 16384}}, {}, 16384 / 32767.0f, 0, 0, false, false, false},
      {"right trigger", {{kRT, 32767}}, {}, 0, 1, 0, false, false, false},
      {"left trigger", {{kLT, 32767}}, {}, 0, 0, 1, false, false, false},
      {"left trigger half", {{kLT, 0}}, {}, 0, 0, 16384 / 32767.0f, false, false, false},
      {"A", {}, {SDL_CONTROLLER_BUTTON_A}, 0, 1, 0, false, false, false},
      {"X", {{kLT, 0}}, {SDL_CONTROLLER_BUTTON_X}, 0, 0, 1, false, false, false},
      {"Y", {}, {SDL_CONTROLLER_BUTTON_Y}, 0, 0, 0, true, false, false},
      {"right shoulder", {}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, 0, 0, 0, true, false, false},
      {"B", {}, {SDL_CONTROLLER_BUTTON_B}, 0, 0, 0, false, true, false},
      {"left shoulder", {}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, 0, 0, 0, false, true, false},
      {"left stick", {}, {SDL_CONTROLLER_BUTTON_LEFTSTICK}, 0, 0, 0, false, false, true},
      {"others", {}, {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                      SDL_CONTROLLER_BUTTON_DPAD_UP}, 0, 0, 0, false, false, false},
  };
  // Raw trigger values map from -32768..32767 onto 0..32767: a raw 0 reads as 16384, so "left
  // trigger half" expects a brake of 16384/32767, about 0.5. Button X forces a full brake over the
  // half-pressed trigger, and A gives full throttle.
  for (const PadCase& c : cases) {
    // Every case starts from rest, with stick axes at 0, the trigger axes (from kLT on) at -32768
    // and all buttons up, so no value carries over from the previous case.
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) pad.axis(a, a >= kLT ? -32768 : 0);
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) pad.button(b, false);
    for (auto [a, v] : c.axes) pad.axis(a, v);
    for (int b : c.buttons) pad.button(b, true);
    expect_state(frame(), c);
  }
  // The device went through SDL's game controller interface and not through the raw joystick one.
  EXPECT_TRUE(PlatformAccess()->controller);
  EXPECT_FALSE(PlatformAccess()->joystick);
}

TEST_F(ControllerTest, APlainJoystickSteersWithAxis0AndDrivesWithAxis1) {
  struct Device {
    int axes, buttons;
    std::vector<PadCase> cases;
  };
  // Raw -32767 on axis 1 gives full throttle and 16384 gives a brake of 16384/32767; buttons 0, 1
  // and 2 give turbo, handbrake and horn.
  const Device devices[] = {
      {1, 3,
       {{"one axis pushed away", {{0, -32768}}, {}, -1, 0, 0, false, false, false},
        {"one axis, buttons", {{0, 32767}}, {0, 1, 2}, 1, 0, 0, true, true, true}}},
      {2, 1,
       {{"stick away", {{1, -32767}}, {}, 0, 1, 0, false, false, false},
        {"stick back", {{1, 16384}}, {}, 0, 0, 16384 / 32767.0f, false, false, false},
        {"one button", {}, {0}, 0, 0, 0, true, false, false}}},
  };
  for (const Device& d : devices) {
    VirtualDevice stick(SDL_JOYSTICK_TYPE_UNKNOWN, d.axes, d.buttons);
    ASSERT_TRUE(stick.handle) << SDL_GetError();
    // An unknown type is not recognised as a game controller, so the platform must read it as a
    // plain joystick.
    ASSERT_FALSE(SDL_IsGameController(stick.index));
    for (const PadCase& c : d.cases) {
      for (int a = 0; a < d.axes; ++a) stick.axis(a, 0);
      for (int b = 0; b < d.buttons; ++b) stick.button(b, false);
      for (auto [a, v] : c.axes) stick.axis(a, v);
      for (int b : c.buttons) stick.button(b, true);
      expect_state(frame(), c);
    }
    // Once the device is gone, the very next frame reports no device.
    stick.detach();
    EXPECT_FALSE(frame().present);
  }
}

TEST_F(ControllerTest, TheFirstDeviceInIndexOrderIsTaken) {
  VirtualDevice stick(SDL_JOYSTICK_TYPE_UNKNOWN, 1, 0);
  VirtualDevice pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
  ASSERT_TRUE(stick.handle && pad.handle);
  // The joystick is attached first and gets the lower index, so taking it shows that index order
  // wins over the game controller type.
  ASSERT_LT(stick.index, pad.index);
  EXPECT_TRUE(frame().present);
  EXPECT_TRUE(PlatformAccess()->joystick);
  EXPECT_FALSE(PlatformAccess()->controller);
}

TEST_F(ControllerTest, ADetachedDeviceIsDroppedAndANewOneOpened) {
  auto pad = std::make_unique<VirtualDevice>(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                             SDL_CONTROLLER_BUTTON_MAX);
  ASSERT_TRUE(pad->handle);
  EXPECT_TRUE(frame().present);
  pad->detach();
  // The platform drops the detached controller within one frame.
  EXPECT_FALSE(frame().present);
  EXPECT_FALSE(PlatformAccess()->controller);

  VirtualDevice stick(SDL_JOYSTICK_TYPE_UNKNOWN, 1, 0);
  // Set before the frame, so its first poll already sees full right and reports exactly 1.0.
  stick.axis(0, 32767);
  ControllerState s = frame();
  EXPECT_TRUE(s.present);
  EXPECT_EQ(s.steer, 1.0f);
  EXPECT_TRUE(PlatformAccess()->joystick);

  // The joystick is detached and a game controller attached before a single frame runs; that frame
  // must drop the one and open the other, with button A giving full throttle.
  stick.detach();
  auto again = std::make_unique<VirtualDevice>(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX);
  again->button(SDL_CONTROLLER_BUTTON_A, true);
  s = frame();
  EXPECT_TRUE(s.present);
  EXPECT_EQ(s.throttle, 1.0f);
  EXPECT_TRUE(PlatformAccess()->controller);
  EXPECT_FALSE(PlatformAccess()->joystick);
}

}  // namespace
}  // namespace torvane
