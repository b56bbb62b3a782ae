#pragma once
// What the race's HUD shows each frame besides the dashboard. The race's
// parts write these fields; the HUD reads them when it draws.

#include <cstdint>
#include <vector>

namespace torvane {

// One racer in the standings, in standings order.
struct StandingRow {
  std::int32_t car_index = 0;  // the racer's index in its league
  float time = -1.0f;          // race time when finished, else -1
  bool is_player = false;
};

struct HudState {
  std::vector<StandingRow> rows;
  float damage = 0.0f;         // the player's damage
  float sender_damage = 0.0f;  // damage of the racer a radio message concerns
  std::int32_t money = 0;
  float lap_info_time = 0.0f;  // seconds the lap information still shows
  float last_lap = 0.0f;
  float record_lap = 0.0f;
  bool new_record = false;
  std::int32_t requester = 0;  // 0 none, 1 pause, 2 quit question
  float frame_time = 0.0f;
  bool reset_hint = false;     // the player may reset the car with Enter
  bool wrong_way = false;
};

}  // namespace torvane
