/*
 * Tests the script layer. split_script and read_script turn text or a file into command lines, and
 * parse_script_command turns one line into a kind, a name and two integers. script_key_code maps
 * key names to SDL key codes. run_script_step advances a PlatformState to a given millisecond
 * clock, queuing SDL events, holding keys and setting the next wait. The ScriptStep fixture starts
 * SDL video offscreen and empties the queue first, so each test sees only the events its script
 * queued.
 */
#include "platform/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "support/bytes.h"
#include "support/platform_session.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using ::testing::ElementsAre;

TEST(SplitScript, CrLfLinesReadLikeLfLinesAndCommentsAndEmptyLinesGo) {
  // Leading and trailing spaces are kept, and empty lines and "#" lines are dropped. In the CRLF
  // input, "\r\r\n" ends "quit " just like "\n", and a final line end adds no empty line.
  std::vector<std::string> expected{"wait 5", " wait 6", "quit ", "quit"};
  EXPECT_EQ(split_script("wait 5\n\n# a comment\n wait 6\nquit \nquit"), expected);
  EXPECT_EQ(split_script("wait 5\r\n\r\n# a comment\r\n wait 6\r\nquit \r\r\nquit\r\n"), expected);
  // Empty text gives no lines at all, not one empty line.
  EXPECT_TRUE(split_script("").empty());
  // Bytes that are not UTF-8 become U+FFFD.
  EXPECT_THAT(split_script("text \xff"), ElementsAre("text \xEF\xBF\xBD"));
}

// A script that cannot be read gives its reason and no lines, as every
// file the program reads; one larger than any script is refused unread (a
// sparse one of 64 GiB held the start).
TEST(ReadScript, AnUnreadableFileGivesItsReasonAndNoLines) {
  test::TempDir tmp;
  std::filesystem::create_directory(tmp.sub("folder"));
  test::write_text(tmp.sub("large.txt"), "wait 10\nquit\n");
  // Growing the file past kMaxScriptFileBytes pads it with zero bytes, so the size check alone
  // decides the refusal.
  std::filesystem::resize_file(tmp.sub("large.txt"), kMaxScriptFileBytes + 1);
  test::write_text(tmp.sub("sparse.txt"), "quit\n");
  // 64 shifted left by 30 is 68719476736, the size the expected reason names.
  std::filesystem::resize_file(tmp.sub("sparse.txt"), std::uint64_t{64} << 30);
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"/no/such/script.txt", "No such file or directory"},
      {tmp.sub("folder"), "Is a directory"},
      {tmp.sub("large.txt"), fmt::format("too large: {} bytes", kMaxScriptFileBytes + 1)},
      {tmp.sub("sparse.txt"), "too large: 68719476736 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Every failure case must give both its reason string and an empty line list.
    const ScriptFile script = read_script(c.path);
    EXPECT_EQ(script.error, c.reason);
    EXPECT_TRUE(script.lines.empty());
  }

  test::write_text(tmp.sub("s.txt"), "# test\r\nwait 10\r\nquit\r\n");
  const ScriptFile script = read_script(tmp.sub("s.txt"));
  // A readable file gives an empty error, with the comment line dropped and the CRLF ends
  // stripped.
  EXPECT_EQ(script.error, "");
  EXPECT_THAT(script.lines, ElementsAre("wait 10", "quit"));
}

