/*
 * Drives Platform::poll, key_down, script lines and append_typed_text through a real platform
 * session, with SDL events pushed by hand. PollTest polls once in SetUp, so each test starts from
 * an empty frame. Key, backspaces, text and the press and release flags last one poll, while
 * button_held and quit carry over. Script lines are set through a PlatformAccess scope that ends
 * before the poll, because poll takes the platform itself. Held keys are written straight into
 * SDL's keyboard array.
 */
#include "platform/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/script.h"
#include "support/platform_session.h"

namespace torvane {
namespace {

void push_key(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  // The scancode is filled in to match the keycode, so code that reads either one sees the same
  // key.
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

void push_button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.ok()) << SDL_GetError();
    Platform::poll(input);
  }
  test::PlatformSession session;
  InputEvent input;
};

TEST_F(PollTest, TheLastKeyOfAFrameCountsAndBackspacesAreCounted) {
  push_key(SDLK_a);
  push_key(SDLK_b);
  // Poll returns false while nothing asked to quit; key keeps only the last key of the frame.
  EXPECT_FALSE(Platform::poll(input));
  EXPECT_EQ(input.key, 'b');
  EXPECT_EQ(input.backspaces, 0);

  push_key(SDLK_BACKSPACE);
  push_key(SDLK_BACKSPACE);
  Platform::poll(input);
  // Both backspaces fall in one frame, so key is 8 and the count is 2; the next empty poll resets
  // both.
  EXPECT_EQ(input.key, 8);
  EXPECT_EQ(input.backspaces, 2);

  Platform::poll(input);
  EXPECT_EQ(input.key, 0);
  EXPECT_EQ(input.backspaces, 0);
}

TEST_F(PollTest, KeyCodesOfTheFrame) {
  struct Case {
    SDL_Keycode sdl;
    std::int32_t key;
  };
  // F1 and left Ctrl have no code of their own and leave key at 0.
  const Case cases[] = {{SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_UP, 256},
                        {SDLK_DOWN, 257},  {SDLK_LEFT, 258},    {SDLK_RIGHT, 259}, {SDLK_SPACE, 32},
                        {SDLK_z, 'z'},     {SDLK_DELETE, 127},  {SDLK_F1, 0},      {SDLK_LCTRL, 0}};
  for (const Case& c : cases) {
    push_key(c.sdl);
    Platform::poll(input);
    EXPECT_EQ(input.key, c.key) << SDL_GetKeyName(c.sdl);
  }
}

TEST_F(PollTest, TypedTextArrivesAsCharactersUpTo255) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, "h\xC5\x81\xC3\xA9\xE2\x82\xAC!");  // h, U+0141, é, €, !
  SDL_PushEvent(&e);
  std::strcpy(e.text.text, "x");
  SDL_PushEvent(&e);
  // The two text events of one frame are joined in order, each cut by the rules checked in
  // AppendTypedText below.
  Platform::poll(input);
  EXPECT_EQ(input.text, "hA\xC3\xA9!x");
  Platform::poll(input);
  EXPECT_EQ(input.text, "");
}

TEST(AppendTypedText, KeepsOneAndTwoByteCharactersOnly) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"\xC5\x81", "A"},                    // U+0141: its low 8 bits
      {"\xC3\xBF", "\xC3\xBF"},             // U+00FF stays
      {"\xC4\x80", ""},                     // U+0100 would be a NUL
      {"\xE2\x82\xAC", ""},                 // three bytes: all dropped
      {"\xF0\x9F\x98\x80z", "z"},           // four bytes: all dropped
      {"\x80\xBFq", "q"},                   // stray continuation bytes
      {"\xC3", ""},                         // a lead byte at the end
  };
  for (const Case& c : cases) {
    // The "<" prefix shows that the text is appended and that dropped bytes leave earlier text
    // alone.
    std::string text = "<";
    append_typed_text(text, c.bytes);
    EXPECT_EQ(text, std::string("<") + c.text) << c.bytes;
  }
}

