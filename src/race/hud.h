#pragma once
// What the race's HUD shows each frame besides the dashboard, and the HUD's
// drawing on the dashboard's 640x480 virtual screen. The race's parts write
// the fields; the HUD reads them when it draws.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/maths.h"
#include "engine/overlay.h"
#include "game/language.h"
#include "race/loading.h"

namespace torvane {

struct Communicator;
struct Ini;
struct RaceProgress;

// One racer in the standings, in standings order.
struct StandingRow {
  std::int32_t car_index = 0;  // the racer's index in its league
  float time = -1.0f;          // race time when finished, else -1
  bool is_player = false;
};

struct HudState {
  LanguageTexts texts;
  Overlay overlay;
  std::string message;        // the race's short message
  float message_time = 0.0f;  // seconds it still shows
  std::string warning;        // police warning text
  std::vector<StandingRow> rows;
  std::vector<std::string> portraits;  // portrait element by car index
  std::map<std::int32_t, float> portrait_y;
  float fine_time = 0.0f;
  float time_limit = 0.0f;  // 0 or less: none
  float turbo = 0.0f;
  float damage = 0.0f;         // the player's damage
  std::int32_t flash_frames = 0;
  float sender_damage = 0.0f;  // damage of the racer a radio message concerns
  std::int32_t money = 0;
  float lap_info_time = 0.0f;  // seconds the lap information still shows
  float last_lap = 0.0f;
  float record_lap = 0.0f;
  bool new_record = false;
  std::int32_t requester = 0;  // 0 none, 1 pause, 2 quit question
  float blink_clock = 0.0f;
  float frame_time = 0.0f;
  float flag_clock = 0.0f;
  bool show_dashboard = true;
  bool reset_hint = false;     // the player may reset the car with Enter
  bool wrong_way = false;
  bool finish_flag = true;
};

// The dashboard level and its switch (game.ini [GFX OPTIONS] overlay_detail
// and disable_overlay, read with the drawing settings).
struct DashboardSettings {
  std::int32_t level = 3;
  bool forbidden = false;
  bool shown() const { return level >= 1 && !forbidden; }
  static DashboardSettings of(const GfxOptions& options) {
    return {options.overlay_detail, options.disable_overlay};
  }
};
// The D key: off when on, else one level up.
void toggle_dashboard(DashboardSettings& settings);
// game.ini [Portraits] 0, 1, ... up to the first missing key.
std::vector<std::string> read_portraits(const Ini& game);

// The player's inputs for the HUD besides HudState.
struct HudPlayer {
  const RaceProgress* progress = nullptr;
  Point3 velocity;  // m/s
  std::int32_t position = 1;
  std::int32_t racers = 1;
};

void draw_hud(HudState& hud, const TextureCache& textures, const HudPlayer& player, const Communicator* radio);
void draw_requester(const HudState& hud, const TextureCache& textures);

// A printf-like template with one %d (or %i, width and zero fill); "%%" is
// "%"; anything else copies the "%" as it stands.
std::string format_int_template(std::string_view text, std::int32_t value);
// A portrait row's time: "--:--:-" before the finish, else mm:ss:t, behind the
// leader as "+" and the gap.
std::string format_row_time(float time, float leader);

}  // namespace torvane
