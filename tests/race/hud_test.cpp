/*
 * Exercises draw_hud by recording its GL calls and decoding them back into what was drawn. The
 * fixture gives each overlay element and string its own x coordinate and makes every glyph's
 * texture equal its character code. That lets drawn() turn translations into element names and
 * runs of texture binds into text. Tests compare the decoded list, or its head or tail, for each
 * race state, and also check the dashboard settings and the number and time formatting helpers.
 */
#include "race/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "game/race_rules.h"
#include "plix/inifile.h"
#include "race/communicator.h"
#include "support/gl_recorder.h"

namespace torvane {
namespace {

// Every name the HUD may draw. In the test overlay element k stands at
// x = 1000 + k and string k at x = 2000 + k, and each glyph's texture is its
// character code, so the recorded calls tell what was drawn.
const char* const kElements[] = {
    "OVL_SPEEDOMETER_BODY", "OVL_SPEEDOMETER_STRIPES", "OVL_SPEEDOMETER_DIAL", "OVL_SPEEDOMETER_DOP",
    "OVL_SPEEDOMETER_HLTH_BK", "OVL_SPEEDOMETER_HLTH", "OVL_SPEEDOMETER_TURBODIAL", "OVL_SPEEDOMETER_TURBODOP",
    "OVL_SPEEDOMETER_RED_LED", "OVL_SPEEDOMETER_RED_GLOW", "OVL_SPEEDOMETER_RED_LUD", "OVL_SPEEDOMETER_GRN_LED",
    "OVL_SPEEDOMETER_GRN_GLOW", "OVL_SPEEDOMETER_GRN_LUD", "OVL_SPEEDOMETER_GLAS", "OVL_START_DIGIT_1",
    "OVL_START_DIGIT_2", "OVL_START_DIGIT_3", "OVL_START_GO", "OVL_REQUESTOR_BODY", "OVL_TURNAROUND_FRAME",
    "OVL_DIRECTION_GOLEFT", "OVL_DIRECTION_GORIGHT", "OVL_DIRECTION_GOBOTH", "OVL_DIRECTION_GOZIGZAG",
    "OVL_COMMUNICATOR_GLAS1", "OVL_COMMUNICATOR_GLAS2", "OVL_COMMUNICATOR_BODY", "OVL_COMMUNICATOR_HLTH_BK",
    "OVL_COMMUNICATOR_HLTH", "OVL_COMMUNICATOR_RED_LED", "OVL_COMMUNICATOR_RED_GLOW", "OVL_COMMUNICATOR_RED_LUD",
    "PHOTO", "OVL_PLAYER_OUTLINE", "PORTRAIT_A", "PORTRAIT_B"};
// String k is placed at x = 2000 + k, so the first vertex of its text names it.
const char* const kStrings[] = {"STRING_RACE_TIME_VALUE", "STRING_COUNTDOWN_TIMER", "STRING_CUR_LAP",
                                "STRING_CUR_POS", "STRING_EURO_SIGN", "STRING_EURO_MONEY", "STRING_GAME_TEXT",
                                "STRING_ARRESTED", "STRING_FINISH_TEXT", "STRING_RACE_OVER",
                                "STRING_PAUZE_HEADER", "STRING_QUIT_HEADER", "STRING_0_COMMUNICATOR",
                                "STRING_1_COMMUNICATOR", "STRING_2_COMMUNICATOR", "STRING_3_COMMUNICATOR"};
// Element offsets start at 1000 and string offsets at 2000, so the two ranges never overlap for
// these list sizes.
constexpr float kElementX = 1000.0f;
constexpr float kStringX = 2000.0f;

struct HudFixture {
  test::GlRecorder recorder;
  TextureCache textures{nullptr};
  HudState hud;
  RaceProgress progress;
  HudPlayer player;

  HudFixture() {
    // One triangle mesh shared by every element; only each element's position tells them apart.
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices.resize(3);
    mesh->indices = {0, 1, 2};
    for (std::size_t k = 0; k < std::size(kElements); ++k) {
      OverlayElement e;
      e.x = kElementX + static_cast<float>(k);
      e.mesh = mesh;
      hud.overlay.elements[kElements[k]] = e;
    }
    for (std::size_t k = 0; k < std::size(kStrings); ++k) {
      OverlayString s;
      s.x = kStringX + static_cast<float>(k);
      s.text = "own";
      hud.overlay.strings[kStrings[k]] = s;
    }
    // Printable codes 32 to 126 each get a unit glyph whose texture is the code itself.
    for (std::int32_t c = 32; c < 127; ++c)
      hud.overlay.glyphs[c] = OverlayGlyph{static_cast<std::uint32_t>(c), 0, 0, 1, 1, 1, 1};
    hud.overlay.digit_width = 1;
    progress.status = kStatusRacing;
    progress.race_time = 5.0f;
    // The player points into this fixture's own progress, so a copy of the fixture would still
    // point at the original's.
    player.progress = &progress;
  }

