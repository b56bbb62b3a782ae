/*
 * Exercises the race effects: the lists of particles, sparks, debris, skid strips and smoke that
 * Effects holds, how update ages and moves them, and what draw sends to OpenGL, read back through
 * a GL call recorder. stocked_effects gives every particle kind four triangle meshes and adds
 * three debris meshes, so spawns are not dropped for want of a mesh. The RaceEffects tests drive
 * race_effects_frame through FrameRace, whose sound probe watches "SLIP". The last test builds
 * emitters and debris meshes from stage objects and anims through make_particle_emitters and
 * Effects::load.
 */
#include "race/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "plix/inifile.h"
#include "race/race_state.h"
#include "race/race_service.h"
#include "support/sound_probe.h"
#include "support/gl_recorder.h"

namespace torvane {
namespace {

// Three vertices at the origin, x = 1 and z = 1 joined by one triangle, so each drawn use of the
// mesh shows up as one glDrawElements call.
SharedMesh triangle_mesh() {
  auto mesh = std::make_shared<Mesh>();
  mesh->vertices.resize(3);
  mesh->vertices[1].x = 1.0f;
  mesh->vertices[2].z = 1.0f;
  mesh->indices = {0, 1, 2};
  return mesh;
}

// Effects with a mesh for every particle kind and three debris meshes.
Effects stocked_effects() {
  Effects fx;
  // Four meshes per kind; the bird test relies on this count, because the frame turns back at 0
  // and at 3.
  for (auto& list : fx.kind_meshes) list = {triangle_mesh(), triangle_mesh(), triangle_mesh(), triangle_mesh()};
  // Three debris meshes; DebrisPiecesFollowTheImpact checks that all pieces of one impact share a
  // single mesh.
  fx.debris_meshes = {triangle_mesh(), triangle_mesh(), triangle_mesh()};
  return fx;
}

std::size_t count_kind(const Effects& fx, std::uint32_t kind) {
  std::size_t n = 0;
  // The comparison adds as 0 or 1, so n counts the particles of the given kind.
  for (const Particle& p : fx.particles) n += p.kind == kind;
  return n;
}

// Repeats the generator step by hand from the seed 12345: x = x * 1103515245 + 12345, then bits 16
// to 30 are scaled by 1/32767 into [0, 1]. Five draws must match exactly.
TEST(Effects, RandomDrawsFollowTheGenerator) {
  Effects fx;
  std::uint32_t x = 12345;
  for (int i = 0; i < 5; ++i) {
    x = x * 1103515245u + 12345u;
    EXPECT_FLOAT_EQ(fx.next_random(), static_cast<float>((x >> 16) & 0x7FFF) / 32767.0f);
  }
}

TEST(Effects, OptionsFromGfxOptions) {
  struct Case {
    const char* particles;
    const char* clouds;
    const char* skidmarks;
    bool particles_on, clouds_on, skidmarks_on;
  };
  // Each row gives the raw value of the three GFX OPTIONS keys (null leaves the key unset) and the
  // flags expected. An unset key leaves its flag on, "0", " 0 " and "00" turn it off, and text
  // without digits leaves it on.
  const Case cases[] = {
      {"0", nullptr, nullptr, false, true, true},
      {nullptr, "0", nullptr, true, false, true},
      {nullptr, nullptr, "abc", true, true, true},  // no digits: on
      {"1", " 0 ", "00", true, false, false},
  };
  for (const Case& c : cases) {
    Ini ini;
    if (c.particles) ini.set("GFX OPTIONS", "particles", c.particles);
    if (c.clouds) ini.set("GFX OPTIONS", "clouds", c.clouds);
    if (c.skidmarks) ini.set("GFX OPTIONS", "skidmarks", c.skidmarks);
    Effects fx = stocked_effects();
    fx.read_options(ini);
    EXPECT_EQ(fx.particles_on, c.particles_on);
    EXPECT_EQ(fx.clouds_on, c.clouds_on);
    EXPECT_EQ(fx.skidmarks_on, c.skidmarks_on);
    // fade_skidmarks is true in every row, whatever the other keys hold.
    EXPECT_TRUE(fx.fade_skidmarks);
  }
}

// Only sparks, debris and particles look at particles_on; a skid pair and a smoke puff are still
// stored while it is false.
TEST(Effects, ParticlesOffStopsSparksDebrisAndParticlesOnly) {
  Effects fx = stocked_effects();
  fx.particles_on = false;
  fx.sparks_at({});
  fx.spawn_debris({}, 0.0f, 30000.0f, 0.0f);
  fx.spawn_particles(0, {}, {0, 0, 1}, 10.0f, 0.01f);
  fx.add_skid(0, {}, {1, 0, 0}, 8, 0.0f);
  fx.add_smoke(SmokePuff{.life = 1.0f});
  EXPECT_TRUE(fx.sparks.empty());
  EXPECT_TRUE(fx.debris.empty());
  EXPECT_TRUE(fx.particles.empty());
  EXPECT_EQ(fx.skid_strips.size(), 1u);
  EXPECT_EQ(fx.smoke.size(), 1u);
}

// One call makes five sparks. Each stays within 1 of the centre in x, keeps its y, rises at 20 to
// 50 and lives 0.2 to 1.
TEST(Effects, SparksComeInFivesWithinTheirSpread) {
  Effects fx;
  fx.sparks_at({100.0f, 5.0f, -50.0f});
  ASSERT_EQ(fx.sparks.size(), 5u);
  for (const Spark& s : fx.sparks) {
    EXPECT_LE(std::fabs(s.position.x - 100.0f), 1.0f);
    EXPECT_FLOAT_EQ(s.position.y, 5.0f);
    EXPECT_GE(s.velocity.y, 20.0f);
    EXPECT_LE(s.velocity.y, 50.0f);
    EXPECT_GE(s.life, 0.2f);
    EXPECT_LE(s.life, 1.0f);
  }
}

TEST(Effects, DebrisPiecesFollowTheImpact) {
  // Impact against piece count: 30000 and 1e30 both give 12, so 12 is the most; 4000 gives 3, and
  // 0 still gives one piece.
  for (auto [impact, pieces] : {std::pair{30000.0f, 12u}, std::pair{0.0f, 1u}, std::pair{4000.0f, 3u},
                                std::pair{1e30f, 12u}}) {
    Effects fx = stocked_effects();
    fx.spawn_debris({}, 0.0f, impact, 0.0f);
    EXPECT_EQ(fx.debris.size(), pieces) << impact;
    for (const Debris& d : fx.debris) EXPECT_EQ(d.mesh, fx.debris[0].mesh);
  }
  Effects none;  // no "Par_Damage": sparks but no debris
  // With no debris meshes loaded, debris is skipped while sparks_at still adds its five sparks.
  none.spawn_debris({}, 0.0f, 30000.0f, 0.0f);
  none.sparks_at({});
  EXPECT_TRUE(none.debris.empty());
  EXPECT_EQ(none.sparks.size(), 5u);
}

TEST(Effects, BurstSizeShrinksWithLongFrames) {
  // Burst size against frame length: 0.01 s gives 36 and 0.0 gives 40, while 0.1 and 0.5 both give
  // 9, so the size stops shrinking at 9 by 0.1 s.
  for (auto [dt, n] : {std::pair{0.01f, 36u}, std::pair{0.1f, 9u}, std::pair{0.5f, 9u}, std::pair{0.0f, 40u}}) {
    Effects fx = stocked_effects();
    fx.spawn_particles(0, {}, {0, 0, 1}, 10.0f, dt);
    EXPECT_EQ(fx.particles.size(), n) << dt;
  }
  Effects empty;  // a kind without meshes spawns nothing
  empty.spawn_particles(0, {}, {0, 0, 1}, 10.0f, 0.01f);
  EXPECT_TRUE(empty.particles.empty());
}

TEST(Effects, StreamsCarryTheirFractions) {
  Effects fx = stocked_effects();
  // Kind 5 emits a fractional count per call and carries the remainder, so 100 calls give the
  // whole part of the running sum, 142, rather than 100 or 200.
  for (int i = 0; i < 100; ++i) fx.spawn_particles(5, {}, {0, 0, 1}, 10.0f, 0.01f);
  EXPECT_EQ(fx.particles.size(), 142u);  // 1.423 per call
  // Stream particles have no x rotation, a scale of at least 0.1 and no vertical speed.
  for (const Particle& p : fx.particles) {
    EXPECT_FLOAT_EQ(p.rotation.x, 0.0f);
    EXPECT_GE(p.scale.x, 0.1f);
    EXPECT_FLOAT_EQ(p.velocity.y, 0.0f);
  }
}

TEST(Effects, ParticleListKeepsTheNewest4000) {
  Effects fx = stocked_effects();
  // 120 bursts of 40 (dt 0) make 4800, so the 800 oldest are dropped to keep 4000. That is 20
  // whole bursts, which leaves the oldest particle near x = 20 and the newest near 119.
  for (int i = 0; i < 120; ++i) fx.spawn_particles(0, {static_cast<float>(i), 0, 0}, {0, 0, 1}, 1.0f, 0.0f);
  ASSERT_EQ(fx.particles.size(), 4000u);
  EXPECT_NEAR(fx.particles.back().position.x, 119.0f, 5.0f);
  EXPECT_NEAR(fx.particles.front().position.x, 20.0f, 5.0f);
}

TEST(Effects, SkidStripsHold49PairsAndTwentyStrips) {
  Effects fx;
  // Sixty contacts on wheel 0 at intensity 8: the first strip fills at 49 pairs and stops laying,
  // and a new strip takes the other 11. Its shade is 264 - 16 * 8 = 136, and its edges sit 2
  // either side along the given vector.
  for (int i = 0; i < 60; ++i) fx.add_skid(0, {0, 0, static_cast<float>(i)}, {1, 0, 0}, 8, 1.0f);
  ASSERT_EQ(fx.skid_strips.size(), 2u);
  EXPECT_EQ(fx.skid_strips[0].left.size(), 49u);
  EXPECT_FALSE(fx.skid_strips[0].laying);
  EXPECT_EQ(fx.skid_strips[1].left.size(), 11u);
  EXPECT_EQ(fx.skid_strips[1].shade, 264 - 16 * 8);
  EXPECT_FLOAT_EQ(fx.skid_strips[1].left[0].x, -2.0f);
  EXPECT_FLOAT_EQ(fx.skid_strips[1].right[0].x, 2.0f);

  Effects many;
  // Twenty-one strips, each started at intensity 10 and ended by intensity 0. Twenty is the most
  // kept, so the oldest goes and the first left is the one started at 1, with shade 264 - 160 =
  // 104.
  for (int s = 0; s < 21; ++s) {
    many.add_skid(1, {}, {1, 0, 0}, 10, static_cast<float>(s));
    many.add_skid(1, {}, {1, 0, 0}, 0, static_cast<float>(s));  // ends the strip
  }
  ASSERT_EQ(many.skid_strips.size(), 20u);
  EXPECT_FLOAT_EQ(many.skid_strips[0].start, 1.0f);
  EXPECT_EQ(many.skid_strips[0].shade, 104);
}

TEST(Effects, EachWheelLaysItsOwnStrip) {
  // Strips are kept per wheel. Wheel 0's second contact extends its strip to two pairs, and
  // intensity 3 on wheel 1 stops that strip laying while 5 keeps wheel 0 going.
  Effects fx;
  fx.add_skid(0, {}, {1, 0, 0}, 5, 0.0f);
  fx.add_skid(1, {}, {1, 0, 0}, 5, 0.0f);
  fx.add_skid(0, {}, {1, 0, 0}, 5, 0.0f);
  fx.add_skid(1, {}, {1, 0, 0}, 3, 0.0f);
  ASSERT_EQ(fx.skid_strips.size(), 2u);
  EXPECT_EQ(fx.skid_strips[0].left.size(), 2u);
  EXPECT_TRUE(fx.skid_strips[0].laying);
  EXPECT_FALSE(fx.skid_strips[1].laying);
}

TEST(Effects, FinishedStripsExpireTwentySecondsAfterTheirStart) {
  Effects fx;
  // The strip started at 100 survives an update at 130 while it is laying. Once intensity 0 ends
  // it, the same clock is past 100 + 20 and it is removed.
  fx.add_skid(0, {}, {1, 0, 0}, 8, 100.0f);
  fx.update(0.01f, 130.0f);
  EXPECT_EQ(fx.skid_strips.size(), 1u);  // still laying
  fx.add_skid(0, {}, {1, 0, 0}, 0, 130.0f);
  fx.update(0.01f, 130.0f);
  EXPECT_TRUE(fx.skid_strips.empty());
}

TEST(Effects, BirdsStepTheirFramesBackAndForth) {
  // With four meshes, each update longer than 0.025 s moves the frame one step and turns back at
  // either end. Starting from 2, that gives 3, 2, 1, 0, 1, 2.
  Effects fx = stocked_effects();  // 4 meshes
  Particle bird;
  bird.kind = 1;
  bird.life = 100.0f;
  bird.frame = 2;
  fx.particles.push_back(bird);
  std::vector<std::int32_t> frames;
  for (int i = 0; i < 6; ++i) {
    fx.update(0.026f, 0.0f);
    frames.push_back(fx.particles[0].frame);
  }
  EXPECT_EQ(frames, (std::vector<std::int32_t>{3, 2, 1, 0, 1, 2}));
  fx.update(0.02f, 0.0f);  // not above 0.025 yet
  EXPECT_EQ(fx.particles[0].frame, 2);
}

TEST(Effects, TrashBouncesAndWaterdropsEnd) {
  Effects fx = stocked_effects();
  Particle trash;
  trash.kind = 3;
  trash.life = 10.0f;
  trash.position = {0.0f, 0.2f, 0.0f};
  trash.velocity = {4.0f, -10.0f, 2.0f};
  // The drop is a copy of the trash except for its kind, so any difference in result comes from
  // the kind alone.
  Particle drop = trash;
  drop.kind = 8;
  fx.particles = {trash, drop};
  fx.update(0.01f, 0.0f);
  ASSERT_EQ(fx.particles.size(), 1u);  // the drop ended on touching the ground
  const Particle& t = fx.particles[0];
  EXPECT_FLOAT_EQ(t.position.y, 0.12f);
  // Fall speed after the step is the start speed 10 plus 150 per second over 0.01 s, 11.5. The
  // bounce sends the trash up at 50% to 90% of that and halves both horizontal speeds (4 to 2, 2
  // to 1).
  const float fall = 10.0f + 150.0f * 0.01f;
  EXPECT_GE(t.velocity.y, fall * 0.5f - 1e-3f);
  EXPECT_LE(t.velocity.y, fall * 0.9f + 1e-3f);
  EXPECT_FLOAT_EQ(t.velocity.x, 2.0f);
  EXPECT_FLOAT_EQ(t.velocity.z, 1.0f);
  EXPECT_FALSE(t.landed);
}

// A leaf at 0.05 lands: it is lifted to 0.1, its x and z rotations are zeroed and its y rotation
// is kept.
TEST(Effects, LeavesLandFlat) {
  Effects fx = stocked_effects();
  Particle leaf;
  leaf.kind = 0;
  leaf.life = 10.0f;
  leaf.position = {0.0f, 0.05f, 0.0f};
  leaf.rotation = {1.0f, 2.0f, 3.0f};
  fx.particles = {leaf};
  fx.update(0.01f, 0.0f);
  const Particle& p = fx.particles[0];
  EXPECT_TRUE(p.landed);
  EXPECT_FLOAT_EQ(p.position.y, 0.1f);
  EXPECT_EQ(p.rotation.x, 0.0f);
  EXPECT_EQ(p.rotation.y, 2.0f);
  EXPECT_EQ(p.rotation.z, 0.0f);
}

TEST(Effects, SmokeAndSparksAgeOut) {
  Effects fx;
  fx.sparks_at({});
  fx.add_smoke(SmokePuff{.life = 1.0f, .size = 3.0f, .growth = 10.0f});
  // A puff grows by growth * dt, 3 + 10 * 0.5 = 8. After 1.5 s both the puff (life 1) and the
  // sparks (life at most 1) are gone.
  fx.update(0.5f, 0.0f);
  ASSERT_EQ(fx.smoke.size(), 1u);
  EXPECT_FLOAT_EQ(fx.smoke[0].size, 8.0f);
  fx.update(0.5f, 0.0f);
  fx.update(0.5f, 0.0f);
  EXPECT_TRUE(fx.smoke.empty());
  EXPECT_TRUE(fx.sparks.empty());
  // 150 puffs against a limit of 140 drop the ten oldest, so the front puff is the one with size
  // 10.
  for (int i = 0; i < 150; ++i) fx.add_smoke(SmokePuff{.life = 1.0f, .size = static_cast<float>(i)});
  EXPECT_EQ(fx.smoke.size(), 140u);
  EXPECT_FLOAT_EQ(fx.smoke.front().size, 10.0f);
}

TEST(EffectsDraw, SkidStripsFadeOverTwentySeconds) {
  // Strip alpha falls linearly from 1 at its start to 0 twenty seconds later, times 1 - shade/255.
  // Intensity 16 gives shade 264 - 256 = 8.
  for (auto [clock, alpha] : {std::pair{100.0f, 1.0f}, std::pair{110.0f, 0.5f}, std::pair{120.0f, 0.0f}}) {
    Effects fx;
    fx.add_skid(0, {0, 0, 0}, {1, 0, 0}, 16, 100.0f);  // shade 8
    fx.add_skid(0, {0, 0, 5}, {1, 0, 0}, 16, 100.0f);
    test::GlRecorder rec;
    TextureCache textures(nullptr);
    fx.draw(textures, {1, 0, 0}, {0, 1, 0}, clock);
    auto colours = rec.named("glColor4f");
    ASSERT_FALSE(colours.empty());
    EXPECT_NEAR(colours[0].args[3], alpha * (1.0 - 8.0 / 255.0), 1e-5) << clock;
    auto begins = rec.named("glBegin");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].args[0], GL_TRIANGLE_STRIP);
    auto vertices = rec.named("glVertex3f");
    ASSERT_EQ(vertices.size(), 4u);
    // Two pairs make one triangle strip of four vertices, each raised to y = 0.3.
    EXPECT_EQ(vertices[0].args, (std::vector<double>{-2.0, 0.3f, 0.0}));
    EXPECT_EQ(vertices[3].args, (std::vector<double>{2.0, 0.3f, 5.0}));
  }
}

