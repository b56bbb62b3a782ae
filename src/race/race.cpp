#include "race/race.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "race/race_state.h"

namespace torvane {

namespace {

constexpr std::int32_t kKeyEnter = 13;
constexpr std::int32_t kKeyEsc = 27;
constexpr std::int32_t kKeySpace = 32;
// Damage at which a racing player's car is a total loss.
constexpr float kTotalLossDamage = 1099.0f;

Ini load_game_ini(const GameFiles& game, std::string_view name) {
  Ini ini;
  if (auto bytes = read_file_nocase(game, name)) ini.parse(*bytes);
  return ini;
}

// Race sound plays the named sample here once it exists.
void play_race_sound(RaceState&, std::string_view, float) {}

DamageRules damage_rules(const RaceState& race) {
  return DamageRules{race.damage.damage_min, race.damage.damage_max, race.clock, race.invincibility_time};
}

bool is_key(std::int32_t key, char letter) {
  return key == letter || key == letter - 'a' + 'A';
}

}  // namespace

std::string load_race(RaceState& race, const GameFiles& game, const RaceSettings& settings, const RaceEnv& env) {
  race.settings = settings;
  race.env = env;
  race.game = game;

  std::string error = race.stage.load(game, settings.stage, settings.league);
  if (error.empty() && race.stage.chunk_count() < 2) error = "the stage has no road";
  if (!error.empty()) return error;

  race.game_ini = load_game_ini(game, "game.ini");
  race.opponent_ini = load_game_ini(game, "opponent.ini");
  race.config = resolve_race_config(settings, race.game_ini, race.opponent_ini, env);

  race.police.on = police_switch(race.game_ini, env.police);
  race.police.config.load(game, settings.stage, race.config.difficulty);

  race.behaviour = Behaviour::read(load_game_ini(game, "behavior.ini"), settings.stage);
  race.catch_up = CatchUp::read(load_game_ini(game, "intel.ini"));
  error = make_racers(game, settings, race.config.difficulty, race.config.rivals, race.opponent_ini, race.cars);
  race.racers = race.cars.size();
  return error;
}

std::string start_line(const RaceState& race) {
  const CarConfig& car = race.cars[0].config;
  return fmt::format("race: stage {} ({}), car {} ({}): {:.0f} kg, top speed {:.0f} km/h, {} gears; {} rivals",
                     race.settings.stage, race.stage.title, car.name, car.model_set, car.mass, car.top_speed,
                     car.gear_count, race.racers - 1);
}

void prepare_race(RaceState& race) {
  race.cars.reserve(race.cars.size() + 64);
  race.autopilot = race.config.autopilot;
  race.autopilot_end = race.config.autopilot_end;

  race.world.build(race.stage.road_chunks);
  race.textures = std::make_unique<TextureCache>(race.rcs);
  race.meshes = std::make_unique<MeshCache>(race.rcs);
  add_solid_objects(race.stage, *race.meshes, race.world);

  race.loose.init(race.stage, *race.meshes, *race.textures, race.game);
  // Scenery: the stage's ambient sounds and animations.

  race.waypoints = compute_waypoint_info(race.stage, race.world);
  race.fixed_obstacles =
      std::make_shared<const std::vector<Obstacle>>(solid_object_obstacles(race.stage, *race.meshes));
  race.obstacles = race.fixed_obstacles;

  // The dashboard and the language texts load here.
  // The loading screen shows here while the stage's models load.
  // The communicator is set up here.
  // Drawing settings, HUD portraits, the sky and the cars' models load here.
  race.traffic = read_traffic(race.game, race.game_ini, race.settings.stage, race.env.traffic);

  race.keys = resolve_player_keys(race.settings.keys, race.game_ini);
  race.player_input.control_type = race.settings.control_type;
  race.player_input.exponent = steering_exponent(resolve_sensitivity(race.settings.sensitivity, race.game_ini));
  race.player_input.dashboard_level = race.game_ini.get_int("GFX OPTIONS", "overlay_detail", 3);

  // Race sound and the stage's music load here.

  place_grid(race.cars, race.racers, race.stage, race.world, race.waypoints, race.config.laps,
             race.config.front_row);

  race.damage = read_damage_table(load_game_ini(race.game, "damage.ini"));
  add_waiting_police(race.police, race.cars, race.stage, race.world, race.game);
  race.police.paths = load_paths(race.game, race.stage.file_name);
  add_path_police(race.police, race.cars, race.world, race.game);
  // Path vehicles start here.
  // Speed cameras are set up here.
  for (CarState& car : race.cars) apply_damage_model(car, race.damage);
  // Cars with a model set of six or more entries take damage level 0 here.
  if (auto damage = starting_damage(race.env.damage)) race.cars[0].damage = *damage;
  race.player_thresholds = contact_thresholds(race.cars[0]);
  // Effects are set up here.
  // The shadow texture, the player's body radius and the police light load here.

  race.time_limit = race.config.time_limit;
  race.money = race.config.money;
  race.turbo_charge = race.config.turbo_charge;

  // The speed-camera state starts here.

  race.lap_records.best_lap = race.config.best_lap;
  race.previous_tick = SDL_GetTicks();
  // The camera starts behind the player's car here.

  race.clock = 0.0f;
  race.accumulator = 0.0f;
  race.frame_time = 0.0f;
  race.freeze_time = 0.0f;
  race.requester = 0;
  race.last_ticked_second = -1;
  race.beep_mark = 4;
  race.start_sound_played = race.go_sound_played = race.finish_sound_played = false;
  race.next_trace = 1.0f;
  race.random = 12345;
  const std::int32_t n = race.stage.chunk_count();
  race.mark_contacts = n - 30;
  race.mark_half = n / 2;
  race.mark_camera_far = n - 25;
  race.mark_camera_near = n - 12;
}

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
    reset_car(player, race.world, race.clock, race.stage.waypoints);
  }

  const auto key_down = [](std::int32_t k) { return Platform::key_down(k); };
  if (Cheat cheat = cheat_for_key(key, key_down); cheat != Cheat::None) {
    apply_cheat(cheat, CheatTargets{player.race_progress.race_time, race.time_limit,
                                    race.invincible, race.invincibility_time, race.message});
    key = 0;
  }
  handle_view_key(race.player_input, key);
  if (is_key(key, 'r')) reset_car(player, race.world, race.clock, race.stage.waypoints);

  if (race.autopilot && race.clock > race.autopilot_end) race.autopilot = false;
  return false;
}

