/*
 * Tests the race standings and result code: ranking racers for the HUD, the player's shared
 * position, lap record tracking, race time formatting, the end-of-race result and its text lines.
 * Each test builds CarState values with racer(). It then calls update_standings,
 * update_lap_records or fill_race_result and reads back HudState, LapRecords or RaceResult.
 * Finished cars rank by race time ahead of cars still racing, which rank by progress. Police and
 * traffic cars are left out.
 */
#include "race/standings.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cmath>

namespace torvane {
namespace {

CarState racer(std::int32_t car_index, std::uint8_t status, float race_time, float progress) {
  CarState c;
  c.car_index = car_index;
  c.race_progress.status = status;
  c.race_progress.race_time = race_time;
  c.race_progress.progress = progress;
  return c;
}

// Car numbers in the order update_standings lists its rows, with no money and no damage source.
std::vector<std::int32_t> standing_order(const std::vector<CarState>& cars) {
  HudState hud;
  update_standings(cars, 0, std::nullopt, hud);
  std::vector<std::int32_t> order;
  for (const StandingRow& r : hud.rows) order.push_back(r.car_index);
  return order;
}

TEST(Standings, FinishersCloseInTimeStayApart) {
  // In 32-bit floats 1e9 - t cannot tell these finish times apart.
  std::vector<CarState> cars{racer(0, kStatusFinished, 121.01f, 200), racer(1, kStatusFinished, 121.00f, 200),
                             racer(2, kStatusFinished, 121.02f, 200)};
  cars[0].is_player = true;
  // Finishers rank by race time, earliest first: 121.00, 121.01 and 121.02 give cars 1, 0, 2, so
  // the player (cars[0]) is second.
  EXPECT_EQ(standing_order(cars), (std::vector<std::int32_t>{1, 0, 2}));
  EXPECT_EQ(standing_position(cars, 0), 2);
}

TEST(Standings, OrderAndSharedPositions) {
  std::vector<CarState> cars{racer(7, kStatusRacing, 50, 40), racer(1, kStatusRacing, 50, 60),
                             racer(2, kStatusRacing, 50, 40), racer(3, kStatusFinished, 300, 10),
                             racer(4, kStatusRacing, 50, 500)};
  cars[0].is_player = true;
  // Police and traffic are never ranked, however far ahead.
  CarState cop = racer(9, kStatusRacing, 0, 1000);
  cop.control_kind = kControlPoliceChasing;
  CarState traffic = racer(8, kStatusRacing, 0, 1000);
  traffic.is_traffic = true;
  cars.push_back(cop);
  cars.push_back(traffic);

  HudState hud;
  cars[3].damage = 321;
  // Money 1234 is copied to the HUD, and 3 picks the car whose damage is shown as sender_damage.
  update_standings(cars, 1234, 3, hud);
  std::vector<std::int32_t> order;
  for (const StandingRow& r : hud.rows) order.push_back(r.car_index);
  // The finished car 3 leads despite its progress of 10. Racing cars follow by progress 500, 60,
  // 40, 40, with the tie kept in the cars' order.
  EXPECT_EQ(order, (std::vector<std::int32_t>{3, 4, 1, 7, 2}));
  EXPECT_EQ(hud.rows[0].time, 300.0f);
  // Cars still racing show a time of -1.
  EXPECT_EQ(hud.rows[1].time, -1.0f);
  EXPECT_TRUE(hud.rows[3].is_player);
  EXPECT_EQ(hud.money, 1234);
  EXPECT_EQ(hud.sender_damage, 321.0f);
  EXPECT_EQ(standing_position(cars, 0), 4);
  // Tied cars 7 and 2 both hold position 4. The second argument indexes cars, as car number 0 is
  // absent here.
  EXPECT_EQ(standing_position(cars, 2), 4);

  update_standings(cars, 0, std::nullopt, hud);
  // Without a damage source the shown damage resets to 0.
  EXPECT_EQ(hud.sender_damage, 0.0f);
}

TEST(Standings, LapRecordsOnACircuit) {
  RaceProgress p;
  p.status = kStatusRacing;
  LapRecords rec;
  HudState hud;
  p.lap_times = {62.0f};
  // The first lap of 62 sets a new record, and the lap information timer reads 3.5 after this 0.5
  // s step.
  update_lap_records(p, 0.5f, rec, hud);
  EXPECT_TRUE(hud.new_record);
  EXPECT_EQ(hud.record_lap, 62.0f);
  EXPECT_EQ(hud.last_lap, 62.0f);
  EXPECT_FLOAT_EQ(hud.lap_info_time, 3.5f);
  update_lap_records(p, 0.5f, rec, hud);
  // With no new lap the timer only counts down by the step's 0.5.
  EXPECT_FLOAT_EQ(hud.lap_info_time, 3.0f);

  p.lap_times.push_back(64.0f);
  update_lap_records(p, 0.0f, rec, hud);
  // 64 is slower, so the record stays 62 and only last_lap changes.
  EXPECT_FALSE(hud.new_record);
  EXPECT_EQ(hud.record_lap, 62.0f);
  EXPECT_EQ(hud.last_lap, 64.0f);

  // The lap that finishes the race shows no lap information.
  p.lap_times.push_back(61.0f);
  p.status = kStatusFinished;
  update_lap_records(p, 0.0f, rec, hud);
  EXPECT_TRUE(hud.new_record);
  EXPECT_EQ(hud.record_lap, 61.0f);
  EXPECT_EQ(hud.lap_info_time, 0.0f);
  // best_lap in LapRecords takes the new 61.
  EXPECT_EQ(rec.best_lap, 61.0f);
}

TEST(Standings, LapRecordsPointToPointAndExistingRecord) {
  RaceProgress p;
  p.status = kStatusFinished;
  p.lapped = false;
  p.lap_times = {90.0f};
  // An existing best of 80 with no laps seen yet. 90 does not beat it, and a finished
  // point-to-point race shows no lap information.
  LapRecords rec{80.0f, 0};
  HudState hud;
  update_lap_records(p, 0.0f, rec, hud);
  EXPECT_FALSE(hud.new_record);
  EXPECT_EQ(hud.last_lap, 90.0f);
  EXPECT_EQ(hud.record_lap, 80.0f);
  EXPECT_EQ(hud.lap_info_time, 0.0f);
  // laps_seen counts the one lap time read.
  EXPECT_EQ(rec.laps_seen, 1u);
}

TEST(Standings, FormatRaceTime) {
  struct Case {
    float seconds;
    std::string_view want;
  } cases[] = {
      {62.345f, "1:02:35"}, {59.996f, "1:00:00"}, {0.0f, "0:00:00"},    {125.31f, "2:05:31"},
      {NAN, "0:00:00"},     {1e12f, "357913:56:47"}, {-3.0f, "0:00:00"},
  };
  // The format is minutes:seconds:hundredths, rounded, so 59.996 carries into 1:00:00. NaN and
  // negatives give 0:00:00, and 1e12 stops at 357913:56:47, which is 2147483647 hundredths.
  for (const Case& c : cases) EXPECT_EQ(format_race_time(c.seconds), c.want) << c.seconds;
}

TEST(Standings, ResultFromACircuit) {
  std::vector<CarState> cars{racer(2, kStatusFinished, 120, 200), racer(0, kStatusRacing, 120, 150),
                             racer(1, kStatusFinished, 110, 200), racer(3, kStatusRacing, 120, 0.5f)};
  cars[0].is_player = true;
  for (CarState& c : cars) {
    c.race_progress.chunk_count = 100;
    c.race_progress.laps = 2;
  }
  cars[0].race_progress.lap_times = {61.0f, 59.0f};
  RaceResult r;
  // A stale row is replaced, not appended to.
  r.rows = {{9, 1.0f, 0}};
  // The racer count 4, money 777 and turbo charge 33 are copied into the result.
  fill_race_result(cars, 4, 777, 33.0f, r);
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.rows[0].car, 1);
  EXPECT_EQ(r.rows[1].car, 2);
  EXPECT_TRUE(r.rows[1].is_player);
  EXPECT_EQ(r.rows[2].car, 0);
  // Car 0 has progress 150 of 200 (100 chunks × 2 laps), so its time is scaled to the full
  // distance: 200 × 120 / 150 = 160, plus 0.01 for its index 1 in cars.
  EXPECT_FLOAT_EQ(r.rows[2].time, 200.0f * 120.0f / 150.0f + 0.01f);
  EXPECT_EQ(r.rows[3].car, 3);
  // Progress 0.5 divides as 1 here, giving 24000, plus 0.03 for index 3 in cars.
  EXPECT_FLOAT_EQ(r.rows[3].time, 200.0f * 120.0f + 0.03f);
  // The player, car 2, finished second behind car 1's 110.
  EXPECT_EQ(r.place, 2);
  EXPECT_EQ(r.money, 777);
  EXPECT_EQ(r.turbo_charge, 33.0f);
  EXPECT_TRUE(r.finished);
  EXPECT_FALSE(r.left);
  EXPECT_EQ(r.lap_times, (std::vector<float>{61.0f, 59.0f}));
  // The line gives the player's outcome, place and race time, then each lap time.
  EXPECT_EQ(result_line(cars, 4), "race: finished, position 2 of 4, time 2:00:00; lap 1 1:01:00, lap 2 0:59:00");
}

TEST(Standings, ResultOfARaceLeftInTheCountdown) {
  std::vector<CarState> cars{racer(4, kStatusCountdown, 0, -4), racer(0, kStatusCountdown, 0, -2),
                             racer(1, kStatusCountdown, 0, 0)};
  cars[0].is_player = true;
  for (CarState& c : cars) {
    c.race_progress.chunk_count = 50;
    // A point-to-point race over 50 chunks, from chunk 45 to chunk 5.
    c.race_progress.lapped = false;
    c.race_progress.start_chunk = 45;
    c.race_progress.finish_chunk = 5;
  }
  RaceResult r;
  fill_race_result(cars, 3, 0, 0.0f, r);
  // Leaving during the countdown counts as left and as no other outcome.
  EXPECT_TRUE(r.left);
  EXPECT_FALSE(r.finished || r.arrested || r.time_up || r.total_loss);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].car, 4);
  EXPECT_EQ(r.rows[1].car, 0);
  // With no race time, the last row's time is only its index 2 in cars times 0.01.
  EXPECT_FLOAT_EQ(r.rows[2].time, 0.02f);
  EXPECT_EQ(r.place, 1);
  EXPECT_EQ(result_line(cars, 3), "race: not finished, position 3 of 3, time 0:00:00");
}

