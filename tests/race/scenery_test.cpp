/*
 * Tests the race scenery code. It checks which ambient loops a stage collects from its sound
 * objects, its ini's Sounds section and its loose objects, and how their volume follows the
 * player's distance. It also covers which animated objects step through their frames, and which
 * path vehicles are made and how they start, run and sound. Loops and PathRun hold a RaceService
 * whose SoundProbe records started and playing loops. Each test calls an update function and then
 * reads voices and volumes back from that probe.
 */
#include "race/scenery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/car.h"
#include "game/loose_objects.h"
#include "game/paths.h"
#include "game/race_rules.h"
#include "plix/inifile.h"
#include "race/race_service.h"
#include "support/sound_probe.h"

namespace torvane {
namespace {

// The scenery's loops in a probe, at effects volume 0.5.
struct Loops {
  RaceService service;
  // The probe numbers the voices it hands out in start order from 1, and the tests read 0 as no
  // voice.
  test::SoundProbe probe{service, {"owl.wav", "TRAIN"}};
  Loops() { service.sound.effects_volume = 0.5f; }
  // Reads the first playing instance of the named loop; at() throws when none is playing.
  float volume(std::string_view name) const { return probe.playing(name).at(0)->volume; }
};

// Kind 1 marks a sound object, and its sound number is the key looked up in the ini's Sounds
// section. Only x is set, so distances run along one axis.
TrackObject sound_object(std::int32_t number, float x) {
  TrackObject o;
  o.kind = 1;
  o.sound = number;
  o.position = {x, 0.0f, 0.0f};
  return o;
}

TEST(AmbientSounds, SamplesFromTheStageIni) {
  Stage stage;
  // Objects 3 to 6 sit at indexes 0 to 3. Numbers 3 and 5 give samples, 4 has an empty first piece
  // and 6 has no ini key, so only sources 0 and 2 appear.
  stage.objects = {sound_object(3, 0), sound_object(4, 0), sound_object(5, 0), sound_object(6, 0)};
  stage.objects.push_back(TrackObject{.name = "x", .kind = 2, .sound = 3});  // not a sound object
  Ini ini;
  // Only the file name is kept: the folder before the slash and the piece after the comma are
  // dropped, giving owl.wav.
  ini.set("Sounds", "3", "birds/owl.wav,3");
  ini.set("Sounds", "4", ",crickets.wav");  // empty first piece: no sound
  // A backslash also separates folders, so only beek.wav is kept.
  ini.set("Sounds", "5", "water\\beek.wav");
  LooseObjects loose;
  LooseObject bell;
  bell.loop_sample = "bell.wav";
  bell.looped_sound = true;
  bell.placed_index = 9;
  LooseObject silent = bell;
  silent.looped_sound = false;
  // Only the looped object counts. Its source is its index 1 in this list and its object is its
  // placed_index 9.
  loose.objects = {silent, bell};
  auto list = collect_ambient_sounds(stage, &ini, &loose);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].sample, "owl.wav");
  EXPECT_EQ(list[0].source, 0u);
  EXPECT_EQ(list[1].sample, "beek.wav");
  EXPECT_EQ(list[1].source, 2u);
  EXPECT_TRUE(list[2].loose);
  EXPECT_EQ(list[2].source, 1u);
  EXPECT_EQ(list[2].object, 9u);
  // With neither ini nor loose objects nothing is collected, even though the stage's sound objects
  // remain.
  EXPECT_EQ(collect_ambient_sounds(stage, nullptr, nullptr).size(), 0u);
}

TEST(AmbientSounds, VolumeFallsWithDistanceAndStopsAt600) {
  Stage stage;
  stage.objects = {sound_object(1, 300.0f)};
  std::vector<AmbientSound> list{{.source = 0, .sample = "owl.wav"}};
  Loops loops;
  CarState player;
  update_ambient_sounds(list, stage, nullptr, player, loops.service);
  ASSERT_EQ(loops.probe.started(), std::vector<std::string>{"owl.wav"});
  // At 300 away, half the 600 range, the loop plays at 0.35, scaled by the effects volume 0.5.
  EXPECT_FLOAT_EQ(loops.volume("owl.wav"), 0.35f * 0.5f);
  player.position = {-300.0f, 0.0f, 0.0f};  // exactly 600 away
  update_ambient_sounds(list, stage, nullptr, player, loops.service);
  EXPECT_TRUE(loops.probe.playing("owl.wav").empty());
  // Leaving range stops the loop and clears the voice to 0, so the next near frame has to start a
  // new one.
  EXPECT_EQ(list[0].voice, 0u);
  player.position = {0.0f, 0.0f, 0.0f};  // near again: a new voice
  update_ambient_sounds(list, stage, nullptr, player, loops.service);
  EXPECT_EQ(loops.probe.started().size(), 2u);
  // The second start gets voice 2 from the probe.
  EXPECT_EQ(list[0].voice, 2u);
}

