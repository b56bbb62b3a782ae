/*
 * Checks how a race's configuration is resolved from RaceSettings, INI text given through ini_of
 * and the optional strings of a RaceEnv. Table tests stream their inputs so a failing row names
 * itself. The last two tests call resolve_race_config whole with empty Ini arguments, and one
 * changes its RaceSettings and RaceEnv step by step, so each later call also sees every earlier
 * change.
 */
#include "race/race_config.h"

#include <gtest/gtest.h>

#include "plix/inifile.h"
#include "support/ini_text.h"

namespace torvane {
namespace {

using test::ini_of;

// Absent, empty or leading-zero text such as "07", and text with a byte that is not valid text,
// all read as off; any other text, "yes" included, reads as on.
TEST(RaceConfig, SwitchNeedsNonEmptyValidTextNotStartingWithZero) {
  EXPECT_FALSE(env_switch(std::nullopt));
  EXPECT_FALSE(env_switch(std::string()));
  EXPECT_FALSE(env_switch(std::string("0")));
  EXPECT_FALSE(env_switch(std::string("07")));
  EXPECT_FALSE(env_switch(std::string("1\xff")));
  EXPECT_TRUE(env_switch(std::string("1")));
  EXPECT_TRUE(env_switch(std::string("yes")));
}

// A setting of -1 defers to OPTIONS Difficulty, where a missing or unparsable entry gives 1; both
// sources are clamped to 0..2, so setting 7 gives 2 and an INI value of 9 gives 2.
TEST(RaceConfig, DifficultyFromSettingsOrOpponentIni) {
  struct Case {
    std::int32_t settings;
    std::string_view ini;
    std::int32_t want;
  } cases[] = {
      {2, "[OPTIONS]\nDifficulty=0\n", 2},  {-1, "[OPTIONS]\nDifficulty=0\n", 0},
      {-1, "", 1},                           {-1, "[OPTIONS]\nDifficulty=x\n", 1},
      {-1, "[OPTIONS]\nDifficulty=9\n", 2}, {-1, "[OPTIONS]\nDifficulty=-4\n", 0},
      {7, "", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_difficulty(c.settings, ini_of(c.ini)), c.want) << c.ini;
}

// A QX laps string, when present, replaces even a larger setting: text below 1 or unparsable gives
// 1, and the full int32 range passes. Without it, setting 3 beats Nrlaps=5, setting 0 falls back
// to Nrlaps (0 raised to 1), and an empty INI gives 2.
TEST(RaceConfig, LapsFromSettingsGameIniAndQxLaps) {
  struct Case {
    std::int32_t settings;
    std::string_view ini;
    std::optional<std::string> qx;
    std::int32_t want;
  } cases[] = {
      {3, "[OPTIONS]\nNrlaps=5\n", std::nullopt, 3},
      {0, "[OPTIONS]\nNrlaps=5\n", std::nullopt, 5},
      {0, "", std::nullopt, 2},
      {0, "[OPTIONS]\nNrlaps=0\n", std::nullopt, 1},
      {4, "", std::string("0"), 1},
      {4, "", std::string("1"), 1},
      {4, "", std::string("abc"), 1},
      {1, "", std::string("3"), 3},
      {1, "", std::string("2147483647"), 2147483647},
  };
  for (const Case& c : cases) {
    RaceEnv env;
    env.laps = c.qx;
    EXPECT_EQ(resolve_laps(c.settings, ini_of(c.ini), env), c.want) << c.settings << " " << c.qx.value_or("-");
  }
}

// Seconds scale by checkpoint_value per thousand, e.g. 120 × 1500 / 1000 = 180; a missing entry
// keeps 120, and both 1 and -5 give 0.12. With zero seconds, a QX string of 90 yields 90.
TEST(RaceConfig, TimeLimitFromCheckpointSecondsAndFactor) {
  struct Case {
    std::int32_t seconds;
    std::optional<std::string> qx;
    std::string_view ini;
    float want;
  } cases[] = {
      {0, std::string("0"), "", 0.0f},
      {0, std::nullopt, "[PLAYER]\ncheckpoint_value=1500\n", 0.0f},
      {120, std::nullopt, "[PLAYER]\ncheckpoint_value=1500\n", 180.0f},
      {120, std::nullopt, "[PLAYER]\ncheckpoint_value=1\n", 0.12f},
      {120, std::nullopt, "[PLAYER]\ncheckpoint_value=-5\n", 0.12f},
      {120, std::nullopt, "", 120.0f},
      {0, std::string("90"), "", 90.0f},
      // Absurd values do not overflow.
      {2147483647, std::nullopt, "[PLAYER]\ncheckpoint_value=2147483647\n", 4.611686e15f},
  };
  for (const Case& c : cases) {
    RaceEnv env;
    env.checkpoint_speed = c.qx;
    EXPECT_FLOAT_EQ(resolve_time_limit(c.seconds, ini_of(c.ini), env), c.want) << c.seconds;
  }
}

TEST(RaceConfig, EnvironmentSwitchesAndNumbers) {
  RaceSettings s;
  Ini none;
  RaceEnv env;
  RaceConfig c = resolve_race_config(s, none, none, env);
  EXPECT_FALSE(c.autopilot);
  EXPECT_EQ(c.autopilot_end, 1e30f);
  EXPECT_FALSE(c.trace);
  EXPECT_EQ(c.race_limit, 0.0f);
  EXPECT_EQ(c.rivals, 4);
  EXPECT_FALSE(c.front_row);
  EXPECT_EQ(c.reset_wait, 10.0f);

  env.autopilot = "30";
  env.trace = "2";
  env.race_limit = "20.5";
  env.rivals = "0";
  env.start = "10";
  c = resolve_race_config(s, none, none, env);
  EXPECT_TRUE(c.autopilot);
  EXPECT_EQ(c.autopilot_end, 30.0f);
  EXPECT_TRUE(c.trace);
  EXPECT_FLOAT_EQ(c.trace_step, 0.2f);
  EXPECT_FLOAT_EQ(c.race_limit, 20.5f);
  EXPECT_EQ(c.rivals, 0);
  EXPECT_EQ(c.front_row, 10);

  // Autopilot text 1 turns it on with no end time, 9 rivals fall back to 4 and an unparsable start
  // gives 0.
  env.autopilot = "1";
  env.trace = "1";
  env.rivals = "9";
  env.start = "x";
  c = resolve_race_config(s, none, none, env);
  EXPECT_EQ(c.autopilot_end, 1e30f);
  EXPECT_FLOAT_EQ(c.trace_step, 1.0f);
  EXPECT_EQ(c.rivals, 4);
  EXPECT_EQ(c.front_row, 0);

  // Unparsable rivals text gives 0, not 4, and settings autopilot 1 keeps autopilot on although
  // the environment says 0.
  env.rivals = "x";
  env.autopilot = "0";
  s.autopilot = 1;
  c = resolve_race_config(s, none, none, env);
  EXPECT_EQ(c.rivals, 0);
  EXPECT_TRUE(c.autopilot);
  EXPECT_EQ(c.autopilot_end, 1e30f);
}

// Money is clamped to 0..999999, turbo charge to 0..100 and best lap from below at 0.
TEST(RaceConfig, MoneyTurboAndBestLapAreClamped) {
  struct Case {
    std::int32_t money;
    float turbo, best;
    std::int32_t want_money;
    float want_turbo, want_best;
  } cases[] = {
      {-5, -3.0f, -1.0f, 0, 0.0f, 0.0f},
      {500, 50.0f, 61.5f, 500, 50.0f, 61.5f},
      {2000000, 250.0f, 0.0f, 999999, 100.0f, 0.0f},
  };
  Ini none;
  for (const Case& c : cases) {
    RaceSettings s;
    s.money = c.money;
    s.turbo_charge = c.turbo;
    s.best_lap = c.best;
    RaceConfig r = resolve_race_config(s, none, none, RaceEnv{});
    EXPECT_EQ(r.money, c.want_money);
    EXPECT_EQ(r.turbo_charge, c.want_turbo);
    EXPECT_EQ(r.best_lap, c.want_best);
  }
}

}  // namespace
}  // namespace torvane