TEST(EffectsDraw, SmokeInTwoPassesAndSparksUntextured) {
  Effects fx;
  fx.add_smoke(SmokePuff{.position = {0, 10, 0}, .life = 2.0f, .size = 4.0f, .dark = true});
  fx.add_smoke(SmokePuff{.position = {0, 20, 0}, .life = 2.0f, .size = 4.0f, .dark = false});
  fx.sparks.push_back(Spark{.position = {1, 2, 3}, .velocity = {0, 0, 0}, .age = 0.75f, .life = 1.0f});
  test::GlRecorder rec;
  TextureCache textures(nullptr);
  fx.draw(textures, {1, 0, 0}, {0, 1, 0}, 0.0f);
  const auto texts = rec.texts();
  std::vector<std::string> blends;
  for (const auto& c : rec.named("glBlendFunc")) blends.push_back(c.text());
  // 770 and 771 are GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, and 1 is GL_ONE, so the blend goes
  // from normal, to additive, and back to normal.
  EXPECT_EQ(blends, (std::vector<std::string>{"glBlendFunc(770, 771)", "glBlendFunc(770, 1)",
                                              "glBlendFunc(770, 771)"}));
  // The spark: red, yellow, then the fading tail at half alpha.
  auto colours = rec.named("glColor4f");
  ASSERT_GE(colours.size(), 3u);
  EXPECT_EQ(colours[0].args, (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(colours[2].args, (std::vector<double>{0, 0, 0, 0.5}));
  // The light puff is drawn first: its fan starts at its centre.
  auto vertices = rec.named("glVertex3f");
  // The spark's three vertices come first, then six per puff. The light puff's fan starts at (0,
  // 20, 0), and its next corner lies half the size of 4 back along the right and up vectors.
  ASSERT_EQ(vertices.size(), 3u + 12u);
  EXPECT_EQ(vertices[3].args, (std::vector<double>{0, 20, 0}));
  EXPECT_EQ(vertices[4].args, (std::vector<double>{-2, 18, 0}));
  EXPECT_EQ(vertices[9].args, (std::vector<double>{0, 10, 0}));
  // Drawing ends with depth writes turned back on.
  EXPECT_EQ(texts.back(), "glDepthMask(1)");
}

TEST(EffectsDraw, DebrisAndParticlesDrawTheirMeshes) {
  Effects fx = stocked_effects();
  // Zero impact still gives one debris piece. The burst at dt 0.1 gives nine particles with frames
  // spread over the four meshes.
  fx.spawn_debris({}, 0.0f, 0.0f, 0.0f);
  fx.spawn_particles(0, {}, {0, 0, 1}, 1.0f, 0.1f);
  fx.kind_meshes[0][0] = nullptr;  // entries without a mesh are skipped
  std::size_t with_mesh = 0;
  // Particles on frame 0 now have no mesh and are skipped, so only the others count toward the
  // draw calls expected.
  for (const Particle& p : fx.particles) with_mesh += p.frame != 0;
  test::GlRecorder rec;
  TextureCache textures(nullptr);
  fx.draw(textures, {1, 0, 0}, {0, 1, 0}, 0.0f);
  EXPECT_EQ(rec.named("glDrawElements").size(), 1u + with_mesh);
  EXPECT_EQ(rec.named("glPushMatrix").size(), rec.named("glPopMatrix").size());
  // Each drawn mesh is placed with three matrix multiplies between a balanced push and pop.
  EXPECT_EQ(rec.named("glMultMatrixf").size(), 3u * (1u + with_mesh));
}

// The effects' part of a race frame, with the skid sound in a probe.
struct FrameRace {
  std::vector<CarState> cars;
  Stage stage;
  EffectsState state;
  RaceService service;
  // The probe watches the "SLIP" sound that the service starts and stops.
  test::SoundProbe probe{service, {"SLIP"}};
  // The random state is passed by pointer to each frame, so race_effects_frame can advance it.
  std::uint32_t random = 12345;
  float clock = 0.0f;
  FrameRace() {
    CarState player;
    player.race_progress.status = kStatusRacing;
    cars.push_back(player);
    service.effects = stocked_effects();
  }
  void frame(float dt) {
    clock += dt;
    // Each call advances the clock before building the frame, so clock is the sum of every dt so
    // far.
    race_effects_frame(state, EffectsFrame{&cars, &stage, dt, clock, 0.0f, &random}, service);
  }
  const Effects& fx() const { return service.effects; }
};

TEST(RaceEffects, LeafBurstOncePerApproach) {
  FrameRace f;
  TrackObject tree;
  tree.kind = 24;
  tree.position = {30.0f, 0.0f, 0.0f};
  f.stage.objects.push_back(tree);
  // A kind 24 object with no anim gives one emitter of particle kind 0 with the default radius 10.
  f.state.emitters = make_particle_emitters(f.stage, *std::make_unique<MeshCache>(nullptr));
  ASSERT_EQ(f.state.emitters.size(), 1u);
  EXPECT_FLOAT_EQ(f.state.emitters[0].radius, 10.0f);
  // The player sits at the origin and the tree at x = 30, inside 10 + 25, so the player is in
  // reach.
  f.state.player_body_radius = 25.0f;
  f.frame(0.01f);
  f.frame(0.01f);
  // Two frames in reach give one burst of 36 (dt 0.01), not two.
  EXPECT_EQ(count_kind(f.fx(), 0), 36u);
  f.cars[0].position = {100.0f, 0.0f, 0.0f};  // out of reach
  f.frame(0.01f);
  f.cars[0].position = {0.0f, 0.0f, 0.0f};
  f.frame(0.01f);
  // Leaving reach and coming back re-arms the emitter, so a second burst brings the total to 72.
  EXPECT_EQ(count_kind(f.fx(), 0), 72u);
}

TEST(RaceEffects, SkidMarksSmokeAndSound) {
  FrameRace f;
  CarState& player = f.cars[0];
  player.velocity = {16.0f, 0.0f, 0.0f};  // sideways at 16 m/s: intensity 8
  f.frame(0.05f);
  f.frame(0.05f);
  // One strip per wheel that skids, each with shade 264 - 16 * 8 = 136.
  ASSERT_EQ(f.fx().skid_strips.size(), 2u);
  EXPECT_EQ(f.fx().skid_strips[0].shade, 264 - 16 * 8);
  EXPECT_EQ(f.fx().smoke.size(), 2u);  // the second frame reached 0.1 s
  EXPECT_EQ(f.probe.started(), std::vector<std::string>{"SLIP"});
  ASSERT_EQ(f.probe.playing("SLIP").size(), 1u);
  // "SLIP" starts once and plays at volume 0.7 at this slide.
  EXPECT_FLOAT_EQ(f.probe.playing("SLIP")[0]->volume, 0.7f);
  player.velocity = {2.0f, 0.0f, 0.0f};
  f.frame(0.05f);
  // At 2 m/s sideways the sound stops and the voice handle is cleared to 0.
  EXPECT_TRUE(f.probe.playing("SLIP").empty());
  EXPECT_EQ(f.state.skid_voice, 0u);
}

TEST(RaceEffects, DamagedCarsSmokeEveryFifthOfASecond) {
  FrameRace f;
  // Damage 950 makes the player smoke. The healthy second car adds nothing.
  f.cars[0].damage = 950.0f;
  CarState healthy;
  f.cars.push_back(healthy);
  for (int i = 0; i < 4; ++i) f.frame(0.05f);
  // Four frames of 0.05 s reach 0.2 s and give one dark puff, which draws from the shared random
  // state.
  ASSERT_EQ(f.fx().smoke.size(), 1u);
  EXPECT_TRUE(f.fx().smoke[0].dark);
  EXPECT_NE(f.random, 12345u);
  f.frame(0.09f);  // a long frame: no smoke, the timer keeps the sum
  EXPECT_FLOAT_EQ(f.state.smoke_timer, 0.09f);
  EXPECT_EQ(f.fx().smoke.size(), 1u);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(Effects, EmittersAndMeshesFromTheStageAnims) {
  Stage stage;
  // Object name and kind: 24, 26, 23 and 25 become emitters of kinds 0, 7, 1 and 5, and kind 27
  // gives none.
  for (auto [name, kind] : {std::pair{"bush", 24}, std::pair{"pond", 26}, std::pair{"bird", 23},
                            std::pair{"pw_1pts", 25}, std::pair{"dirt", 27}})
    stage.objects.push_back(TrackObject{.name = name, .kind = kind});
  stage.anims["bush"].frames.push_back({.mesh = "bush.msh", .texture = ""});
  stage.anims["pond"].frames.push_back({.mesh = "missing.msh", .texture = ""});
  stage.anims["par_damage"].frames = {{.mesh = "bush.msh", .texture = ""}, {.mesh = "gone.msh", .texture = ""}};
  auto bush = std::make_shared<Mesh>();
  bush->vertices.resize(2);
  bush->vertices[0].x = 3.0f;
  bush->vertices[1] = MeshVertex{.x = 0.0f, .y = 4.0f, .z = -3.0f};
  MeshCache meshes(nullptr);
  // The cache holds only "bush.msh"; the other names the anims use cannot be loaded.
  meshes.meshes["bush.msh"] = bush;
  auto emitters = make_particle_emitters(stage, meshes);
  ASSERT_EQ(emitters.size(), 4u);
  EXPECT_EQ(emitters[0].kind, 0);
  // The radius 5 matches the length of the bush vertex (0, 4, -3), the farther of its two vertices
  // from the origin.
  EXPECT_FLOAT_EQ(emitters[0].radius, 5.0f);
  EXPECT_EQ(emitters[1].kind, 7);
  EXPECT_FLOAT_EQ(emitters[1].radius, 0.0f);  // the mesh cannot be had
  EXPECT_EQ(emitters[2].kind, 1);
  EXPECT_FLOAT_EQ(emitters[2].radius, 10.0f);  // no anim
  EXPECT_EQ(emitters[3].kind, 5);
  EXPECT_EQ(emitters[3].object, 4u);

  Effects fx;
  TextureCache textures(nullptr);
  // Load takes debris meshes from the "par_damage" anim frames in order. A frame whose mesh cannot
  // be had keeps a null entry.
  fx.load(stage, meshes, textures, Ini{});
  ASSERT_EQ(fx.debris_meshes.size(), 2u);
  EXPECT_EQ(fx.debris_meshes[0], bush);
  EXPECT_FALSE(fx.debris_meshes[1]);
  // No anim serves the particle kinds, so every kind's mesh list is empty.
  for (const auto& list : fx.kind_meshes) EXPECT_TRUE(list.empty());
  // Load sets the random state back to the seed 12345.
  EXPECT_EQ(fx.random, 12345u);
}

}  // namespace
}  // namespace torvane