TEST_F(PollTest, OnlyTheLeftButtonCounts) {
  push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20);
  push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 20);
  Platform::poll(input);
  EXPECT_FALSE(input.button_pressed);
  EXPECT_FALSE(input.button_released);
  EXPECT_FALSE(input.button_held);
  // Right-button events move neither the flags nor the mouse position, which stays at 0,0.
  EXPECT_EQ(input.mouse_x, 0);
  EXPECT_EQ(input.mouse_y, 0);

  push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
  Platform::poll(input);
  EXPECT_TRUE(input.button_pressed);
  EXPECT_TRUE(input.button_held);
  EXPECT_EQ(input.mouse_x, 10);
  EXPECT_EQ(input.mouse_y, 20);

  // With no new events, pressed lasts only its own frame while held stays until the release.
  Platform::poll(input);
  EXPECT_FALSE(input.button_pressed);
  EXPECT_TRUE(input.button_held);

  push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21);
  Platform::poll(input);
  EXPECT_TRUE(input.button_released);
  EXPECT_FALSE(input.button_held);
  EXPECT_EQ(input.mouse_x, 11);
}

TEST_F(PollTest, KeyDownReadsBothKeysOfCtrlShiftAltAndEnter) {
  // SDL's keyboard state, set directly: no keyboard reaches the offscreen driver.
  int length = 0;
  // SDL's own array is written in place; each case sets its key back to 0 so later cases start
  // with every key up.
  auto* state = const_cast<Uint8*>(SDL_GetKeyboardState(&length));
  struct Case {
    SDL_Scancode scancode;
    std::int32_t virtual_key;
  };
  const Case cases[] = {{SDL_SCANCODE_LCTRL, 17},  {SDL_SCANCODE_RCTRL, 17},  {SDL_SCANCODE_LSHIFT, 16},
                        {SDL_SCANCODE_RSHIFT, 16}, {SDL_SCANCODE_LALT, 18},   {SDL_SCANCODE_RALT, 18},
                        {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_Q, 'Q'},
                        {SDL_SCANCODE_7, '7'},     {SDL_SCANCODE_0, '0'},     {SDL_SCANCODE_F12, 123},
                        {SDL_SCANCODE_KP_0, 96},   {SDL_SCANCODE_KP_9, 105},  {SDL_SCANCODE_LEFT, 37},
                        {SDL_SCANCODE_DOWN, 40}};
  for (const Case& c : cases) {
    // Checked up first, so the true that follows comes from this scancode alone.
    EXPECT_FALSE(Platform::key_down(c.virtual_key)) << c.scancode;
    state[c.scancode] = 1;
    EXPECT_TRUE(Platform::key_down(c.virtual_key)) << c.scancode;
    state[c.scancode] = 0;
  }
  // Only the right-hand key of the pair counts twice, not any other.
  state[SDL_SCANCODE_RCTRL] = 1;
  EXPECT_FALSE(Platform::key_down(18));
  state[SDL_SCANCODE_RCTRL] = 0;
}

TEST_F(PollTest, AnUnlistedVirtualKeyIsNeverHeld) {
  int length = 0;
  auto* state = const_cast<Uint8*>(SDL_GetKeyboardState(&length));
  std::vector<Uint8> saved(state, state + length);
  // With every scancode down and two keys held by the script, the listed codes must still read
  // false, while 'A' shows that key_down does answer in this state; the saved copy is put back at
  // the end.
  std::fill(state, state + length, 1);
  {
    PlatformAccess p;
    p->script_lines = {"hold insert 5000", "hold a 5000"};
  }
  Platform::poll(input);
  for (std::int32_t key : {45, 0, -1, 91, 124, 200, 256, 1 << 20}) EXPECT_FALSE(Platform::key_down(key)) << key;
  EXPECT_TRUE(Platform::key_down('A'));
  std::copy(saved.begin(), saved.end(), state);
}

