/*
 * Tests how CarConfig is read from a game folder: a car line from CAR_CFG.INI, then a dynamics
 * record from VDYNS.DAT, chosen by the car line's record index and four tuning levels. load runs
 * both steps and returns an error string, empty on success. read_car_line and read_dynamics are
 * also tested on their own. The tests check that values which are zero, negative, non-finite or
 * missing fall back to CarConfig defaults, and that a failed record read keeps the car line
 * already read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/car.h"
#include "plix/inifile.h"
#include "support/bytes.h"
#include "support/car_writer.h"
#include "support/game_folder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::CarCfgWriter;
using test::CarLine;
using test::VdynsRecord;

// Holds one TempDir for each test. load fills a GameFolder with the given lines and records and
// writes it to disk before loading, because config.load reads the files from disk.
class CarConfigFiles : public ::testing::Test {
 protected:
  // Writes the folder and loads car `index` of [league0].
  std::string load(CarConfig& config, const CarCfgWriter& cfg, const std::vector<VdynsRecord>& records,
                   std::int32_t index, std::array<std::int32_t, 4> tuning) {
    test::GameFolder folder(dir_.path());
    test::add_car_files(folder, cfg, records);
    folder.write();
    return config.load(folder.game_dir(), "league0", index, tuning[0], tuning[1], tuning[2], tuning[3]);
  }
  test::TempDir dir_;
};

TEST_F(CarConfigFiles, LoadsCarLinePositionsAndRecord) {
  VdynsRecord second;
  second.mass = 1234.0f;
  CarCfgWriter cfg;
  cfg.car("league0", CarLine{}).car("league0", CarLine{"Blitz", "blitz_anim", "t2", "v8", 4, 1, "dmgB"});
  cfg.wheels(4, "8, 1, 14, 8.5, 1.5, -16").lights(4, "5,7,21,5,7,-21");
  CarConfig c;
  // Car 1 names record 1 and positions key 4. The levels 2, 1, 3, 1 pick which row of each table
  // is read: top speed comes from row 2, and grip and stiffness from row 3.
  ASSERT_EQ(load(c, cfg, {VdynsRecord{}, second}, 1, {2, 1, 3, 1}), "");
  EXPECT_EQ(c.name, "Blitz");
  EXPECT_EQ(c.model_set, "blitz_anim");
  EXPECT_EQ(c.text2, "t2");
  EXPECT_EQ(c.engine_sound, "v8");
  EXPECT_EQ(c.damage_model, "dmgB");
  EXPECT_EQ(c.positions_key, 4);
  EXPECT_EQ(c.vdyns_index, 1);
  EXPECT_EQ(c.wheel_positions, (std::array<float, 6>{8, 1, 14, 8.5f, 1.5f, -16}));
  EXPECT_EQ(c.light_positions, (std::array<float, 6>{5, 7, 21, 5, 7, -21}));
  EXPECT_EQ(c.mass, 1234.0f);
  EXPECT_EQ(c.top_speed, second.top_speed[2]);
  EXPECT_EQ(c.grip, second.grip[3]);
  EXPECT_EQ(c.tyre_stiffness, second.tyre_stiffness[3]);
  EXPECT_EQ(c.gear_ratios, second.gear_ratios[1]);
  EXPECT_EQ(c.gear_count, 6);
  EXPECT_EQ(c.brake_factor, 1.25f);
}

// The car line is read before the record. A record failure therefore leaves name set to "a" while
// mass keeps its default; load does not reset the fields it has already read.
TEST_F(CarConfigFiles, ErrorsKeepWhatWasReadBefore) {
  const auto record = test::vdyns_bytes({VdynsRecord{}, VdynsRecord{}});
  struct Case {
    const char* what;
    std::string cfg_line;    // car 3 of league0; empty: no CAR_CFG.INI at all
    std::size_t vdyns_size;  // bytes of VDYNS.DAT kept
    std::string error;
  };
  // Eight fields count as no car 3, so a car line needs nine. A record one byte short fails with
  // the same message as a negative index or one past the file.
  const Case cases[] = {
      {"no CAR_CFG.INI", "", record.size(), "cannot read CAR_CFG.INI: No such file or directory"},
      {"8 fields", "a,b,c,d,0,0,0,1", record.size(), "CAR_CFG.INI [league0] has no car 3"},
      {"9 fields", "a,b,c,d,0,0,0,1,dm", record.size(), ""},
      {"record one byte short", "a,b,c,d,0,0,0,1,dm", record.size() - 1, "cannot read VDYNS.DAT"},
      {"no VDYNS.DAT bytes", "a,b,c,d,0,0,0,0,dm", 0, "cannot read VDYNS.DAT"},
      {"negative index", "a,b,c,d,0,0,0,-1,dm", record.size(), "cannot read VDYNS.DAT"},
      {"index past the file", "a,b,c,d,0,0,0,2147483647,dm", record.size(), "cannot read VDYNS.DAT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    test::TempDir dir;
    test::GameFolder folder(dir.path());
    // Three default lines fill cars 0 to 2, so the raw line becomes car 3. An empty cfg_line skips
    // the file entirely.
    if (!k.cfg_line.empty()) {
      CarCfgWriter cfg;
      for (int i = 0; i < 3; ++i) cfg.car("league0", CarLine{});
      cfg.raw_car("league0", k.cfg_line);
      folder.add_text("CAR_CFG.INI", cfg.text());
    }
    // VDYNS.DAT is always written, cut to the first vdyns_size bytes, so a size of 0 leaves an
    // empty file.
    folder.add_file("VDYNS.DAT", std::vector<std::uint8_t>(record.begin(), record.begin() + k.vdyns_size));
    folder.write();
    CarConfig c;
    EXPECT_EQ(c.load(folder.game_dir(), "league0", 3, 0, 0, 0, 0), k.error);
    if (k.error == "cannot read VDYNS.DAT") {
      EXPECT_EQ(c.name, "a");  // the car line stays read
      EXPECT_EQ(c.mass, CarConfig{}.mass);
    }
  }
}

// As traced by the cases, the gear count runs to the last positive finite ratio, and zeros before
// it are kept. Infinite and NaN ratios become 0. With no positive ratio, a single gear of 1.0 is
// used.
TEST(CarConfigDynamics, GearTablesAndTuningLevels) {
  struct Case {
    std::array<float, 6> ratios;
    std::array<float, 6> want_ratios;
    std::int32_t want_count;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {{3.0f, 0, 2.0f, 0, 0, 0}, {3.0f, 0, 2.0f, 0, 0, 0}, 3},
      {{0, 0, 0, 0, 0, 0}, {1.0f, 0, 0, 0, 0, 0}, 1},
      {{-1, 0, 0, 0, 0, 0}, {1.0f, 0, 0, 0, 0, 0}, 1},
      {{2.5f, inf, nan, 0, 0, 0}, {2.5f, 0, 0, 0, 0, 0}, 1},
  };
  for (const Case& k : cases) {
    VdynsRecord r;
    // Every tuning row gets the same ratios, so the levels passed do not matter here.
    for (auto& level : r.gear_ratios) level = k.ratios;
    CarConfig c;
    ASSERT_EQ(c.read_dynamics(test::vdyns_bytes({r}), 0, 0, 0, 0), "");
    EXPECT_EQ(c.gear_ratios, k.want_ratios);
    EXPECT_EQ(c.gear_count, k.want_count);
  }

  // Tuning levels outside 0..4 read like the nearest level.
  VdynsRecord r;
  // Only rows 0 and 4 differ, with one and two gears. Levels of 7, 9 and 100 read row 4; levels of
  // -2, -1 and INT32_MIN read row 0.
  r.gear_ratios[0] = {4, 0, 0, 0, 0, 0};
  r.gear_ratios[4] = {5, 4, 0, 0, 0, 0};
  const auto bytes = test::vdyns_bytes({r});
  CarConfig high, low;
  ASSERT_EQ(high.read_dynamics(bytes, 7, 9, 100, 0), "");
  ASSERT_EQ(low.read_dynamics(bytes, -2, -1, std::numeric_limits<std::int32_t>::min(), 0), "");
  EXPECT_EQ(high.top_speed, r.top_speed[4]);
  EXPECT_EQ(high.grip, r.grip[4]);
  EXPECT_EQ(high.tyre_stiffness, r.tyre_stiffness[4]);
  EXPECT_EQ(high.gear_count, 2);
  EXPECT_EQ(low.top_speed, r.top_speed[0]);
  EXPECT_EQ(low.grip, r.grip[0]);
  EXPECT_EQ(low.gear_count, 1);
  // A fourth level of 0 gives 1.0, against 1.25 for level 1 in the load test.
  EXPECT_EQ(low.brake_factor, 1.0f);
}

// Mass, top speed and grip replace 0, -5, NaN and both infinities with 600, 100 and 0.7.
TEST(CarConfigDynamics, ZeroNegativeAndNonFiniteValuesTakeDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {0.0f, -5.0f, nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    VdynsRecord r;
    r.mass = bad;
    r.top_speed.fill(bad);
    r.grip.fill(bad);
    r.tyre_stiffness.fill(bad);
    CarConfig c;
    ASSERT_EQ(c.read_dynamics(test::vdyns_bytes({r}), 0, 0, 0, 0), "");
    EXPECT_EQ(c.mass, 600.0f);
    EXPECT_EQ(c.top_speed, 100.0f);
    EXPECT_EQ(c.grip, 0.7f);
    // The stiffness keeps what the file holds unless it is not a number.
    EXPECT_EQ(c.tyre_stiffness, std::isfinite(bad) ? bad : 3.8f);
  }
}

// The sixth field of each car line picks a [wheel_positions] key. Key 1 has five numbers, so it
// keeps the defaults. Key 3 has seven, and only the first six are used. There is no light section,
// so light positions stay default. "LEAGUE0" finds [league0], which shows that section names
// ignore case.
TEST(CarConfigLine, PositionLinesNeedSixFiniteNumbers) {
  Ini ini;
  const std::string text =
      "[league0]\nCount=3\n0=a,b,c,d,0,1,0,0,x\n1=a,b,c,d,0,2,0,0,x\n2=a,b,c,d,0,3,0,0,x\n"
      "[wheel_positions]\n1=1,2,3,4,5\n2=1e999,2,nan,4,5,-6\n3=-8,0,0,-8,0,0,99\n";
  ini.parse(std::vector<std::uint8_t>(text.begin(), text.end()));
  const CarConfig defaults;
  CarConfig five, odd, zero;
  ASSERT_EQ(five.read_car_line(ini, "league0", 0), "");
  ASSERT_EQ(odd.read_car_line(ini, "LEAGUE0", 1), "");
  ASSERT_EQ(zero.read_car_line(ini, "league0", 2), "");
  EXPECT_EQ(five.wheel_positions, defaults.wheel_positions);
  // "nan" has no digits and reads as 0; the infinite value keeps its default.
  EXPECT_EQ(odd.wheel_positions, (std::array<float, 6>{defaults.wheel_positions[0], 2, 0, 4, 5, -6}));
  EXPECT_EQ(zero.wheel_positions, (std::array<float, 6>{-8, 0, 0, -8, 0, 0}));
  EXPECT_EQ(zero.light_positions, defaults.light_positions);
}

// The first name match wins, ignoring case: "cop0" gives 1, not 2. The Count of two billion still
// finds car 0. Count "none", an unknown section or a folder without the file all give -1.
TEST(CarConfigFind, FindsByNameIgnoringCase) {
  CarCfgWriter cfg;
  cfg.car("traffic", CarLine{"Van"}).car("traffic", CarLine{"COP0"}).car("traffic", CarLine{"cop0"});
  cfg.raw_car("league1", "Solo,b,c,d,0,0,0,0,x").count("league1", "2000000000");
  cfg.raw_car("league2", "Hidden,b,c,d,0,0,0,0,x").count("league2", "none");
  test::TempDir dir;
  test::GameFolder folder(dir.path());
  folder.add_text("CAR_CFG.INI", cfg.text());
  folder.write();
  struct Case {
    const char* section;
    const char* name;
    std::int32_t want;
  };
  const Case cases[] = {
      {"traffic", "cop0", 1}, {"TRAFFIC", "Van", 0},     {"traffic", "COP1", -1}, {"league1", "solo", 0},
      {"league1", "x", -1},   {"league2", "Hidden", -1}, {"league9", "Van", -1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(car_cfg_find(folder.game_dir(), k.section, k.name), k.want) << k.section << " " << k.name;
  }
  test::TempDir empty;
  EXPECT_EQ(car_cfg_find(empty.path(), "traffic", "Van"), -1);
}

TEST(CarConfigFind, HugeCountIsBoundedByTheSectionsKeys) {
  // Only the keys the section holds are looked at: a count of two billion
  // over one line ends at once.
  Ini ini;
  const std::string text = "[s]\nCount=2147483647\n0=a,b,c,d,0,0,0,0,x\n";
  ini.parse(std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(car_cfg_find(ini, "s", "zzz"), -1);
}

TEST(VdynsReadF32, ReadsInsideTheDataOnly) {
  test::ByteWriter w;
  w.zeros(616).f32(1.5f).zeros(8).f32(2.5f);
  EXPECT_EQ(vdyns_read_f32(w.bytes(), 1, 0), 1.5f);
  EXPECT_EQ(vdyns_read_f32(w.bytes(), 1, 12), 2.5f);
  EXPECT_EQ(vdyns_read_f32(w.bytes(), 1, 13), 0.0f);
  EXPECT_EQ(vdyns_read_f32(w.bytes(), -1, 616), 0.0f);
  EXPECT_EQ(vdyns_read_f32(w.bytes(), 2147483647, 0xFFFFFFFFu), 0.0f);
}

}  // namespace
}  // namespace torvane