TEST(ParseScriptCommand, MatchesCommandsExactly) {
  using K = ScriptCommandKind;
  struct Case {
    std::string line;
    K kind;
    std::string name;
    std::int32_t a, b;
  };
  // The command word must be lowercase and exact. "quit" and "pointer" match only with nothing
  // after them, and the other commands need a following space. A leading space gives Skip. A
  // missing number reads as 0 ("hold a", "click -5"), and so does a non-numeric one ("wait x"),
  // but a command with no argument at all, such as "wait" or "click", is Skip.
  const Case cases[] = {
      {"quit", K::Quit, "", 0, 0},
      {"quit ", K::Skip, "", 0, 0},
      {"Quit", K::Skip, "", 0, 0},
      {"qui", K::Skip, "", 0, 0},
      {"key ", K::Key, "", 0, 0},
      {"key enter", K::Key, "enter", 0, 0},
      {"keys a", K::Skip, "", 0, 0},
      {"wait 200", K::Wait, "", 200, 0},
      {"wait", K::Skip, "", 0, 0},
      {"wait x", K::Wait, "", 0, 0},
      {"waiting 5", K::Skip, "", 0, 0},
      {" wait 5", K::Skip, "", 0, 0},
      {"hold left 300", K::Hold, "left", 300, 0},
      {"hold a", K::Hold, "a", 0, 0},
      {"text hello world", K::Text, "hello world", 0, 0},
      {"shot a.png", K::Shot, "a.png", 0, 0},
      {"shot ", K::Shot, "", 0, 0},
      {"glshot b.png", K::GlShot, "b.png", 0, 0},
      {"click 400 300", K::Click, "", 400, 300},
      {"click -5", K::Click, "", -5, 0},
      {"click", K::Skip, "", 0, 0},
      {"screenshot a.png", K::Skip, "", 0, 0},
      {"pointer", K::Pointer, "", 0, 0},
      {"pointer ", K::Skip, "", 0, 0},
  };
  for (const Case& c : cases) {
    ScriptCommand got = parse_script_command(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    EXPECT_EQ(got.name, c.name) << c.line;
    EXPECT_EQ(got.a, c.a) << c.line;
    EXPECT_EQ(got.b, c.b) << c.line;
  }
}

TEST(ParseScriptCommand, TextKeepsAtMost31BytesAndNeverHalfACharacter) {
  std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  // Forty letters are cut to their first 31 bytes.
  EXPECT_EQ(parse_script_command("text " + forty).name, forty.substr(0, 31));
  // "é" is two bytes: at bytes 30..31 it would be cut in half, so it goes.
  std::string thirty(30, 'x');
  // Thirty bytes plus the two-byte character make 32, over 31, so the whole character is dropped
  // rather than split.
  EXPECT_EQ(parse_script_command("text " + thirty + "\xC3\xA9").name, thirty);
  // Twenty-nine plus two is exactly 31, so the character stays and only "z" is cut.
  EXPECT_EQ(parse_script_command("text " + std::string(29, 'x') + "\xC3\xA9z").name,
            std::string(29, 'x') + "\xC3\xA9");
  // A four-byte character starting at byte 29.
  EXPECT_EQ(parse_script_command("text " + std::string(29, 'x') + "\xF0\x9F\x98\x80").name, std::string(29, 'x'));
}

TEST(ScriptKeyCode, NamesGiveSdlKeyCodes) {
  struct Case {
    std::string name;
    std::int32_t code;
  };
  // Only "f1" to "f12" give function keys, and other names starting with "f" fall back to the byte
  // 'f'. Matching is case sensitive: "Enter" gives 'E' while "enter" gives 13. Named keys give
  // their ASCII control codes, an empty name gives 0, and a UTF-8 character gives its code point.
  const Case cases[] = {
      {"f1", SDLK_F1},    {"f10", SDLK_F10},        {"f12", SDLK_F12},     {"f13", 'f'},   {"f", 'f'},
      {"fx", 'f'},        {"f0", 'f'},              {"Enter", 'E'},        {"enter", 13},  {"tab", 9},
      {"space", 32},      {"escape", 27},           {"backspace", 8},      {"up", SDLK_UP}, {"down", SDLK_DOWN},
      {"left", SDLK_LEFT}, {"right", SDLK_RIGHT},   {"a", 'a'},            {"7", '7'},     {"", 0},
      {"\xC3\xA9", 0xE9},
  };
  for (const Case& c : cases) EXPECT_EQ(script_key_code(c.name), c.code) << c.name;
}

// Script steps with the clock in the test's hands. SDL's video is started
// for its key map and event queue.
class ScriptStep : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_offscreen_video();
    // SDL must be initialised before events can be pushed. Draining right after drops whatever SDL
    // queued at startup.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    test::drain_events();
  }
  // Quitting SDL after each test leaves the next test a fresh event queue.
  void TearDown() override { SDL_Quit(); }

  // The events a script can queue, in order.
  static std::vector<SDL_Event> script_events() {
    std::vector<SDL_Event> out;
    // Only the event types a script can queue are kept, so window or other startup events do not
    // upset the counts.
    for (const SDL_Event& e : test::drain_events()) {
      switch (e.type) {
        case SDL_QUIT:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          out.push_back(e);
          break;
        default:
          break;
      }
    }
    return out;
  }

  // A fresh PlatformState per test, holding the script lines, the next line index, the wait
  // deadline and the held keys.
  PlatformState p;
};

TEST_F(ScriptStep, AKeyIsHeld100MsAndTheNextLineWaits50Ms) {
  p.script_lines = {"wait 500", "key enter", "quit"};
  // The step at 1000 runs "wait 500" and sets the deadline to 1500, so the step at 1499 is one
  // millisecond short.
  EXPECT_FALSE(run_script_step(p, 1000));
  EXPECT_TRUE(script_events().empty());
  EXPECT_FALSE(run_script_step(p, 1499));
  EXPECT_TRUE(script_events().empty());

  EXPECT_FALSE(run_script_step(p, 1500));
  auto events = script_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, SDL_KEYDOWN);
  EXPECT_EQ(events[1].type, SDL_KEYUP);
  for (const auto& e : events) {
    EXPECT_EQ(e.key.keysym.sym, SDLK_RETURN);
    EXPECT_EQ(e.key.keysym.scancode, SDL_SCANCODE_RETURN);
    EXPECT_EQ(e.key.windowID, 0u);
    EXPECT_EQ(e.key.repeat, 0);
  }
  // The hold counts from the press at 1500, so the key is held through 1599 and released at 1600.
  // Any other scancode is not held.
  EXPECT_TRUE(script_holds_key(p, SDL_SCANCODE_RETURN, 1599));
  EXPECT_FALSE(script_holds_key(p, SDL_SCANCODE_RETURN, 1600));
  EXPECT_FALSE(script_holds_key(p, SDL_SCANCODE_SPACE, 1550));

  // After the key line the deadline is 1500 + 50 = 1550, so "quit" waits until then.
  EXPECT_FALSE(run_script_step(p, 1549));
  EXPECT_TRUE(script_events().empty());
  EXPECT_FALSE(run_script_step(p, 1550));
  events = script_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, SDL_QUIT);
  // 3 means every line has run.
  EXPECT_EQ(p.next_script_line, 3u);
}