void read_player_controls(RaceState& race) {
  const auto key_down = [](std::int32_t k) { return Platform::key_down(k); };
  const CarControls keyboard = keyboard_controls(race.keys, key_down);
  const ControllerState pad = race.player_input.control_type != 0 ? Platform::poll_controller() : ControllerState{};
  FrameInputContext ctx;
  ctx.status = race.cars[0].race_progress.status;
  ctx.autopilot = race.autopilot;
  ctx.dt = race.frame_time;
  // The fast-forward power-up and race sound's loops join the context here.
  InputSounds sounds = mixer_input_sounds({}, 1.0f);
  race.player_controls = player_frame_input(race.player_input, keyboard, key_down(race.keys[6]),
                                            key_down(race.keys[4]), pad, ctx, race.turbo_charge, sounds);
  race.player_turbo = race.player_controls.turbo;
  hold_invincibility(race.invincible, race.invincibility_time);
}

bool advance_race_status(RaceState& race) {
  CarState& player = race.cars[0];
  RaceProgress& p = player.race_progress;

  if (p.status == kStatusRacing && player.damage >= kTotalLossDamage) {
    p.status = kStatusTotalLoss;
    p.time_over = 0.0f;
  }
  if (race.time_limit > 0.0f && p.status == kStatusRacing) {
    double left = std::trunc(static_cast<double>(race.time_limit) - p.race_time);
    if (left <= 5.0 && left != race.last_ticked_second && p.race_time < race.time_limit) {
      play_race_sound(race, "TIME_TICK", 1.0f);
      race.last_ticked_second = static_cast<std::int32_t>(left);
    }
    if (p.race_time > race.time_limit) {
      p.status = kStatusTimeUp;
      p.time_over = 0.0f;
    }
  }
  if (race.config.race_limit > 0.0f && race.clock > race.config.race_limit && p.status == kStatusRacing) {
    p.status = kStatusFinished;
    p.time_over = 14.0f;
  }
  if (race_status_final(p.status) &&
      (p.time_over > 15.0f || race.input.key == kKeyEnter || race.input.key == kKeySpace))
    return true;

  if (p.status == kStatusCountdown && !race.start_sound_played) {
    play_race_sound(race, "START_ENGINES", 1.0f);
    // The stage's own start sample follows here.
    race.start_sound_played = true;
  }
  if (p.status == kStatusCountdown) {
    std::int32_t k = static_cast<std::int32_t>(p.countdown) + 1;
    if (k < race.beep_mark) {
      play_race_sound(race, "POSITION_SWITCH", 1.0f);
      race.beep_mark = k;
    }
  }
  if (p.status == kStatusFinished && !race.finish_sound_played) {
    play_race_sound(race, "FINISH_JUICHEN", 1.0f);
    race.finish_sound_played = true;
  }
  if (p.status == kStatusRacing && !race.go_sound_played) {
    play_race_sound(race, "GO", 1.0f);
    race.go_sound_played = true;
  }
  return false;
}

