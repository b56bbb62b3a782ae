/*
 * Turns car states into standings and reports: the race order, the HUD rows and lap-record popup,
 * the end-of-race result, and text lines for logs. Racers are the non-traffic cars whose control
 * kind is racer. result_line, fill_race_result and trace_line read car 0 as the player. A position
 * comes from comparing one car's standing key against every racer's key, so update_standings does
 * that scan once per racer. Unfinished racers get an estimated time in the result, scaled from the
 * player's time and their own progress.
 */
#include "race/standings.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvane {

namespace {

// Vertical velocity is ignored. The factor 3.6 turns a per-second speed into km/h.
double horizontal_speed_kmh(const CarState& car) {
  return std::hypot(static_cast<double>(car.velocity.x), static_cast<double>(car.velocity.z)) * 3.6;
}

long long nearest_whole(double v) {
  // NaN gives 0. Values are clamped to ±9e18 so llround stays inside the long long range.
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9.0e18;
  return std::llround(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

bool is_racer(const CarState& car) { return !car.is_traffic && car.control_kind == kControlRacer; }

double standing_key(const CarState& car) {
  // Finished cars rank above cars still racing, as long as progress stays below about 1e9. An
  // earlier finish gives a larger key: 120 s gives 999999880, which beats 130 s at 999999870.
  if (car.race_progress.status == kStatusFinished) return 1e9 - static_cast<double>(car.race_progress.race_time);
  return car.race_progress.progress;
}

// The position is 1 plus the number of other racers with a strictly greater key, so tied cars
// share a position. Car i itself is not checked for being a racer.
std::int32_t standing_position(const std::vector<CarState>& cars, std::size_t i) {
  double key = standing_key(cars[i]);
  std::int32_t position = 1;
  for (std::size_t j = 0; j < cars.size(); ++j)
    if (j != i && is_racer(cars[j]) && standing_key(cars[j]) > key) ++position;
  return position;
}

void update_standings(const std::vector<CarState>& cars, std::int32_t money, std::optional<std::int32_t> sender,
                      HudState& hud) {
  hud.money = money;
  hud.rows.clear();
  struct Ranked {
    std::size_t index;
    std::int32_t position;
  };
  std::vector<Ranked> ranked;
  for (std::size_t i = 0; i < cars.size(); ++i)
    if (is_racer(cars[i])) ranked.push_back({i, standing_position(cars, i)});
  // The stable sort keeps index order among cars on the same position.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.position < b.position; });
  for (const Ranked& r : ranked) {
    const CarState& car = cars[r.index];
    bool finished = car.race_progress.status == kStatusFinished;
    // Rows of unfinished racers carry -1 as their time.
    hud.rows.push_back({car.car_index, finished ? car.race_progress.race_time : -1.0f, car.is_player});
  }
  // Reset on every call. It stays 0 without a sender or a matching racer; when several racers
  // match, the last one wins.
  hud.sender_damage = 0.0f;
  if (!sender) return;
  for (const CarState& car : cars)
    if (is_racer(car) && car.car_index == *sender) hud.sender_damage = car.damage;
}

void update_lap_records(const RaceProgress& player, float dt, LapRecords& records, HudState& hud) {
  float timer = hud.lap_info_time;
  // laps_seen counts the lap times already handled, so each new lap is processed exactly once.
  if (player.lap_times.size() > records.laps_seen) {
    float lap = player.lap_times.back();
    // Point-to-point races set no record. The timer drops to 0, so the lap info hides at once.
    if (!player.lapped) {
      hud.new_record = false;
      hud.last_lap = lap;
      hud.record_lap = records.best_lap;
      timer = 0.0f;
    } else {
      // The first lap, or any faster lap, becomes the record. For example, best 62.0 and lap 60.5
      // gives a new record of 60.5. The popup gets 4 s only while the player is still racing.
      hud.new_record = records.best_lap <= 0.0f || lap < records.best_lap;
      hud.record_lap = hud.new_record ? lap : records.best_lap;
      hud.last_lap = lap;
      records.best_lap = hud.record_lap;
      timer = player.status == kStatusRacing ? 4.0f : 0.0f;
    }
    records.laps_seen = player.lap_times.size();
  }
  // The timer counts down from the HUD's value and stops at 0.
  hud.lap_info_time = std::max(timer - dt, 0.0f);
}

std::string format_race_time(float seconds) {
  // Rounds to hundredths of a second. For example, 83.456 s gives 8346, which prints as "1:23:46".
  // NaN and negative values give 0, and huge values are capped at the int32 maximum.
  double scaled = static_cast<double>(seconds) * 100.0 + 0.5;
  std::int64_t n = 0;
  if (std::isnan(scaled) || scaled <= 0.0) n = 0;
  else if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) n = std::numeric_limits<std::int32_t>::max();
  else n = static_cast<std::int64_t>(scaled);
  return fmt::format("{}:{:02}:{:02}", n / 6000, (n / 100) % 60, n % 100);
}

std::string racer_line(const std::vector<CarState>& cars, std::size_t i) {
  const CarState& car = cars[i];
  return fmt::format("racer {} (car {}): chunk {}, progress {}, {} km/h{}", i, car.car_index, car.chunk,
                     nearest_whole(car.race_progress.progress), nearest_whole(horizontal_speed_kmh(car)),
                     car.is_player ? " (player)" : "");
}

std::string result_line(const std::vector<CarState>& cars, std::size_t racers) {
  const RaceProgress& p = cars[0].race_progress;
  const char* outcome = p.status == kStatusFinished   ? "finished"
                        : p.status == kStatusArrested ? "arrested"
                                                      : "not finished";
  std::string line = fmt::format("race: {}, position {} of {}, time {}", outcome, standing_position(cars, 0), racers,
                                 format_race_time(p.race_time));
  for (std::size_t j = 0; j < p.lap_times.size(); ++j)
    line += fmt::format("{} lap {} {}", j == 0 ? ";" : ",", j + 1, format_race_time(p.lap_times[j]));
  return line;
}

void fill_race_result(const std::vector<CarState>& cars, std::size_t racers, std::int32_t money,
                      float turbo_charge, RaceResult& result) {
  result.money = money;
  result.turbo_charge = turbo_charge;
  const RaceProgress& p = cars[0].race_progress;
  result.finished = p.status == kStatusFinished;
  result.arrested = p.status == kStatusArrested;
  result.time_up = p.status == kStatusTimeUp;
  result.total_loss = p.status == kStatusTotalLoss;
  result.left = !(result.finished || result.arrested || result.time_up || result.total_loss);
  result.lap_times = p.lap_times;

  // Race length in chunks. A lapped race uses laps × chunk count. Otherwise it is the distance
  // from start to finish, wrapping around the track: with 100 chunks, start 90 and finish 10, the
  // remainder -80 becomes 20. A length under 2 becomes 1.
  double count = std::max(p.chunk_count, 1);
  double length = 0.0;
  if (p.lapped) {
    length = static_cast<double>(p.laps) * count;
  } else {
    std::int64_t d = (static_cast<std::int64_t>(p.finish_chunk) - p.start_chunk) % static_cast<std::int64_t>(count);
    length = static_cast<double>(d < 0 ? d + static_cast<std::int64_t>(count) : d);
  }
  if (length < 2.0) length = 1.0;

  result.rows.clear();
  for (std::size_t i = 0; i < racers && i < cars.size(); ++i) {
    const RaceProgress& q = cars[i].race_progress;
    // Unfinished racers get the player's time scaled by length over their own progress (progress
    // floored at 1), plus 0.01 × index so they do not tie. For example, length 300, player time
    // 200 and progress 150 give 400.01 for car 1.
    double time = q.status == kStatusFinished
                      ? q.race_time
                      : length * p.race_time / std::max(static_cast<double>(q.progress), 1.0) + 0.01 * static_cast<double>(i);
    result.rows.push_back({cars[i].car_index, static_cast<float>(time), cars[i].is_player ? std::uint8_t{1} : std::uint8_t{0}});
  }
  std::stable_sort(result.rows.begin(), result.rows.end(),
                   [](const ResultRow& a, const ResultRow& b) { return a.time < b.time; });
  // place is the 1-based row of the last row flagged as the player; it is left unchanged when no
  // row is flagged.
  for (std::size_t i = 0; i < result.rows.size(); ++i)
    if (result.rows[i].is_player) result.place = static_cast<std::int32_t>(i) + 1;
}

std::string trace_line(const std::vector<CarState>& cars, float race_clock) {
  const CarState& player = cars[0];
  // police counts every car whose control kind is not racer, traffic included; chasing counts
  // those in the chasing kind. nearest is the horizontal distance of the closest chaser and is
  // printed only when one exists.
  std::int32_t police = 0, chasing = 0, traffic = 0;
  double nearest = 1e9;
  for (const CarState& car : cars) {
    if (car.is_traffic) ++traffic;
    if (car.control_kind == kControlRacer) continue;
    ++police;
    if (car.control_kind != kControlPoliceChasing) continue;
    ++chasing;
    double d = std::hypot(static_cast<double>(car.position.x) - player.position.x,
                          static_cast<double>(car.position.z) - player.position.z);
    nearest = std::min(nearest, d);
  }
  std::string line = fmt::format(
      "t {:4.0f} s  chunk {:3}  {:5.1f} km/h  gear {}  lap {}  pos {}  traffic {}  police {}/{}  damage {:.0f}",
      race_clock, player.chunk, horizontal_speed_kmh(player), player.gear, player.race_progress.laps_done,
      standing_position(cars, 0), traffic, chasing, police, player.damage);
  if (chasing > 0) line += fmt::format(" ({:.0f} away)", nearest);
  if (player.off_road) line += "  grass";
  if (player.airborne) line += "  air";
  if (player.wall_contact) line += "  WALL";
  return line;
}

}  // namespace torvane