  // What was drawn, in order: "E NAME" for an element (with " x=x_scale"
  // when not 1), "S NAME text" for a string, "T text" for free text.
  std::vector<std::string> drawn() {
    std::vector<std::string> out;
    const auto& calls = recorder.calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const test::GlCall& c = calls[i];
      // A translation whose x falls in the element range names that element. The call right after
      // it is read as the element's scale and is shown only when its x is not 1.
      if (c.name == "glTranslatef" && c.args[0] >= kElementX && c.args[0] < kStringX) {
        std::string entry = std::string("E ") + kElements[static_cast<std::size_t>(c.args[0] - kElementX)];
        const test::GlCall& scale = calls[i + 1];
        if (scale.args[0] != 1.0) entry += " x=" + std::to_string(scale.args[0]);
        out.push_back(entry);
      } else if (c.name == "glBindTexture" && c.args[1] >= 32 && c.args[1] < 127) {
        std::string text;
        float x0 = 0;
        bool first = true;
        for (; i < calls.size() && calls[i].name != "glDisable"; ++i) {
          if (calls[i].name == "glBindTexture") text += static_cast<char>(calls[i].args[1]);
          if (first && calls[i].name == "glVertex2f") {
            x0 = static_cast<float>(calls[i].args[0]);
            first = false;
          }
        }
        const auto k = static_cast<std::size_t>(x0 - kStringX);
        // The x0 >= kStringX test comes first, because below 2000 the size_t cast would wrap. Text
        // not drawn at a string slot is reported as free text.
        if (x0 >= kStringX && k < std::size(kStrings)) {
          out.push_back(std::string("S ") + kStrings[k] + " " + text);
        } else {
          out.push_back("T " + text);
        }
      }
    }
    return out;
  }
  std::vector<std::string> draw(const Communicator* radio = nullptr) {
    // Clearing first means each call decodes only its own draw.
    recorder.clear();
    draw_hud(hud, textures, player, radio);
    return drawn();
  }
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(Hud, RacingShowsTheDashboardInOrder) {
  HudFixture f;
  f.hud.money = 150;
  f.player.position = 2;
  f.player.racers = 5;
  // Five seconds of race time reads "0:05:00". With no damage the health bar is scaled to 0 in x.
  // Money is zero-padded to six digits.
  const std::vector<std::string> expected = {
      "E OVL_SPEEDOMETER_BODY", "E OVL_SPEEDOMETER_STRIPES", "E OVL_SPEEDOMETER_DIAL", "E OVL_SPEEDOMETER_DOP",
      "E OVL_SPEEDOMETER_HLTH_BK", "E OVL_SPEEDOMETER_HLTH x=0.000000", "E OVL_SPEEDOMETER_TURBODIAL",
      "E OVL_SPEEDOMETER_TURBODOP", "E OVL_SPEEDOMETER_RED_LUD", "E OVL_SPEEDOMETER_GRN_LED",
      "E OVL_SPEEDOMETER_GRN_GLOW", "E OVL_SPEEDOMETER_GLAS", "S STRING_RACE_TIME_VALUE 0:05:00",
      "S STRING_CUR_LAP RONDE 1/2", "S STRING_CUR_POS POSITIE 2/5", "S STRING_EURO_SIGN own",
      "S STRING_EURO_MONEY 000150"};
  EXPECT_EQ(f.draw(), expected);
}

TEST(Hud, DialsAndMoney) {
  struct Case {
    float vx, damage, turbo;
    std::int32_t money;
    float dial;  // degrees
    const char* money_text;
    const char* red;
  } cases[] = {
      {30.0f, 0, 50, 1234567, 86.4f, "999999", "E OVL_SPEEDOMETER_RED_LUD"},
      {70.0f, 880, 50, -5, 160.0f, "000000", "E OVL_SPEEDOMETER_RED_GLOW"},
  };
  // Money is clamped to 0 and 999999. Damage 880 swaps the red LUD for the red glow, and the green
  // LUD shows in both rows.
  for (const Case& c : cases) {
    HudFixture f;
    f.player.velocity.x = c.vx;
    f.hud.damage = c.damage;
    f.hud.turbo = c.turbo;
    f.hud.money = c.money;
    const auto drawn = f.draw();
    EXPECT_TRUE(contains(drawn, std::string("S STRING_EURO_MONEY ") + c.money_text)) << c.money;
    EXPECT_TRUE(contains(drawn, c.red)) << c.damage;
    EXPECT_TRUE(contains(drawn, "E OVL_SPEEDOMETER_GRN_LUD"));
    // The dial's turn: its rotation matrix after the element's scale.
    const auto mult = f.recorder.named("glMultMatrixf");
    ASSERT_GE(mult.size(), 1u);
    // 30 m/s turns the dial 86.4 degrees and 70 m/s turns it 160. The first matrix must hold the
    // cosine and sine of minus that angle.
    const float a = -c.dial * 3.14159265f / 180.0f;
    EXPECT_NEAR(mult[0].data_f32()[0], std::cos(a), 1e-4) << c.vx;
    EXPECT_NEAR(mult[0].data_f32()[1], std::sin(a), 1e-4) << c.vx;
  }
}

TEST(Hud, CountdownAndGo) {
  struct Case {
    std::uint8_t status;
    float countdown, race_time;
    const char* element;
    float scale;
  } cases[] = {
      {kStatusCountdown, 2.5f, 0.0f, "OVL_START_DIGIT_3", 1.75f},
      {kStatusCountdown, 0.5f, 0.0f, "OVL_START_DIGIT_1", 1.75f},
      {kStatusCountdown, 3.0f, 0.0f, "OVL_START_DIGIT_3", 1.5f},
      {kStatusRacing, 0.0f, 0.25f, "OVL_START_GO", 1.75f},
  };
  for (const Case& c : cases) {
    HudFixture f;
    f.progress.status = c.status;
    f.progress.countdown = c.countdown;
    f.progress.race_time = c.race_time;
    const auto drawn = f.draw();
    // The countdown digit or GO is the last thing drawn. Countdown 2.5 shows 3 and 0.5 shows 1 at
    // scale 1.75, a countdown of exactly 3.0 shows 3 at 1.5, and GO shows 0.25 s into racing.
    EXPECT_EQ(drawn.back(), std::string("E ") + c.element + " x=" + std::to_string(c.scale)) << c.countdown;
  }
}

TEST(Hud, RaceStateTexts) {
  struct Case {
    const char* name;
    std::uint8_t status;
    std::function<void(HudFixture&)> set;
    std::vector<std::string> last;
  } cases[] = {
      {"arrested", kStatusArrested, [](HudFixture&) {},
       {"S STRING_ARRESTED GEARRESTEERD", "S STRING_FINISH_TEXT own"}},
      {"warning", kStatusRacing, [](HudFixture& f) { f.hud.warning = "WARN"; }, {"S STRING_GAME_TEXT WARN"}},
      {"fine", kStatusRacing, [](HudFixture& f) { f.hud.fine_time = 1.0f; },
       {"S STRING_GAME_TEXT FLITS BOETE  -50 EURO"}},
      {"last lap", kStatusRacing,
       [](HudFixture& f) {
         f.progress.laps_done = 2;
         f.progress.lap_mark = 4.0f;
         f.hud.warning = "hidden";
       },
       {"S STRING_GAME_TEXT LAATSTE RONDE"}},
      {"message", kStatusRacing,
       [](HudFixture& f) {
         f.hud.message = "CHEAT";
         f.hud.message_time = 1.0f;
       },
       {"S STRING_GAME_TEXT CHEAT"}},
      {"finished", kStatusFinished,
       [](HudFixture& f) {
         f.hud.finish_flag = false;
         f.player.position = 3;
         f.progress.lap_times = {61.0f, 62.5f};
       },
       {"S STRING_GAME_TEXT GEFINISHT", "S STRING_RACE_OVER POSITIE: 3", "T RACE TIJD 0:05:00",
        "T RONDE 1  1:01:00", "T RONDE 2  1:02:50", "S STRING_FINISH_TEXT own"}},
  };
  // Each case changes the fixture, then compares only the tail of the decoded list with what it
  // expects.
  for (const Case& c : cases) {
    HudFixture f;
    f.progress.status = c.status;
    c.set(f);
    const auto drawn = f.draw();
    ASSERT_GE(drawn.size(), c.last.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(drawn.end() - static_cast<std::ptrdiff_t>(c.last.size()), drawn.end()), c.last)
        << c.name;
  }
}

TEST(Hud, WithoutTheDashboardOnlyTheRequester) {
  HudFixture f;
  f.hud.show_dashboard = false;
  // With the dashboard hidden nothing is drawn, until requester 1 brings up the pause box and its
  // header.
  EXPECT_TRUE(f.draw().empty());
  f.hud.requester = 1;
  EXPECT_EQ(f.draw(), (std::vector<std::string>{"E OVL_REQUESTOR_BODY", "S STRING_PAUZE_HEADER PAUZE"}));

  for (const char* text : {"[GFX OPTIONS]\noverlay_detail=0\n", "[GFX OPTIONS]\ndisable_overlay=1\n"}) {
    Ini ini;
    ini.parse(std::vector<std::uint8_t>(text, text + std::strlen(text)));
    // Either overlay_detail=0 or disable_overlay=1 hides the dashboard.
    EXPECT_FALSE(DashboardSettings::of(GfxOptions::read(ini)).shown()) << text;
  }
  DashboardSettings d = DashboardSettings::of(GfxOptions::read(Ini{}));
  EXPECT_TRUE(d.shown());
  d.level = -1;
  // From level -1 the toggle gives hidden, shown, hidden in turn.
  toggle_dashboard(d);
  EXPECT_FALSE(d.shown());
  toggle_dashboard(d);
  EXPECT_TRUE(d.shown());
  toggle_dashboard(d);
  EXPECT_FALSE(d.shown());
}

TEST(Hud, RadioPanelAndArrow) {
  HudFixture f;
  Communicator radio;
  radio.panel = 0.5f;
  radio.photo = "PHOTO";
  radio.lines = {"one", "two"};
  radio.sender = 1;
  radio.blink = true;
  radio.arrow = 5;
  f.hud.sender_damage = 550.0f;
  // Sender damage 550 halves the health bar. Blink shows the red LED and glow. Lines without text
  // are drawn as a single space. Arrow 5 draws the zigzag sign after the panel.
  const auto drawn = f.draw(&radio);
  const std::vector<std::string> expected = {
      "E OVL_COMMUNICATOR_GLAS1", "E PHOTO", "E OVL_COMMUNICATOR_GLAS2", "E OVL_COMMUNICATOR_BODY",
      "E OVL_COMMUNICATOR_HLTH_BK", "E OVL_COMMUNICATOR_HLTH x=0.500000", "E OVL_COMMUNICATOR_RED_LED",
      "E OVL_COMMUNICATOR_RED_GLOW", "S STRING_0_COMMUNICATOR one", "S STRING_1_COMMUNICATOR two",
      "S STRING_2_COMMUNICATOR  ", "S STRING_3_COMMUNICATOR  ", "E OVL_DIRECTION_GOZIGZAG"};
  ASSERT_GE(drawn.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  // The panel slides down by 160 x its position.
  EXPECT_EQ(f.recorder.named("glTranslatef")[0].args[1], 80.0);

  radio.panel = 1.0f;
  radio.arrow = 2;
  // With the panel at 1 nothing of it is drawn, so arrow 2's go-left sign comes first.
  const auto closed = f.draw(&radio);
  EXPECT_EQ(closed[0], "E OVL_DIRECTION_GOLEFT");
}

TEST(Hud, FlashLastsTwoFrames) {
  HudFixture f;
  f.hud.flash_frames = 2;
  std::vector<std::size_t> strips;
  // flash_frames 2 gives one flash strip on each of two draws and none on the third.
  for (int i = 0; i < 3; ++i) {
    f.draw();
    std::size_t n = 0;
    for (const auto& c : f.recorder.named("glBegin"))
      if (c.args[0] == GL_TRIANGLE_STRIP) ++n;
    strips.push_back(n);
  }
  EXPECT_EQ(strips, (std::vector<std::size_t>{1, 1, 0}));
}

TEST(Hud, PortraitColumn) {
  HudFixture f;
  OverlayString slot;
  slot.x = 10.0f;
  slot.y = 100.0f;
  f.hud.overlay.strings["PLAYER_0"] = slot;
  slot.y = 140.0f;
  f.hud.overlay.strings["PLAYER_1"] = slot;
  f.hud.portraits = {"PORTRAIT_A", "PORTRAIT_B"};
  // Row 0 is racer 1 at 60 s and row 1 is racer 0 at 61.25 s, the one marked with the outline. The
  // first row shows its own time and the next shows the gap, "+00:01:2".
  f.hud.rows = {{1, 60.0f, false}, {0, 61.25f, true}};
  f.hud.frame_time = 0.1f;
  f.progress.status = kStatusFinished;
  f.hud.finish_flag = false;
  const auto drawn = f.draw();
  EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + 5),
            (std::vector<std::string>{"E PORTRAIT_B", "T 01:00:0", "E PORTRAIT_A", "E OVL_PLAYER_OUTLINE",
                                      "T +00:01:2"}));
  // Racer 0's portrait ends at the y of slot PLAYER_1, 140, and the blink clock gains one
  // frame_time.
  EXPECT_FLOAT_EQ(f.hud.portrait_y.at(0), 140.0f);
  EXPECT_FLOAT_EQ(f.hud.blink_clock, 0.1f);