TEST_F(PollTest, AScriptedKeyArrivesAndIsHeld) {
  {
    PlatformAccess p;
    p->script_lines = {"key escape", "quit"};
  }
  const std::uint32_t before = SDL_GetTicks();
  // The key line ends the script's run for this poll, so quit only runs on the next one.
  EXPECT_FALSE(Platform::poll(input));
  EXPECT_EQ(input.key, 27);
  const bool held = Platform::key_down(27);
  // Held for 100 ms from the tick the line ran: certainly at a tick before
  // the poll, and seen by key_down unless a loaded machine held this thread
  // up for longer than that.
  EXPECT_TRUE(script_holds_key(*PlatformAccess(), SDL_GetScancodeFromKey(SDLK_ESCAPE), before));
  if (SDL_GetTicks() - before < 100) {
    EXPECT_TRUE(held);
  }
  EXPECT_FALSE(Platform::key_down(13));
  // 120 ms is past the 100 ms hold, so the key reads as up again.
  SDL_Delay(120);
  EXPECT_FALSE(Platform::key_down(27));
  // The quit line runs now, and poll reports it by returning true.
  EXPECT_TRUE(Platform::poll(input));
  EXPECT_TRUE(input.quit);
  EXPECT_TRUE(Platform::quit_requested());
  // The quit flag stays.
  Platform::poll(input);
  EXPECT_TRUE(input.quit);
}

TEST_F(PollTest, AScriptedClickIsInCanvasCoordinatesAlready) {
  // A 1000x600 window letterboxes the canvas, yet the click still reads 400,300, so scripted
  // positions skip the window-to-canvas mapping.
  SDL_SetWindowSize(PlatformAccess()->window, 1000, 600);
  {
    PlatformAccess p;
    p->script_lines = {"click 400 300"};
  }
  Platform::poll(input);
  EXPECT_TRUE(input.button_pressed);
  EXPECT_TRUE(input.button_released);
  // Press and release fall in the same frame, so the button is not left held.
  EXPECT_FALSE(input.button_held);
  EXPECT_EQ(input.mouse_x, 400);
  EXPECT_EQ(input.mouse_y, 300);
}

TEST_F(PollTest, TheShotCallbackRunsWithThePlatformReleased) {
  std::vector<std::string> shots;
  Platform::set_screenshot_callback([&](const std::string& file) {
    // A nested access to the platform would end the program here.
    EXPECT_FALSE(Platform::is_headless());
    shots.push_back(file);
    return std::string();
  });
  {
    PlatformAccess p;
    p->script_lines = {"shot a.png", "shot b.png", "key a", "shot c.png"};
  }
  Platform::poll(input);
  // c.png is not taken because "key a" ended this poll's script run.
  EXPECT_THAT(shots, ::testing::ElementsAre("a.png", "b.png"));
  EXPECT_EQ(input.key, 'a');
}

TEST_F(PollTest, ThePointerHidesForAsLongAsAskedAndTheScriptTellsWhich) {
  // Adds a "pointer" line and returns what the poll that runs it printed.
  auto script_says = [&] {
    PlatformAccess()->script_lines.push_back("pointer");
    ::testing::internal::CaptureStdout();
    Platform::poll(input);
    return ::testing::internal::GetCapturedStdout();
  };
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(script_says(), "pointer shown\n");
  {
    // The cursor stays hidden for this object's lifetime and shows again once it is gone.
    const PointerHidden hidden;
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(script_says(), "pointer hidden\n");
  }
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(script_says(), "pointer shown\n");
}

TEST(HeadlessPoll, RunsNoScriptAndReportsNothing) {
  WindowConfig config;
  config.headless = true;
  test::PlatformSession session(config);
  ASSERT_TRUE(session.ok());
  {
    PlatformAccess p;
    p->script_lines = {"quit"};
  }
  InputEvent input;
  input.key = 5;
  input.text = "x";
  EXPECT_FALSE(Platform::poll(input));
  EXPECT_EQ(input.key, 0);
  EXPECT_EQ(input.text, "");
  // No script line ran, yet has_script stays true because the lines are still queued; key, text
  // and every device query report nothing.
  EXPECT_EQ(PlatformAccess()->next_script_line, 0u);
  EXPECT_FALSE(Platform::key_down('A'));
  EXPECT_FALSE(Platform::poll_controller().present);
  EXPECT_FALSE(Platform::begin_gl_frame().ok);
  EXPECT_TRUE(Platform::has_script());
}

}  // namespace
}  // namespace torvane