TEST(Standings, OutcomeFlags) {
  struct Case {
    std::uint8_t status;
    std::string_view word;
    bool finished, arrested, time_up, total_loss, left;
  } cases[] = {
      {kStatusArrested, "arrested", false, true, false, false, false},
      {kStatusTimeUp, "not finished", false, false, true, false, false},
      {kStatusTotalLoss, "not finished", false, false, false, true, false},
      {kStatusRacing, "not finished", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    std::vector<CarState> cars{racer(0, c.status, 10, 3)};
    cars[0].is_player = true;
    RaceResult r;
    // A racing status at the end counts as left; each other status sets its own single flag.
    fill_race_result(cars, 1, 0, 0.0f, r);
    EXPECT_EQ(r.finished, c.finished);
    EXPECT_EQ(r.arrested, c.arrested);
    EXPECT_EQ(r.time_up, c.time_up);
    EXPECT_EQ(r.total_loss, c.total_loss);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(result_line(cars, 1), fmt::format("race: {}, position 1 of 1, time 0:10:00", c.word));
  }
}

TEST(Standings, TraceAndRacerLines) {
  // The player (car 2) at progress 12.6 trails car 0 at 20, so it shows pos 2.
  std::vector<CarState> cars{racer(2, kStatusRacing, 5, 12.6f), racer(0, kStatusRacing, 5, 20)};
  cars[0].is_player = true;
  cars[0].chunk = 7;
  cars[0].velocity = {3.0f, 0.0f, 4.0f};
  cars[0].gear = 3;
  cars[0].damage = 12.4f;
  // Speed is the velocity's length, 5; times 3.6 it shows as 18.0 km/h. Damage 12.4 shows as 12.
  EXPECT_EQ(trace_line(cars, 3.0f),
            "t    3 s  chunk   7   18.0 km/h  gear 3  lap 1  pos 2  traffic 0  police 0/0  damage 12");
  CarState cop;
  cop.control_kind = kControlPoliceChasing;
  cop.position = {30.0f, 0.0f, 40.0f};
  CarState waiting;
  waiting.control_kind = kControlPoliceHolding;
  CarState traffic;
  traffic.is_traffic = true;
  cars.push_back(cop);
  cars.push_back(waiting);
  cars.push_back(traffic);
  cars[0].off_road = cars[0].airborne = cars[0].wall_contact = true;
  // Police shows chasing cars over all police cars, 1/2. The chasing car at (30, 0, 40) is 50 from
  // the player at the origin. The grass, air and WALL flags follow.
  EXPECT_EQ(trace_line(cars, 12.0f),
            "t   12 s  chunk   7   18.0 km/h  gear 3  lap 1  pos 2  traffic 1  police 1/2  damage 12 (50 away)"
            "  grass  air  WALL");
  // Progress 12.6 is rounded to 13.
  EXPECT_EQ(racer_line(cars, 0), "racer 0 (car 2): chunk 7, progress 13, 18 km/h (player)");
  cars[1].race_progress.progress = -0.3f;
  // With no chunk set the racer shows chunk -1, and negative progress shows as 0.
  EXPECT_EQ(racer_line(cars, 1), "racer 1 (car 0): chunk -1, progress 0, 0 km/h");
}

}  // namespace
}  // namespace torvane