TEST_F(ScriptStep, AFifthHoldWhileFourRunIsSkipped) {
  p.script_lines = {"hold a 1000", "hold b 1000", "hold c 1000", "hold d 1000", "hold e 1000", "hold f 0"};
  // All hold lines run in this one step without waiting. Only four keys fit, so "hold e" is
  // skipped for good rather than put off.
  EXPECT_FALSE(run_script_step(p, 100));
  for (SDL_Scancode held : {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D})
    EXPECT_TRUE(script_holds_key(p, held, 1099)) << held;
  EXPECT_FALSE(script_holds_key(p, SDL_SCANCODE_E, 100));
  EXPECT_FALSE(script_holds_key(p, SDL_SCANCODE_A, 1100));

  // Once they have run out, a slot is free again.
  p.script_lines.push_back("hold e 50");
  // By 1100 the first four holds (100 + 1000) have ended, so "hold e 50" gets a slot and is held
  // from 1100 through 1149.
  EXPECT_FALSE(run_script_step(p, 1100));
  EXPECT_TRUE(script_holds_key(p, SDL_SCANCODE_E, 1149));
  EXPECT_FALSE(script_holds_key(p, SDL_SCANCODE_E, 1150));
}

TEST_F(ScriptStep, TextClickAndGlshotQueueTheirEvents) {
  std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  p.script_lines = {"text " + forty, "glshot g.png", "click 400 300", "click 7 9"};
  // Text, glshot and the first click run in one step at 0. The click then starts a 50 ms wait, so
  // "click 7 9" has not run yet.
  EXPECT_FALSE(run_script_step(p, 0));
  // A glshot is stored in pending_glshot and queues no event of its own.
  EXPECT_EQ(p.pending_glshot, "g.png");
  auto events = script_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, SDL_TEXTINPUT);
  EXPECT_EQ(std::string(events[0].text.text), forty.substr(0, 31));
  EXPECT_EQ(events[1].type, SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(events[2].type, SDL_MOUSEBUTTONUP);
  for (int i : {1, 2}) {
    EXPECT_EQ(events[i].button.button, SDL_BUTTON_LEFT);
    // The mouse id compares equal to -1 cast to Uint32, a value with all bits set.
    EXPECT_EQ(events[i].button.which, static_cast<Uint32>(-1));
    EXPECT_EQ(events[i].button.windowID, 0u);
    EXPECT_EQ(events[i].button.x, 400);
    EXPECT_EQ(events[i].button.y, 300);
  }
  // 0 + 50: a click waits as long as a key press does.
  EXPECT_EQ(p.script_wait_until, 50u);
  EXPECT_FALSE(run_script_step(p, 49));
  EXPECT_TRUE(script_events().empty());
}

TEST_F(ScriptStep, AShotReturnsTheCallbackAndIsSkippedWithoutOne) {
  p.script_lines = {"shot one.png", "shot two.png", "quit"};
  std::vector<std::string> shots;
  // With no screenshot_callback, both shot lines are skipped and "quit" runs in the same step, so
  // nothing is returned.
  auto first = run_script_step(p, 0);
  EXPECT_FALSE(first);
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(p.next_script_line, 3u);

  // The lines are rewound so they run again, this time with a callback set.
  p.next_script_line = 0;
  p.screenshot_callback = [&](const std::string& file) {
    shots.push_back(file);
    return std::string();
  };
  // While a callback is set, each step stops at a shot line and hands back the file and callback.
  // The loop makes the call and steps again until a step returns no request, and that last step
  // has run "quit".
  for (auto request = run_script_step(p, 0); request; request = run_script_step(p, 0))
    request->callback(request->file);
  EXPECT_THAT(shots, ElementsAre("one.png", "two.png"));
  EXPECT_EQ(p.next_script_line, 3u);
}

TEST_F(ScriptStep, ANegativeWaitDoesNotStopTheScript) {
  p.script_lines = {"wait -5", "quit"};
  // A negative wait does not hold the script back, so "quit" runs in the same step and queues the
  // single event.
  EXPECT_FALSE(run_script_step(p, 3));
  ASSERT_EQ(script_events().size(), 1u);
}

}  // namespace
}  // namespace torvane
