/*
 * Checks how rival settings are read from ini text: a temper line per car giving a skill and an
 * irritating flag, catch-up percentages by difficulty and lead, driving behaviour from a default
 * section overridden per track, and the mapping of rival slots to car indices around the player's
 * car. Each test builds its ini from a string with ini_of or uses an empty Ini, so the empty cases
 * show the defaults.
 */
#include "race/racer_settings.h"

#include <gtest/gtest.h>

#include "plix/inifile.h"
#include "support/ini_text.h"

namespace torvane {
namespace {

using test::ini_of;

// The cases show that the text before the comma sets irritating only when it is exactly uppercase
// IRRITATING. After the comma, SKILLED gives 0.98 and NOVICE 0.86. Lowercase words, other words, a
// missing part or an empty line all give 0.93.
TEST(RacerSettings, TemperFromOpponentLine) {
  struct Case {
    std::string_view value;
    float skill;
    bool irritating;
  } cases[] = {
      {"IRRITATING,SKILLED", 0.98f, true}, {",NOVICE", 0.86f, false},  {" , NORMAL ", 0.93f, false},
      {"IRRITATING", 0.93f, true},         {"x,skilled", 0.93f, false}, {"irritating,NOVICE", 0.86f, false},
      {"", 0.93f, false},
  };
  for (const Case& c : cases) {
    RivalTemper t = parse_rival_temper(c.value);
    EXPECT_EQ(t.skill, c.skill) << c.value;
    EXPECT_EQ(t.irritating, c.irritating) << c.value;
  }
}

// read_rival_temper(opp, 3, 2, 7) looks under key 7 of [Racer 3 Level 2] and finds the NOVICE
// line. A missing key (6) or a missing section (car 2) falls back to the 0.93 default.
TEST(RacerSettings, TemperLineIsPerCarDifficultyAndStage) {
  Ini opp = ini_of("[Racer 3 Level 2]\n7=IRRITATING,NOVICE\n[Racer 3 Level 1]\n7=,SKILLED\n");
  EXPECT_EQ(read_rival_temper(opp, 3, 2, 7).skill, 0.86f);
  EXPECT_TRUE(read_rival_temper(opp, 3, 2, 7).irritating);
  EXPECT_EQ(read_rival_temper(opp, 3, 1, 7).skill, 0.98f);
  EXPECT_EQ(read_rival_temper(opp, 3, 1, 6).skill, 0.93f);
  EXPECT_EQ(read_rival_temper(opp, 2, 2, 7).skill, 0.93f);
}

// With the defaults at difficulty 0, a lead of 15 gives 0, leads of 30 and 40 give 20, and 45
// gives 50. At difficulty 1, 20 gives 0, 21 gives 5 and 41 gives 35. Difficulty 2, an inactive
// flag or a negative lead all give 0.
TEST(RacerSettings, CatchUpPercent) {
  CatchUp c = CatchUp::read(Ini{});
  struct Case {
    std::int32_t difficulty;
    bool active;
    std::int64_t lead;
    float want;
  } cases[] = {
      {0, true, 30, 20.0f}, {0, true, 45, 50.0f}, {0, true, 15, 0.0f},  {0, true, 40, 20.0f},
      {1, true, 20, 0.0f},  {1, true, 21, 5.0f},  {1, true, 41, 35.0f}, {2, true, 100, 0.0f},
      {0, false, 45, 0.0f}, {0, true, -50, 0.0f},
  };
  for (const Case& k : cases) EXPECT_EQ(c.percent(k.difficulty, k.active, k.lead), k.want) << k.lead;

  // The unreadable CatchUpFarChunk value keeps its default of 40, while the readable keys replace
  // speed and the first far value.
  CatchUp r = CatchUp::read(ini_of("[GENERAL]\nCatchUpSpeed=90\nCatchUpFarEasy=60\nCatchUpFarChunk=x\n"));
  EXPECT_EQ(r.speed, 90.0f);
  EXPECT_EQ(r.far[0], 60.0f);
  EXPECT_EQ(r.far_chunk, 40);
}

// Track 3's [Track 3 Behaviors] names [Mean], whose keys override [Default], so Cheat=5 counts as
// on. Track 4 has no such section, so it keeps the default rear range of 8 and takes Cheat=0 from
// [Default].
TEST(RacerSettings, BehaviourDefaultThenNamedSection) {
  Behaviour d = Behaviour::read(Ini{}, 3);
  EXPECT_EQ(d.front_visibility, 12);
  EXPECT_EQ(d.rear_visibility, 8);
  EXPECT_TRUE(d.cheat);
  EXPECT_EQ(d.cheat_threshold, 10);
  EXPECT_EQ(d.cheat_replace, 4);

  Ini ini = ini_of(
      "[Default]\nFrontVisibilityRange=20\nCheat=0\n"
      "[Track 3 Behaviors]\nSupercop0=Mean\n"
      "[Mean]\nRearVisibilityRange=2\nCheat=5\n");
  Behaviour b = Behaviour::read(ini, 3);
  EXPECT_EQ(b.front_visibility, 20);
  EXPECT_EQ(b.rear_visibility, 2);
  EXPECT_TRUE(b.cheat);
  Behaviour other = Behaviour::read(ini, 4);
  EXPECT_EQ(other.rear_visibility, 8);
  EXPECT_FALSE(other.cheat);
}

// racer_car_index(player, k) gives the player's car for slot 0, and later slots count the other
// cars in order, skipping the player's. With player 4, slot 4 is car 3.
TEST(RacerSettings, RivalsSkipThePlayersCar) {
  std::int32_t got[5];
  for (std::int32_t k = 0; k < 5; ++k) got[k] = racer_car_index(2, k);
  EXPECT_EQ(std::vector<std::int32_t>(got, got + 5), (std::vector<std::int32_t>{2, 0, 1, 3, 4}));
  EXPECT_EQ(racer_car_index(0, 1), 1);
  EXPECT_EQ(racer_car_index(4, 4), 3);
}

}  // namespace
}  // namespace torvane