void simulate_frame(RaceState& race) {
  // Loose objects heavy enough to steer around join the obstacles here.
  race.obstacles = race.fixed_obstacles;
  race.accumulator += race.frame_time;

  StepInputs in;
  in.stage = &race.stage;
  in.world = &race.world;
  in.obstacles = race.obstacles;
  in.player = race.player_controls;
  in.autopilot = race.autopilot;
  in.player_turbo = race.player_turbo;
  in.rivals_stop_time = race.rivals_stop_time;
  in.traffic_mode = traffic_mode(race.traffic);
  in.police = &race.police.config;
  in.police_random = &race.police.random;
  ContactHooks hooks;
  hooks.play = [&race](std::string_view name, float volume) { play_race_sound(race, name, volume); };
  // The communicator's radio and the effects' sparks and debris join the hooks here.
  while (race.accumulator >= kRaceStep) {
    const DamageRules rules = damage_rules(race);
    in.wall_contact = [&](CarState& car) { wall_contact(car, rules, race.player_thresholds, hooks); };
    for (std::size_t i = 0; i < race.cars.size(); ++i) step_car(race.cars, i, in, kRaceStep);
    car_contacts(race.cars, rules, race.player_thresholds, hooks);
    object_contacts(race.cars, race.loose, race.stage, rules, race.player_thresholds, hooks);
    race.loose.step(kRaceStep, race.world, race.stage);
    reset_and_ground_hits(race.loose, race.stage, race.cars[0], race.stage.chunk_count(), hooks);
    race.clock += kRaceStep;
    race.accumulator -= kRaceStep;
  }

  const float dt = race.frame_time;
  // Engine sounds, speed cameras, skid marks and particles run here.
  update_shade(race.cars, race.world, dt);
  move_path_police(race.police, race.cars, race.world, race.stage.chunk_count(), dt);
  // Path vehicles, special road chunks, checkpoints and radio messages run
  // here.
  update_rivals(race.cars, race.catch_up, race.config.difficulty, dt);
  automatic_resets(race.cars, race.world, race.clock, race.stage.waypoints, race.autopilot, dt);
  update_player_hints(race.cars[0], race.stage, race.config.reset_wait, dt, race.hints);
  race.hud.reset_hint = race.hints.reset_hint;
  race.hud.wrong_way = race.hints.wrong_way;
  update_lap_records(race.cars[0].race_progress, dt, race.lap_records, race.hud);
  // HUD values are copied here.
  race.hud.frame_time = dt;
  race.hud.requester = race.requester;
  race.hud.damage = race.cars[0].damage;
  update_standings(race.cars, race.money, std::nullopt, race.hud);
  advance_traffic_light(race.traffic, dt);
  // Ambient sounds and scenery animations run here.
  DamagePartsFrame parts_frame;
  parts_frame.now = race.clock;
  parts_frame.random = &race.random;
  parts_frame.world = &race.world;
  // The entries of each car's model set join the frame here.
  parts_frame.play = [&race](std::string_view name, float volume) { play_race_sound(race, name, volume); };
  for (CarState& car : race.cars)
    update_damage_parts(car, parts_frame, race.falling_parts, race.damage, race.stage, *race.meshes, *race.textures);
  // Power-ups run here.
  PoliceHooks police_hooks;
  police_hooks.play = [&race](std::string_view name, float volume) { play_race_sound(race, name, volume); };
  // Race sound's siren loop and the communicator's radio join the hooks here.
  police_hooks.set_volume = [](std::uint32_t voice, float volume) { Mixer::set_voice(voice, volume, 1.0f, 0.0f); };
  police_hooks.stop = [](std::uint32_t voice) { Mixer::stop(voice); };
  const PoliceFrame police_frame{race.stage.chunk_count(), dt,           &race.random, &race.freeze_time,
                                 &race.behaviour,          &race.world, &race.stage};
  update_police(race.police, race.cars, police_frame, police_hooks);
  TrafficWorld traffic_world{&race.stage, &race.world, &race.waypoints, race.racers,
                             [](std::uint32_t voice) { Mixer::stop(voice); }};
  manage_traffic(race.traffic, race.cars, traffic_world, race.clock, race.random);
  record_recovery_points(race.cars, race.clock);

  if (race.config.trace && race.clock >= race.next_trace) {
    fmt::print("{}\n", trace_line(race.cars, race.clock));
    std::fflush(stdout);
    race.next_trace += race.config.trace_step;
  }
}

