#pragma once
// The working state of one race and the pieces of its set-up and frame loop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/car.h"
#include "game/track.h"
#include "plix/inifile.h"
#include "platform/sys.h"
#include "game/loose_objects.h"
#include "game/paths.h"
#include "race/bonuses.h"
#include "race/car_draw.h"
#include "race/communicator.h"
#include "race/damage.h"
#include "race/effects.h"
#include "race/hud.h"
#include "race/loading.h"
#include "race/police_cars.h"
#include "race/traffic.h"
#include "race/player_input.h"
#include "race/race.h"
#include "race/race_camera.h"
#include "race/race_config.h"
#include "race/race_draw.h"
#include "race/race_service.h"
#include "race/race_sound.h"
#include "race/racer_settings.h"
#include "race/racers.h"
#include "race/scenery.h"
#include "race/standings.h"

namespace torvane {

// Length of one simulation step.
inline constexpr float kRaceStep = 0.01f;
// The longest frame time the simulation takes.
inline constexpr float kMaxFrameTime = 0.1f;

struct RaceState {
  RaceSettings settings;
  RaceEnv env;
  RaceConfig config;

  Stage stage;
  // The stage's files the race goes on without that are there but cannot
  // be read, one line each ("race: cannot read {file}: {reason}; the race
  // goes on without it"); empty when none.
  std::string unreadable_notice;
  Ini game_ini;
  Ini opponent_ini;
  CatchUp catch_up;
  Behaviour behaviour;

  // Player first, then the rivals; police and traffic follow. Cars are
  // addressed by their index in this list.
  std::vector<CarState> cars;
  std::size_t racers = 0;  // player and rivals, made at set-up

  SharedArchive rcs;
  CollisionWorld world;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<MeshCache> meshes;
  WaypointInfo waypoints;
  std::shared_ptr<const std::vector<Obstacle>> fixed_obstacles;
  std::shared_ptr<const std::vector<Obstacle>> obstacles;

  HudState hud;

  GameFiles game;  // the game folder, for the set-up steps that read it
  // Sound, radio and effects, lent to every part of the race that uses them.
  RaceService service;
  RadioCues radio_cues;
  DashboardSettings dashboard;
  LapRecords lap_records;
  PlayerHints hints;
  PlayerKeys keys{};
  CarControls player_controls;  // the player's controls of this frame
  InputEvent input;

  // The player's controller, horn and turbo.
  PlayerInput player_input;

  // Contacts, damage and loose objects.
  DamageTable damage;
  LooseObjects loose;
  std::array<float, 2> player_thresholds{50000.0f, 90000.0f};  // the player's soft and hard contact energy
  std::vector<FallingPart> falling_parts;  // parts lying on the road

  // Traffic: types, light cycle and the management pass.
  Traffic traffic;

  // Police: configuration, waiting and path police, warnings.
  RacePolice police;

  float clock = 0.0f;        // race clock, +0.01 per step
  float accumulator = 0.0f;  // frame time not yet simulated
  std::uint32_t previous_tick = 0;
  float frame_time = 0.0f;
  float freeze_time = 0.0f;  // a pause after a police warning
  std::int32_t requester = 0;  // 0 none, 1 pause, 2 quit question
  std::int32_t beep_mark = 4;
  bool start_sound_played = false;
  bool go_sound_played = false;
  bool finish_sound_played = false;
  bool autopilot = false;
  float autopilot_end = 1e30f;
  float next_trace = 1.0f;
  std::uint32_t random = 12345;
  // Marks taken from the road's chunk count n: n - 30, n / 2, n - 25, n - 12.
  std::int32_t mark_contacts = 0;
  std::int32_t mark_half = 0;
  std::int32_t mark_camera_far = 0;
  std::int32_t mark_camera_near = 0;

  // Money, time limit, checkpoints, speed cameras and power-ups; the
  // effects' frame state; scenery.
  BonusState bonus;
  EffectsState effects_state;
  Ini stage_ini;  // the stage's "{}.ini"
  std::vector<TrackPath> paths;
  Scenery scenery;

  // Camera and drawing.
  RaceCamera camera;
  DrawContext draw;
  GfxOptions gfx;
  DrawResources drawing;
};

// What the 3-D passes of this frame draw, and the passes themselves.
WorldFrame world_frame(RaceState& race);
void draw_world_passes(RaceState& race, std::int32_t width, std::int32_t height);

// The HUD's values of the frame and the HUD itself.
void update_hud_values(RaceState& race);
void draw_race_hud(RaceState& race);

// Loads the stage, the game's INI files and the racers; the set-up error,
// empty on success.
std::string load_race(RaceState& race, const GameFiles& game, const RaceSettings& settings, const RaceEnv& env);

// The rest of the set-up, once the stage and the racers exist; the caches
// read the race archive `rcs` (none: nothing loads).
void prepare_race(RaceState& race);

// The start line of a race, without its line break.
std::string start_line(const RaceState& race);

// The requesters and the keys that act at once, from the frame's key; true
// when the race ends.
bool handle_race_keys(RaceState& race);
// The player's controls of this frame: keys, controller, horn and turbo.
void read_player_controls(RaceState& race);
// The player's race status for this frame; true when the race ends.
bool advance_race_status(RaceState& race);
// The simulation steps the accumulated frame time allows.
void run_steps(RaceState& race);
// Obstacles, simulation steps for the frame time and the work once per
// frame after them (the trace line last).
void simulate_frame(RaceState& race);
// The police car of a warning while its freeze runs, else none.
const CarState* warning_cop(const RaceState& race);
// The camera of this frame: the player's view, or the warning view.
void place_camera(RaceState& race);
// After the loop: the result when one was asked for, and the end lines.
void finish_race(RaceState& race, RaceResult* result);

}  // namespace torvane