TEST(AnimatedObjects, OneEntryPerFrameAtMost) {
  Stage stage;
  // Each frame entry is a frame number and its time in milliseconds: frame 2 for 100 ms, then
  // frame 0 for 100 ms.
  stage.anim_types.push_back(AnimType{.names = {"flag"}, .frames = {{2, 100}, {0, 100}}});
  stage.anim_types.push_back(AnimType{.names = {"empty"}, .frames = {}});
  // Only kind 12 objects whose name matches an anim type, ignoring case, become animated. A type
  // without frames gives none, so only FLAG is kept.
  stage.objects = {TrackObject{.name = "FLAG", .kind = 12}, TrackObject{.name = "empty", .kind = 12},
                   TrackObject{.name = "flag", .kind = 3}};
  auto animated = collect_animated_objects(stage);
  ASSERT_EQ(animated.size(), 1u);
  AnimatedObject& flag = animated.at(0);
  auto shown = [&] { return flag.entries[flag.current].frame; };
  EXPECT_EQ(shown(), 2);
  update_animated_objects(animated, 0.05f);
  EXPECT_EQ(shown(), 2);
  // The two 50 ms steps add up to the entry's 100 ms, so it moves on to frame 0.
  update_animated_objects(animated, 0.05f);
  EXPECT_EQ(shown(), 0);
  update_animated_objects(animated, 0.25f);  // counts as 100 ms, one entry only
  // From the last entry the single step wraps back to the first.
  EXPECT_EQ(shown(), 2);
  // A zero step leaves the shown frame alone.
  update_animated_objects(animated, 0.0f);
  EXPECT_EQ(shown(), 2);
}

// Four points 1000 apart along z make the path 3000 long. Start and end chunk bound the window in
// which the player sets the vehicle off.
TrackPath path_of(std::int32_t kind, std::int32_t start, std::int32_t end, float duration) {
  TrackPath p;
  p.kind = kind;
  p.start_chunk = start;
  p.end_chunk = end;
  p.duration = duration;
  p.points = {{0, 0, 0}, {0, 0, 1000}, {0, 0, 2000}, {0, 0, 3000}};
  return p;
}

TEST(PathVehicles, KindsThatNeedAnAnimGetNoneWithoutIt) {
  Stage stage;
  stage.anims["c_heli"].frames.push_back({.mesh = "heli.msh", .texture = ""});
  // Null caches are passed, since only which paths get a vehicle is checked.
  MeshCache meshes(nullptr);
  TextureCache textures(nullptr);
  std::vector<TrackPath> paths{path_of(4, 0, 5, 2), path_of(5, 0, 5, 2), path_of(6, 0, 5, 2),
                               path_of(13, 0, 5, 2), path_of(2, 0, 5, 2)};
  auto vehicles = make_path_vehicles(paths, stage, meshes, textures);
  ASSERT_EQ(vehicles.size(), 2u);  // no train without "C_TREIN"; police and kind 2 get none
  // Kind 5 gives path 1 a vehicle without a sound, and kind 6 gives path 2 one that is armed but
  // not yet running.
  EXPECT_EQ(vehicles[0].path, 1u);
  EXPECT_FALSE(vehicles[0].sound);
  EXPECT_EQ(vehicles[1].path, 2u);
  EXPECT_TRUE(vehicles[1].armed);
  EXPECT_FALSE(vehicles[1].running);
}

struct PathRun {
  // One kind-4 path over chunks 10 to 14 that takes 2.0 seconds. The player at chunk 12 is inside
  // its window.
  std::vector<TrackPath> paths{path_of(4, 10, 14, 2.0f)};
  std::vector<PathVehicle> vehicles{PathVehicle{.path = 0, .sound = "TRAIN"}};
  CarState player;
  Loops loops;
  // Seed of the random state, advanced in place by update_path_vehicles whenever it draws.
  std::uint32_t random = 12345;
  PathRun() {
    player.chunk = 12;
    player.race_progress.status = kStatusRacing;
  }
  Traffic traffic;
  void frame(float dt) { update_path_vehicles(vehicles, paths, player, 40, dt, traffic, random, loops.service); }
};