  // Without PLAYER_1 no portrait is drawn and the blink clock stands.
  f.hud.overlay.strings.erase("PLAYER_1");
  const auto none = f.draw();
  EXPECT_FALSE(contains(none, "E PORTRAIT_A"));
  EXPECT_FLOAT_EQ(f.hud.blink_clock, 0.1f);
}

// After the finish the flag is drawn as 16 by 10 quads with four coloured corners each, and its
// clock gains frame_time on every draw.
TEST(Hud, FinishFlagWavesForThreeSecondsAfterTheFinish) {
  HudFixture f;
  f.progress.status = kStatusFinished;
  f.hud.frame_time = 0.1f;
  f.draw();
  EXPECT_FLOAT_EQ(f.hud.flag_clock, 0.1f);
  const auto vertices = f.recorder.named("glVertex2f");
  const auto colours = f.recorder.named("glColor4ub");
  ASSERT_EQ(colours.size(), 16u * 10u * 4u);
  // Corner (0, 0) of the first quad, and the dark square of (i 2, w 0).
  const float s = std::sin(0.5f);
  const float d = 5.0f + 0.6f * s;
  // Corner (0, 0) is projected around the screen centre (320, 240) with depth 5 + 0.6 * sin(0.5).
  EXPECT_NEAR(vertices[0].args[0], 320.0f + 320.0f * -25.0f / d / 3.85f, 1e-3);
  EXPECT_NEAR(vertices[0].args[1], 240.0f + 240.0f * -18.75f / d / -2.89f, 1e-3);
  const int v = static_cast<int>(96.0f * s + 64.0f);
  const int light = v >= 128 ? 128 : std::min(256 - v, 255);
  EXPECT_EQ(colours[0].args, (std::vector<double>{double(light), double(light), double(light), 100.0}));
  const float s2 = std::sin(0.7f * 2.0f + 0.5f);
  const int v2 = static_cast<int>(96.0f * s2 + 64.0f);
  // The dark squares take one sixth of the light shade from the same wave formula.
  EXPECT_EQ(colours[4 * 2].args[0], (v2 >= 128 ? 128 : std::min(256 - v2, 255)) / 6);

  f.progress.time_over = 3.5f;
  // With 3.5 s gone since the finish, past three seconds, the flag is not drawn and its clock
  // stays at 0.1.
  f.draw();
  EXPECT_TRUE(f.recorder.named("glColor4ub").empty());
  EXPECT_FLOAT_EQ(f.hud.flag_clock, 0.1f);
}

TEST(Hud, Formats) {
  // Only the first integer conversion is filled and a second %d is left as it stands. %% gives one
  // %, widths like %4i are honoured, and an unknown conversion or a trailing % stays literal.
  EXPECT_EQ(format_int_template("POSITIE: %d", 3), "POSITIE: 3");
  EXPECT_EQ(format_int_template("%03d", 7), "007");
  EXPECT_EQ(format_int_template("%d/%d", 5), "5/%d");
  EXPECT_EQ(format_int_template("100%% %4i", 42), "100%   42");
  EXPECT_EQ(format_int_template("%x %", 1), "%x %");
  // A negative time shows dashes. A time equal to the leader's shows mm:ss and tenths, and a later
  // time shows the gap with a plus, 63.62 - 62.37 = 1.25 giving "+00:01:2".
  EXPECT_EQ(format_row_time(-1.0f, 60.0f), "--:--:-");
  EXPECT_EQ(format_row_time(62.37f, 62.37f), "01:02:3");
  EXPECT_EQ(format_row_time(63.62f, 62.37f), "+00:01:2");
}

}  // namespace
}  // namespace torvane