void finish_race(RaceState& race, RaceResult* result) {
  Mixer::stop_all();
  // Race sound forgets its voices here.
  if (race.config.trace)
    for (std::size_t i = 0; i < race.racers; ++i) fmt::print("{}\n", racer_line(race.cars, i));
  if (result) fill_race_result(race.cars, race.racers, race.money, race.turbo_charge, *result);
  fmt::print("{}\n", result_line(race.cars, race.racers));
  std::fflush(stdout);
}

std::int32_t run_race(const GameFiles& game, const SharedArchive& rcs, const RaceSettings& settings,
                      RaceResult* result) {
  RaceState race;
  race.rcs = rcs;
  std::string error = load_race(race, game, settings, RaceEnv::from_environment());
  if (!error.empty()) {
    fmt::print(stderr, "race: {}\n", error);
    std::fflush(stderr);
    return 1;
  }
  fmt::print("{}\n", start_line(race));
  std::fflush(stdout);
  prepare_race(race);

  for (;;) {
    if (Platform::quit_requested()) break;
    Platform::poll(race.input);
    if (handle_race_keys(race)) break;

    const std::uint32_t now = SDL_GetTicks();
    float dt = std::min(static_cast<float>(now - race.previous_tick) / 1000.0f, kMaxFrameTime);
    if (race.freeze_time > 0.0f && race.requester == 0) {
      race.freeze_time -= dt;
      dt = 0.0f;
    }
    if (race.requester != 0) dt = 0.0f;
    race.frame_time = dt;

    if (advance_race_status(race)) break;

    read_player_controls(race);

    simulate_frame(race);

    Platform::GlFrame frame = Platform::begin_gl_frame();
    if (!frame.ok) break;
    // The camera and the 3-D world are drawn here, then the HUD and the
    // requesters.
    Platform::end_gl_frame();
    race.previous_tick = now;
  }

  finish_race(race, result);
  return 0;
}

}  // namespace torvane