TEST(PathVehicles, StartOnlyWhileRacingAndRunTheirDuration) {
  PathRun run;
  // During the countdown the vehicle does not start, even inside the window.
  run.player.race_progress.status = kStatusCountdown;
  run.frame(0.1f);
  EXPECT_FALSE(run.vehicles[0].running);
  run.player.race_progress.status = kStatusRacing;
  run.frame(0.1f);
  EXPECT_TRUE(run.vehicles[0].running);
  // t is the fraction of the path run so far: a 0.1 s frame of the 2.0 s duration gives 0.05.
  EXPECT_FLOAT_EQ(run.vehicles[0].t, 0.05f);
  EXPECT_EQ(run.loops.probe.started(), std::vector<std::string>{"TRAIN"});
  run.frame(0.0f);  // a requester is open: it stands still
  EXPECT_FLOAT_EQ(run.vehicles[0].t, 0.05f);
  // 18 more frames bring t to 0.95. The next one reaches 1.0, which ends the run, stops the sound
  // and clears the voice.
  for (int i = 0; i < 18; ++i) run.frame(0.1f);
  EXPECT_TRUE(run.vehicles[0].running);
  run.frame(0.1f);
  EXPECT_FALSE(run.vehicles[0].running);
  EXPECT_TRUE(run.loops.probe.playing("TRAIN").empty());
  EXPECT_EQ(run.vehicles[0].voice, 0u);
  // Still inside the window: it runs once only.
  for (int i = 0; i < 5; ++i) run.frame(0.1f);
  EXPECT_FALSE(run.vehicles[0].running);
  // Leaving and entering again starts it again.
  run.player.chunk = 30;
  run.frame(0.1f);
  run.player.chunk = 10;
  run.frame(0.1f);
  // Chunk 10, the window's first chunk, counts as inside.
  EXPECT_TRUE(run.vehicles[0].running);
}

TEST(PathVehicles, SoundVolumeFallsOverTwoThousand) {
  PathRun run;
  run.player.position = {0.0f, 0.0f, -2500.0f};  // the train starts 2500 away
  run.frame(0.01f);
  // 2500 is past the 2000 range, so the volume comes out as 0.
  EXPECT_FLOAT_EQ(run.loops.volume("TRAIN"), 0.0f);
  EXPECT_EQ(run.vehicles[0].voice, 1u);  // silent, but keeps its voice
  run.player.position = {0.0f, 0.0f, -1000.0f};
  run.frame(0.0f);
  // At 1000, half the range, the loop plays at 0.5 × 0.7, times the effects volume 0.5.
  EXPECT_NEAR(run.loops.volume("TRAIN"), 0.5f * 0.5f * 0.7f, 0.01f);
}

TEST(PathVehicles, SideRoadCarPicksATrafficTypeByWeight) {
  PathRun run;
  // Kind 6 draws a traffic type for its model set.
  run.paths[0].kind = 6;
  run.vehicles[0].sound.reset();
  run.traffic.types.resize(2);
  // Type 0 keeps its default weight and type 1 has 3, for a total of 4. A draw of 0 picks type 0,
  // and draws 1 to 3 pick type 1.
  run.traffic.types[1].weight = 3;
  run.traffic.total_weight = 4;
  run.frame(0.01f);
  // One linear congruential step on the seed, wrapping at 32 bits. The bits above the lowest 8,
  // taken modulo the total weight 4, give the draw.
  std::uint32_t x = 12345u * 1103515245u + 12345u;
  std::int64_t r = (x >> 8) % 4;
  EXPECT_EQ(run.vehicles[0].model_set, r < 1 ? 0u : 1u);
  EXPECT_EQ(run.random, x);
  PathRun none;  // without traffic types the model set stays empty
  none.paths[0].kind = 6;
  none.frame(0.01f);
  EXPECT_FALSE(none.vehicles[0].model_set);
  // Without types no draw is made, so the seed is left as it was.
  EXPECT_EQ(none.random, 12345u);
}

}  // namespace
}  // namespace torvane
