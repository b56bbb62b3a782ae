/*
 * Runs one race from loading to result, with car 0 as the player throughout. load_race reads the
 * stage, the ini files, the paths, the race and police configuration and makes the racers, whose
 * count is kept in race.racers; prepare_race then builds the collision world, caches, HUD, sound
 * and grid, adds police cars beyond that count and resets every timer and mark. run_race loops
 * over input, keys, frame time, race status, controls, simulation, camera and drawing.
 * simulate_frame adds the frame time to an accumulator spent in fixed steps of kRaceStep, then
 * runs the once-per-frame updates with the frame's own dt.
 */
#include "race/race.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "audio/mixer.h"
#include "game/language.h"
#include "game/stage_overlay.h"
#include "platform/sys.h"
#include "race/race_draw.h"
#include "race/race_state.h"
#include "res/output.h"

namespace torvane {

namespace {

// Key codes as they arrive in race.input.key; letters are matched through is_key instead.
constexpr std::int32_t kKeyEnter = 13;
constexpr std::int32_t kKeyEsc = 27;
constexpr std::int32_t kKeySpace = 32;
// Damage at which a racing player's car is a total loss.
constexpr float kTotalLossDamage = 1099.0f;

// The load result is ignored, so a file that is missing or cannot be read gives a
// default-constructed Ini and the race still starts.
Ini load_game_ini(const GameFiles& game, std::string_view name) {
  Ini ini;
  (void)ini.load_nocase(game, name);
  return ini;
}

// Depends on race.clock, so run_steps rebuilds it before every fixed step rather than once per
// frame.
DamageRules damage_rules(const RaceState& race) {
  return DamageRules{race.damage.damage_min, race.damage.damage_max, race.clock, kRaceStep,
                     race.bonus.invincibility_time};
}

// Holds raw pointers into race; the mesh and texture caches are only made in prepare_race, so
// before that these two pointers are null.
PartSources part_sources(RaceState& race) {
  return PartSources{&race.damage, &race.stage, race.meshes.get(), race.textures.get()};
}

// Rebuilt at each call from pointers into race; the police config and random state are the same
// ones run_steps hands to step_car.
BonusFrame bonus_frame(RaceState& race) {
  BonusFrame frame;
  frame.cars = &race.cars;
  frame.stage = &race.stage;
  frame.loose = &race.loose;
  frame.texts = &race.hud.texts;
  frame.clock = race.clock;
  frame.trace = race.config.trace;
  frame.police = PoliceCall{&race.police.config, &race.police.random};
  frame.camera = &race.camera;
  return frame;
}

// letter must be lower case; it matches itself or its upper-case form, e.g. 'p' matches both 'p'
// and 'P'.
bool is_key(std::int32_t key, char letter) {
  return key == letter || key == letter - 'a' + 'A';
}

}  // namespace

// Returns an empty string on success, otherwise the first error; the order matters because the
// stage gives the stage ini its file name and the resolved difficulty feeds the police config and
// make_racers.
std::string load_race(RaceState& race, const GameFiles& game, const RaceSettings& settings, const RaceEnv& env) {
  race.settings = settings;
  race.env = env;
  race.game = game;

  std::string error = race.stage.load(game, settings.stage, settings.league);
  // A stage that loads but has fewer than 2 road chunks is refused, so later code that indexes
  // chunks and derives marks from chunk_count has at least two.
  if (error.empty() && race.stage.chunk_count() < 2) error = "the stage has no road";
  if (!error.empty()) return error;

  race.game_ini = load_game_ini(game, "game.ini");
  race.stage_ini = load_game_ini(game, race.stage.file_name + ".ini");
  // Copies the stage's list so the paths message can be added without changing the stage.
  std::vector<std::string> unreadable = race.stage.unreadable_files;
  std::string paths_unreadable;
  race.paths = load_paths(game, race.stage.file_name, paths_unreadable);
  if (!paths_unreadable.empty()) unreadable.push_back(std::move(paths_unreadable));
  // The stage's files it can do without that are there but cannot be read:
  // the race goes on as without them, and says so.
  for (const std::string& message : unreadable) print_err("race: {}; the race goes on without it\n", message);
  race.opponent_ini = load_game_ini(game, "opponent.ini");
  race.config = resolve_race_config(settings, race.game_ini, race.opponent_ini, env);

  // The environment's QX_POLICE value is passed along with game.ini; police_switch decides from
  // both.
  race.police.on = police_switch(race.game_ini, env.police);
  race.police.config.load(game, settings.stage, race.config.difficulty);

  race.behaviour = Behaviour::read(load_game_ini(game, "behavior.ini"), settings.stage);
  race.catch_up = CatchUp::read(load_game_ini(game, "intel.ini"));
  error = make_racers(game, settings, race.config.difficulty, race.config.rivals, race.opponent_ini, race.cars);
  // Counted even when make_racers fails, since the error is only returned afterwards; cars added
  // later lie at indices from racers on.
  race.racers = race.cars.size();
  return error;
}

// cars[0] is the player, so the rival count is racers minus one.
std::string start_line(const RaceState& race) {
  const CarConfig& car = race.cars[0].config;
  return fmt::format("race: stage {} ({}), car {} ({}): {:.0f} kg, top speed {:.0f} km/h, {} gears; {} rivals",
                     race.settings.stage, race.stage.title, car.name, car.model_set, car.mass, car.top_speed,
                     car.gear_count, race.racers - 1);
}

// Requires a successful load_race. The steps build on each other: the world before solid objects
// are added to it, the caches before anything that loads meshes or textures, and the grid before
// the police cars are appended.
void prepare_race(RaceState& race) {
  // Leaves room for 64 cars beyond those already made before the vector must reallocate.
  race.cars.reserve(race.cars.size() + 64);
  race.autopilot = race.config.autopilot;
  race.autopilot_end = race.config.autopilot_end;

  race.world.build(race.stage.road_chunks);
  race.world.trace_walls = race.env.trace_walls;
  race.textures = std::make_unique<TextureCache>(race.rcs);
  race.meshes = std::make_unique<MeshCache>(race.rcs);
  add_solid_objects(race.stage, *race.meshes, race.world);

  race.loose.init(race.stage, *race.meshes, *race.textures, race.game);
  race.scenery.ambient = collect_ambient_sounds(race.stage, &race.stage_ini, &race.loose);
  race.scenery.animated = collect_animated_objects(race.stage);

  race.waypoints = compute_waypoint_info(race.stage, race.world);
  race.fixed_obstacles =
      std::make_shared<const std::vector<Obstacle>>(solid_object_obstacles(race.stage, *race.meshes));
  race.obstacles = race.fixed_obstacles;

  // A missing overlay is only reported; the race goes on without a dashboard.
  if (!race.hud.overlay.load(race.game, race.settings.car, overlay_anims_of(race.stage), *race.meshes,
                             *race.textures)) {
    print_err("race: no overlay{}.ini; no dashboard\n", race.settings.car);
  }
  race.hud.texts.load(race.game);
  run_loading_screens(race, &race.hud.overlay);
  race.service.radio = Communicator{};
  race.service.radio_on = race.service.radio.load(race.game);
  // Drawing settings and resources, the sky and the cars' model sets; the
  // dashboard settings are among the drawing settings.
  load_drawing_settings(race);
  race.hud.finish_flag = race.gfx.finish_flag;
  race.dashboard = DashboardSettings::of(race.gfx);
  race.hud.show_dashboard = race.dashboard.shown();
  race.hud.portraits = read_portraits(race.game_ini);
  race.traffic = read_traffic(race.game, race.game_ini, race.settings.stage, race.env.traffic);
  load_traffic_models(race.traffic, race.stage, *race.meshes, *race.textures);

  race.keys = resolve_player_keys(race.settings.keys, race.game_ini);
  race.player_input.control_type = race.settings.control_type;
  race.player_input.exponent = steering_exponent(resolve_sensitivity(race.settings.sensitivity, race.game_ini));

  {
    RaceSound& sound = race.service.sound;
    sound.load(race.game, race.rcs, race.settings.car, race.env.sound);
    // A negative volume in the settings keeps whatever sound.load set.
    if (race.settings.music_volume >= 0.0f) sound.music_volume = race.settings.music_volume;
    if (race.settings.effects_volume >= 0.0f) sound.effects_volume = race.settings.effects_volume;
    sound.start_music(race.stage.music);
  }

  // Placed while cars holds only the racers; the police cars are pushed after this.
  place_grid(race.cars, race.racers, race.stage, race.world, race.waypoints, race.config.laps,
             race.config.front_row);

  // Read before the police cars are added, and the loop below applies the damage model to every
  // car, police included.
  race.damage = read_damage_table(load_game_ini(race.game, "damage.ini"));
  const PoliceSources police_sources{&race.game, &race.stage, &race.world, race.meshes.get(), race.textures.get()};
  add_waiting_police(race.police, race.cars, police_sources);
  add_path_police(race.police, race.cars, race.paths, police_sources);
  race.scenery.vehicles = make_path_vehicles(race.paths, race.stage, *race.meshes, *race.textures);
  // Speed cameras exist only in a race with police; otherwise the list stays as it was.
  if (race.police.on) race.bonus.speed_cameras = collect_speed_cameras(race.stage);
  race.bonus.power_ups = make_power_ups(race.stage, *race.meshes, *race.textures);
  for (CarState& car : race.cars) apply_damage_model(car, race.damage);
  select_first_damage_levels(race.cars, part_sources(race));
  // The environment's starting damage overrides the player's after the models and first damage
  // levels are set, and the contact thresholds are taken from the player after that.
  if (auto damage = starting_damage(race.env.damage)) race.cars[0].damage = *damage;
  race.player_thresholds = contact_thresholds(race.cars[0]);
  race.service.effects.load(race.stage, *race.meshes, *race.textures, race.game_ini);
  race.effects_state = EffectsState{};
  race.effects_state.emitters = make_particle_emitters(race.stage, *race.meshes);
  load_shadow_and_lights(race);
  race.effects_state.player_body_radius = race.drawing.player_body_radius;

  race.bonus.time_limit = race.config.time_limit;
  race.bonus.money = race.config.money;
  race.bonus.turbo_charge = race.config.turbo_charge;
  // The checkpoint allowance starts equal to the whole time limit.
  race.bonus.checkpoint_allowance = race.bonus.time_limit;
  for (SpeedCamera& camera : race.bonus.speed_cameras) camera.flashed = camera.bonus = false;

  race.lap_records.best_lap = race.config.best_lap;
  race.previous_tick = Platform::ticks();
  race.camera = RaceCamera{};
  race.camera.start_behind(race.cars[0]);

  race.clock = 0.0f;
  race.accumulator = 0.0f;
  race.frame_time = 0.0f;
  race.freeze_time = 0.0f;
  race.requester = 0;
  // -1 matches no whole second, so the first last-seconds tick always plays.
  race.bonus.last_ticked_second = -1;
  // Countdown beeps play when the shown number drops below this mark, so starting at 4 beeps for
  // 3, 2 and 1.
  race.beep_mark = 4;
  race.start_sound_played = race.go_sound_played = race.finish_sound_played = false;
  race.next_trace = 1.0f;
  // Fixed seed for the race's own random state, shared by effects, path vehicles, damage parts,
  // police and traffic.
  race.random = 12345;
  const std::int32_t n = race.stage.chunk_count();
  // Chunk marks relative to the stage end; for 200 chunks they are 170, 100, 175 and 188. Short
  // stages give negative marks.
  race.mark_contacts = n - 30;
  race.mark_half = n / 2;
  race.mark_camera_far = n - 25;
  race.mark_camera_near = n - 12;
}

// Returns true to end the race. Requester 1 is a pause that any key closes; requester 2 asks
// whether to quit, ending on j or y and closing on n or Esc. While either is open the key is
// cleared, so the cheat and letter keys below see nothing. Esc quits at once when the player's
// status is already final.
bool handle_race_keys(RaceState& race) {
  std::int32_t& key = race.input.key;
  CarState& player = race.cars[0];
  if (race.requester == 1) {
    if (key != 0) race.requester = 0;
    key = 0;
  } else if (race.requester == 2) {
    if (is_key(key, 'j') || is_key(key, 'y')) return true;
    if (is_key(key, 'n') || key == kKeyEsc) race.requester = 0;
    key = 0;
  } else if (is_key(key, 'p')) {
    race.requester = 1;
    key = 0;
  } else if (key == kKeyEsc) {
    if (race_status_final(player.race_progress.status)) return true;
    race.requester = 2;
    key = 0;
  } else if (key == kKeyEnter && race.hints.reset_hint) {
    race.hints.slow_time = 0.0f;
    race.hints.reset_hint = false;
    player.stand_time = 0.0f;
    // Only while the reset hint is shown; clearing the hint, slow time and stand time keeps the
    // hint from returning at once.
    reset_car(player, race.world, race.clock, race.stage.waypoints);
  }

  const auto key_down = [](std::int32_t k) { return Platform::key_down(k); };
  // A cheat clears the key so the c, d and r checks below do not also react to it.
  if (Cheat cheat = cheat_for_key(key, key_down); cheat != Cheat::None) {
    apply_cheat(cheat, player.race_progress.race_time, race.bonus, race.hud.texts);
    key = 0;
  }
  if (is_key(key, 'c')) race.camera.cycle_mode();
  if (is_key(key, 'd')) {
    toggle_dashboard(race.dashboard);
    race.hud.show_dashboard = race.dashboard.shown();
  }
  if (is_key(key, 'r')) reset_car(player, race.world, race.clock, race.stage.waypoints);

  // Autopilot switches off for good once the clock passes its end time.
  if (race.autopilot && race.clock > race.autopilot_end) race.autopilot = false;
  return false;
}

// The controller is polled only when the control type is non-zero; key slots 6 and 4 are passed to
// player_frame_input as separate states.
void read_player_controls(RaceState& race) {
  const auto key_down = [](std::int32_t k) { return Platform::key_down(k); };
  const CarControls keyboard = keyboard_controls(race.keys, key_down);
  const ControllerState pad = race.player_input.control_type != 0 ? Platform::poll_controller() : ControllerState{};
  FrameInputContext ctx;
  ctx.status = race.cars[0].race_progress.status;
  ctx.autopilot = race.autopilot;
  // Fast forward is on while the camera's wide time runs.
  ctx.fast_forward = race.camera.wide_time > 0.0f;
  ctx.dt = race.frame_time;
  race.player_controls = player_frame_input(race.player_input, keyboard, key_down(race.keys[6]),
                                            key_down(race.keys[4]), pad, ctx, race.bonus.turbo_charge, race.service);
}

// Returns true when the race should end. Each frame checks total loss, the time limit and the race
// limit, only while racing, and then plays each start and finish sound once through its flag.
bool advance_race_status(RaceState& race) {
  CarState& player = race.cars[0];
  RaceProgress& p = player.race_progress;
  BonusState& bonus = race.bonus;

  if (p.status == kStatusRacing && player.damage >= kTotalLossDamage) {
    p.status = kStatusTotalLoss;
    p.time_over = 0.0f;
  }
  if (bonus.time_limit > 0.0f && p.status == kStatusRacing) {
    // Whole seconds left; with a limit of 60 and race_time 55.3, left is 4, so a tick plays once
    // as each second from 5 down begins.
    double left = std::trunc(static_cast<double>(bonus.time_limit) - p.race_time);
    if (left <= 5.0 && left != bonus.last_ticked_second && p.race_time < bonus.time_limit) {
      race.service.play("TIME_TICK");
      bonus.last_ticked_second = static_cast<std::int32_t>(left);
    }
    if (p.race_time > bonus.time_limit) {
      p.status = kStatusTimeUp;
      p.time_over = 0.0f;
    }
  }
  if (race.config.race_limit > 0.0f && race.clock > race.config.race_limit && p.status == kStatusRacing) {
    p.status = kStatusFinished;
    // The race-limit finish starts time_over at 14, so the end check below fires after about one
    // more second, against 15 for other final states.
    p.time_over = 14.0f;
  }
  // A final status ends the race after 15 seconds of time_over or at once on Enter or Space.
  if (race_status_final(p.status) &&
      (p.time_over > 15.0f || race.input.key == kKeyEnter || race.input.key == kKeySpace))
    return true;

  if (p.status == kStatusCountdown && !race.start_sound_played) {
    race.service.play("START_ENGINES");
    if (!race.service.sound.start_sample.empty()) race.service.play(race.service.sound.start_sample);
    race.start_sound_played = true;
  }
  if (p.status == kStatusCountdown) {
    // With countdown 2.5, k is 3; below the mark of 4 it beeps and becomes the new mark, so each
    // number beeps once.
    std::int32_t k = static_cast<std::int32_t>(p.countdown) + 1;
    if (k < race.beep_mark) {
      race.service.play("POSITION_SWITCH");
      race.beep_mark = k;
    }
  }
  if (p.status == kStatusFinished && !race.finish_sound_played) {
    race.service.play("FINISH_JUICHEN");
    race.finish_sound_played = true;
  }
  if (p.status == kStatusRacing && !race.go_sound_played) {
    race.service.play("GO");
    race.go_sound_played = true;
  }
  return false;
}

// Spends the accumulator in whole kRaceStep steps and leaves the remainder for the next frame;
// with dt zero, at most what is left over runs. Each step moves cars in index order, then resolves
// car and object contacts, loose objects and resets, and then advances the clock.
void run_steps(RaceState& race) {
  StepInputs in;
  in.stage = &race.stage;
  in.world = &race.world;
  in.obstacles = race.obstacles;
  in.player = race.player_controls;
  in.autopilot = race.autopilot;
  in.rivals_stop_time = race.bonus.stop_time;
  in.traffic_mode = traffic_mode(race.traffic);
  in.police = &race.police.config;
  in.police_random = &race.police.random;
  in.player_thresholds = race.player_thresholds;
  while (race.accumulator >= kRaceStep) {
    in.rules = damage_rules(race);
    for (std::size_t i = 0; i < race.cars.size(); ++i) step_car(race.cars, i, in, kRaceStep, race.service);
    car_contacts(race.cars, in.rules, race.player_thresholds, race.service);
    object_contacts(race.cars, race.loose, race.stage, in.rules, race.player_thresholds, race.service);
    race.loose.step(kRaceStep, race.world, race.stage);
    reset_and_ground_hits(race.loose, race.stage, race.cars[0], race.stage.chunk_count(), race.service);
    race.clock += kRaceStep;
    race.accumulator -= kRaceStep;
  }
}

void simulate_frame(RaceState& race) {
  // Recomputed before the steps so they see where loose objects now are, combined with the fixed
  // solid objects.
  race.obstacles = frame_obstacles(*race.fixed_obstacles, race.loose, race.stage);
  race.accumulator += race.frame_time;
  run_steps(race);

  const float dt = race.frame_time;
  const std::int32_t n = race.stage.chunk_count();
  RaceService& service = race.service;
  // Under autopilot the engine sound uses full throttle instead of the player's control.
  service.sound.update_engine(race.cars[0], race.autopilot ? 1.0f : race.player_controls.throttle);
  service.sound.update_other_engines(race.cars);
  service.sound.update_gear(race.cars[0].gear);
  update_speed_cameras(race.bonus, bonus_frame(race), service);
  race_effects_frame(race.effects_state,
                     EffectsFrame{&race.cars, &race.stage, dt, race.clock, race.player_controls.brake, &race.random},
                     service);
  update_display_timers(race.bonus, dt);
  update_shade(race.cars, race.world, dt);
  // Path police move before update_police runs the chases later in the frame.
  move_path_police(race.police, race.cars, race.paths, race.world, n, dt);
  update_path_vehicles(race.scenery.vehicles, race.paths, race.cars[0], n, dt, race.traffic, race.random, service);
  // Chunk events and checkpoints fire only on the frame the player enters a chunk.
  if (auto chunk = entered_chunk(race.radio_cues, race.cars[0], race.stage)) {
    const RoadChunk& road = race.stage.road_chunks[*chunk];
    chunk_events(race.radio_cues, road, race.cars, race.clock, service);
    checkpoint_chunk(race.bonus, road, service);
  }
  race_radio_cues(race.radio_cues, race.cars, race.clock, dt, service);
  update_rivals(race.cars, race.catch_up, race.config.difficulty, dt);
  automatic_resets(race.cars, race.world, race.clock, race.stage.waypoints, race.autopilot, dt);
  update_player_hints(race.cars[0], race.stage, race.config.reset_wait, dt, race.hints);
  race.hud.reset_hint = race.hints.reset_hint;
  race.hud.wrong_way = race.hints.wrong_way;
  update_lap_records(race.cars[0].race_progress, dt, race.lap_records, race.hud);
  update_hud_values(race);
  race.hud.frame_time = dt;
  race.hud.requester = race.requester;
  race.hud.damage = race.cars[0].damage;
  update_standings(race.cars, race.bonus.money,
                   service.radio_on && service.radio.sender >= 0 ? std::optional(service.radio.sender)
                                                                   : std::nullopt,
                   race.hud);
  advance_traffic_light(race.traffic, dt);
  update_ambient_sounds(race.scenery.ambient, race.stage, &race.loose, race.cars[0], service);
  update_animated_objects(race.scenery.animated, dt);
  const DamagePartsFrame parts_frame{race.clock, &race.random, &race.world, part_sources(race)};
  for (CarState& car : race.cars) update_damage_parts(car, parts_frame, race.falling_parts, service);
  race.camera.update_fov(dt);
  update_bonus_timers(race.bonus, dt);
  update_power_ups(race.bonus, bonus_frame(race), service);
  // freeze_time is passed by pointer so a police warning can freeze the race; run_race then counts
  // it down with the simulation at dt zero.
  const PoliceFrame police_frame{n, dt, race.clock, &race.random, &race.freeze_time, &race.behaviour, &race.world,
                                 &race.stage};
  update_police(race.police, race.cars, police_frame, service);
  const TrafficWorld traffic_world{&race.stage, &race.world, &race.waypoints, race.racers};
  manage_traffic(race.traffic, race.cars, traffic_world, race.clock, race.random, service);
  record_recovery_points(race.cars, race.clock);

  // next_trace advances by one trace_step per printed line, so after a clock jump lines follow
  // frame by frame until it catches up.
  if (race.config.trace && race.clock >= race.next_trace) {
    print_out("{}\n{}", trace_line(race.cars, race.clock), held_traffic_trace(race.cars, race.stage));
    race.next_trace += race.config.trace_step;
  }
}

// The camera is given the warning police car, or null when there is none.
void place_camera(RaceState& race) { race.camera.update(race.cars[0], race.frame_time, warning_cop(race)); }

// A police car only while a freeze runs, a warning is shown and the stored index is within cars.
const CarState* warning_cop(const RaceState& race) {
  if (race.freeze_time <= 0.0f || !race.police.warning_shown || race.police.warning_cop >= race.cars.size())
    return nullptr;
  return &race.cars[race.police.warning_cop];
}

WorldFrame world_frame(RaceState& race) {
  WorldFrame frame;
  frame.stage = &race.stage;
  frame.world = &race.world;
  frame.meshes = race.meshes.get();
  frame.textures = race.textures.get();
  frame.draw = &race.draw;
  frame.resources = &race.drawing;
  frame.camera = &race.camera;
  frame.cars = &race.cars;
  frame.clock = race.clock;
  frame.police_on = race.police.on;
  frame.light_phase = race.traffic.light_phase;
  frame.animated = &race.scenery.animated;
  frame.vehicles = &race.scenery.vehicles;
  frame.paths = &race.paths;
  frame.traffic_types = &race.traffic.types;
  frame.falling_parts = &race.falling_parts;
  frame.loose = &race.loose;
  frame.effects = &race.service.effects;
  frame.power_ups = &race.bonus.power_ups;
  return frame;
}

void draw_world_passes(RaceState& race, std::int32_t width, std::int32_t height) {
  draw_world(world_frame(race), width, height);
}

void update_hud_values(RaceState& race) {
  HudState& hud = race.hud;
  if (race.freeze_time > 0.0f) {
    // A warning count of 1 shows text 49, any other count text 50; the quoted strings are the
    // fallbacks passed to texts.text.
    hud.warning = race.police.warning_count == 1 ? hud.texts.text(49, "EERSTE WAARSCHUWING")
                                                 : hud.texts.text(50, "LAATSTE WAARSCHUWING");
  } else {
    hud.warning.clear();
  }
  hud.turbo = race.bonus.turbo_charge;
  hud.time_limit = race.bonus.time_limit;
  hud.message = race.bonus.message;
  hud.message_time = race.bonus.message_time;
  hud.fine_time = race.bonus.fine_time;
  // A camera flash asks for its frames once; the HUD counts them down.
  if (race.bonus.flash_frames > 0) {
    hud.flash_frames = race.bonus.flash_frames;
    race.bonus.flash_frames = 0;
  }
}

// The radio is drawn only when it loaded.
void draw_race_hud(RaceState& race) {
  const CarState& player = race.cars[0];
  HudPlayer p;
  p.progress = &player.race_progress;
  p.velocity = player.velocity;
  p.position = standing_position(race.cars, 0);
  p.racers = static_cast<std::int32_t>(race.racers);
  draw_hud(race.hud, *race.textures, p, race.service.radio_on ? &race.service.radio : nullptr);
}

// Stops all sound first; the per-racer trace covers only the first racers cars, and the result is
// filled only when a pointer is given, while the result line always prints.
void finish_race(RaceState& race, RaceResult* result) {
  Mixer::stop_all();
  race.service.sound.forget_voices();
  if (race.config.trace)
    for (std::size_t i = 0; i < race.racers; ++i) print_out("{}\n", racer_line(race.cars, i));
  if (result) fill_race_result(race.cars, race.racers, race.bonus.money, race.bonus.turbo_charge, *result);
  print_out("{}\n", result_line(race.cars, race.racers));
}

// An empty failure gives the message without a reason.
std::string race_failure_message(const std::string& failure) {
  return failure.empty() ? "The race cannot start." : fmt::format("The race cannot start: {}.", failure);
}

// Returns 1 when loading fails, with the error in *failure if given, otherwise 0, whether the race
// ended, was quit or lost its GL frame. PointerHidden lives for the whole race.
std::int32_t run_race(const GameFiles& game, const SharedArchive& rcs, const RaceSettings& settings,
                      const RaceEnv& env, RaceResult* result, std::string* failure) {
  const PointerHidden pointer;
  RaceState race;
  race.rcs = rcs;
  std::string error = load_race(race, game, settings, env);
  if (!error.empty()) {
    print_err("race: {}\n", error);
    if (failure) *failure = std::move(error);
    return 1;
  }
  print_out("{}\n", start_line(race));
  prepare_race(race);

  for (;;) {
    if (Platform::quit_requested()) break;
    Platform::poll(race.input);
    if (handle_race_keys(race)) break;

    const std::uint32_t now = Platform::ticks();
    // Milliseconds since the last drawn frame as seconds, e.g. 40 ticks gives 0.04, capped at
    // kMaxFrameTime; unsigned subtraction stays right across a tick wrap.
    float dt = std::min(static_cast<float>(now - race.previous_tick) / 1000.0f, kMaxFrameTime);
    // A freeze counts down only while no requester is open, and the simulation gets zero time; an
    // open requester also gives zero time, so the world keeps being drawn while standing still.
    if (race.freeze_time > 0.0f && race.requester == 0) {
      race.freeze_time -= dt;
      dt = 0.0f;
    }
    if (race.requester != 0) dt = 0.0f;
    race.frame_time = dt;

    if (advance_race_status(race)) break;

    read_player_controls(race);

    simulate_frame(race);

    place_camera(race);
    Platform::GlFrame frame = Platform::begin_gl_frame();
    if (!frame.ok) break;
    draw_world_passes(race, frame.width, frame.height);
    draw_race_hud(race);
    Platform::end_gl_frame();
    // Set only after a drawn frame, so time spent in the loop counts toward the next frame's dt.
    race.previous_tick = now;
  }

  finish_race(race, result);
  return 0;
}

}  // namespace torvane
