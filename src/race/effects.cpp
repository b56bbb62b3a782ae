/*
 * Keeps the race's short-lived visual effects (skid strips, sparks, crash debris, smoke puffs and
 * table-driven particles) in bounded vectors on `Effects`. `load` resets everything and fetches
 * textures and meshes. The spawn and add methods append entries. `update` ages, moves and removes
 * them, and `draw` renders them under the blending and depth state each group needs.
 * `race_effects_frame` runs once per frame: it turns the cars' state into damage smoke, skid marks
 * and the skid loop sound, fires the stage's emitters near the player, and then calls `update`, so
 * anything spawned in a frame also advances in that frame.
 */
#include "race/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/render.h"
#include "game/track.h"
#include "platform/gl.h"
#include "plix/inifile.h"
#include "race/car_draw.h"
#include "race/gl_matrix.h"
#include "game/car.h"
#include "race/race_service.h"

namespace torvane {

namespace {

// Keeps at most `limit` entries with the oldest at the front. When the list is full, the front
// entry is erased before the new one goes on the back.
template <typename T>
void append_bounded(std::vector<T>& list, T item, std::size_t limit) {
  if (list.size() >= limit) list.erase(list.begin());
  list.push_back(std::move(item));
}

template <typename T>
void remove_aged(std::vector<T>& list) {
  // Drops every entry whose age has reached its life, so an entry made with life 0 goes on its
  // first update.
  std::erase_if(list, [](const T& item) { return item.age >= item.life; });
}

// A missing key reads as 1, so each option is on unless the ini sets it to 0.
bool option_on(const Ini& ini, std::string_view key) { return ini.get_int("GFX OPTIONS", key, 1) != 0; }

// One mesh per frame of the named stage animation, in frame order. The result is empty when the
// stage has no such animation, and callers treat an empty list as "nothing to spawn".
std::vector<SharedMesh> anim_meshes(const Stage& stage, MeshCache& meshes, std::string_view name) {
  std::vector<SharedMesh> result;
  if (const StageAnim* anim = stage.find_anim(name))
    for (const StageAnimFrame& frame : anim->frames) result.push_back(meshes.get(frame.mesh));
  return result;
}

// Multiplies a turn by `degrees` about one axis (0 x, 1 y, 2 z) onto the
// current matrix, as glRotatef does.
void rotate_about(int axis, float degrees) {
  // Worked case for axis 1 (y): a = 2, b = 0, so m[10] = m[0] = c, m[8] = s and m[2] = -s. In
  // column-major order this sends +z to (sin, 0, cos), matching `rotation_y`.
  const float r = degrees * kDegreesToRadians;
  const float c = std::cos(r), s = std::sin(r);
  std::array<GLfloat, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane turned
  m[a * 4 + a] = c;
  m[a * 4 + b] = s;
  m[b * 4 + a] = -s;
  m[b * 4 + b] = c;
  gl.glMultMatrixf(m.data());
}

void vertex(Point3 p) { gl.glVertex3f(p.x, p.y, p.z); }

// The centre vertex gets `centre_colour` and texture point (cu, cv). The four corners get a grey
// scaled to `corner_alpha_factor` of the centre alpha and sample the rectangle left..right by
// bottom..top.
struct PuffLook {
  std::array<float, 3> centre_colour;
  float corner_grey;
  float corner_alpha_factor;
  float cu, cv, left, right, bottom, top;
};

// Light puffs keep a faint edge (0.06 of the centre alpha), while dark puffs fade to zero at the
// corners and sample another region of their texture.
constexpr PuffLook kLightPuff{{0.63f, 0.63f, 0.78f}, 0.39f, 0.06f, 0.1997f, 0.1634f, 0.008f, 0.3954f, 0.3268f, 0.008f};
constexpr PuffLook kDarkPuff{{0.67f, 0.67f, 0.67f}, 0.2f, 0.0f, 0.5449f, 0.1904f, 0.5f, 0.5898f, 0.2344f, 0.1465f};

// Draws a camera-facing square as a fan around the puff's centre, repeating the first corner to
// close it. Alpha falls linearly from 0.5 at birth to 0 at `life`. For example, age 1 of life 4
// gives 0.375. With unit `right` and `up`, the square's side equals `size`.
void draw_puff(const SmokePuff& puff, const PuffLook& look, Point3 right, Point3 up) {
  const float h = puff.size / 2.0f;
  const float alpha = (1.0f - puff.age / puff.life) * 0.5f;
  const Point3 c = puff.position;
  gl.glBegin(GL_TRIANGLE_FAN);
  gl.glColor4f(look.centre_colour[0], look.centre_colour[1], look.centre_colour[2], alpha);
  gl.glTexCoord2f(look.cu, look.cv);
  vertex(c);
  gl.glColor4f(look.corner_grey, look.corner_grey, look.corner_grey, alpha * look.corner_alpha_factor);
  const std::array<std::pair<Point3, std::array<float, 2>>, 5> corners{{
      {(right * -1.0f) - up, {look.left, look.bottom}},
      {up - right, {look.left, look.top}},
      {right + up, {look.right, look.top}},
      {right - up, {look.right, look.bottom}},
      {(right * -1.0f) - up, {look.left, look.bottom}},
  }};
  for (const auto& [offset, uv] : corners) {
    gl.glTexCoord2f(uv[0], uv[1]);
    vertex(c + offset * h);
  }
  gl.glEnd();
}

}  // namespace

// One row per particle kind, and the row index is the kind number used by `spawn_particles`,
// `update` and `make_particle_emitters`. The columns follow `ParticleKind`: mesh set, count,
// spread, outward, rise range, life range, gravity, spin range, push decay, landing. Kinds 5 and 7
// are flat streams whose companions 6 and 8 are spawned as kind + 1.
const std::array<ParticleKind, kParticleKinds> kParticleKindTable{{
    {"par_Leaf", 40, 5, 2, 7.5f, 10, 4, 8, 9.81f, -0.1f, 0.5f, 100, 1},
    {"par_Bird", 35, 20, 4, 20, 30, 4, 8, 0, 0, 0, 0, 0},
    {"par_mail", 40, 5, 1, 20, 30, 4, 8, 20, -0.05f, 0.25f, -1, 1},
    {"par_trash", 35, 5, 1, 70, 100, 4, 8, 150, -0.05f, 0.25f, 50, 2},
    {"par_paper", 35, 5, 4, 20, 30, 4, 8, 9.81f, -0.05f, 0.25f, 150, 1},
    {"par_dirt", 15, 0.7f, 0, 1, 2, 3, 4, 0, 0, 0, 50, 3},
    {"par_dirtpieces", 15, 2.7f, 4, 0, 0, 2, 8, 150, -0.05f, 0.25f, 150, 2},
    {"par_water", 20, 0.7f, 0, 1, 2, 1, 2, 0, 0, 0, 50, 3},
    {"par_waterdrops", 25, 3.7f, 1.8f, 10, 25, 0.5f, 1.5f, 150, 0, 0, 50, 4},
}};

void Effects::read_options(const Ini& game_ini) {
  particles_on = option_on(game_ini, "particles");
  clouds_on = option_on(game_ini, "clouds");
  skidmarks_on = option_on(game_ini, "skidmarks");
  fade_skidmarks = option_on(game_ini, "fade_skmarks");
}

// Assigning a fresh `Effects` empties every pool, clears the stream carries and puts the generator
// back to its starting seed, so each load starts the same random sequence.
void Effects::load(const Stage& stage, MeshCache& meshes, TextureCache& textures, const Ini& game_ini) {
  *this = Effects{};
  read_options(game_ini);
  sfx_texture = textures.get("s_sfx.pcx");
  smoke_texture = textures.get("L1VOLKE3.PCX");
  debris_meshes = anim_meshes(stage, meshes, "Par_Damage");
  // `kind_meshes[k]` stays parallel to row k of the table. A kind whose mesh set is absent gets an
  // empty list and is never spawned.
  for (std::size_t k = 0; k < kParticleKinds; ++k)
    kind_meshes[k] = anim_meshes(stage, meshes, kParticleKindTable[k].model_set);
}

float Effects::next_random() {
  // Keeps bits 16..30 of the value `random_step` returns for the effects' state and divides by
  // 32767, giving 0..1 with both ends reachable.
  return static_cast<float>((random_step(random) >> 16) & 0x7FFF) / 32767.0f;
}

// Adds five sparks, unless particles are off. Each lands within ±1 of the point in x and z, flies
// sideways faster the farther it starts from the point (up to ±150 per axis), rises at 20..50 and
// lives 0.2..1.0 s.
void Effects::sparks_at(const Point3& p) {
  if (!particles_on) return;
  for (int i = 0; i < 5; ++i) {
    float u[6];
    for (float& x : u) x = next_random();
    Spark spark;
    spark.position = {p.x + (2 * u[0] - 1), p.y, p.z + (2 * u[1] - 1)};
    spark.velocity = {10 * 15 * std::fabs(2 * u[0] - 1) * (2 * u[2] - 1), 10 * (2 + 3 * u[3]),
                      10 * 15 * std::fabs(2 * u[1] - 1) * (2 * u[4] - 1)};
    spark.life = 0.2f + 0.8f * u[5];
    sparks.push_back(spark);
  }
}

void Effects::spawn_debris(const Point3& p, float heading, float impact, float ground) {
  // Every piece of one call shares one randomly chosen mesh. Subtracting 0.01 keeps a draw of
  // exactly 1 below the mesh count, and the `min` also clamps the index.
  if (!particles_on || debris_meshes.empty()) return;
  const float n = static_cast<float>(debris_meshes.size());
  const auto pick = static_cast<std::size_t>(next_random() * (n - 0.01f));
  const SharedMesh mesh = debris_meshes[std::min(pick, debris_meshes.size() - 1)];
  // One piece plus one per 2000 of impact, capped at 12. For example, impact 5000 gives trunc(2.5)
  // + 1 = 3 pieces. A negative impact gives 1.
  const float raw = std::trunc(std::max(impact, 0.0f) * 0.0005f) + 1.0f;
  const int pieces = static_cast<int>(std::min(raw, 12.0f));
  for (int i = 0; i < pieces; ++i) {
    float g[8];
    for (float& x : g) x = next_random();
    Debris d;
    // Pieces leave within ±35 degrees of `heading`, measured so heading 0 points along +z.
    // Horizontal speed is 0..120, upward speed 20..40, and life 0.5..1 s. The three angles and the
    // spin are in degrees.
    const float angle = heading + (70 * g[0] - 35) * kDegreesToRadians;
    const float s = 30 * g[1];
    d.velocity = {std::sin(angle) * 4 * s, 20 + 20 * g[2], std::cos(angle) * 4 * s};
    d.a = 360 * g[3];
    d.b = 360 * g[4];
    d.c = 360 * g[5];
    d.spin = 360 * g[6];
    d.life = 0.5f + 0.5f * g[7];
    d.position = p;
    d.ground = ground;
    d.mesh = mesh;
    debris.push_back(std::move(d));
  }
}

void Effects::spawn_particles(std::int32_t kind, const Point3& p, const Point3& d, float s, float dt) {
  // Out-of-range kinds are ignored before the table is indexed. Kinds whose mesh list is empty
  // spawn nothing.
  if (kind < 0 || static_cast<std::size_t>(kind) >= kParticleKinds) return;
  const auto k = static_cast<std::size_t>(kind);
  const ParticleKind& row = kParticleKindTable[k];
  const std::vector<SharedMesh>& kind_list = kind_meshes[k];
  if (!particles_on || kind_list.empty()) return;
  std::int64_t n = 0;
  // Kinds 0..4 come in one burst that shrinks with frame time. For example, leaves (count 40) at
  // dt = 1/60 give trunc(40 - 5.13) = 34, and at dt ≥ 0.1 they give 9. Results below 1 become 0.
  if (kind <= 4) {
    n = static_cast<std::int64_t>(std::trunc(row.count - 307.69f * std::min(dt, 0.1f)));
    if (n < 1) n = 0;
  } else {
    // Kinds 5..8 stream at a rate per second, carrying the fraction between frames. For example,
    // dirt (count 15) at dt = 1/60 adds 0.5 × 4.74 = 2.37, so 2 spawn and 0.37 waits for the next
    // frame.
    stream_carry[k] += dt * 30.0f * std::max(row.count - 10.256333f, 0.0f);
    n = static_cast<std::int64_t>(std::trunc(stream_carry[k]));
    stream_carry[k] -= static_cast<float>(n);
  }
  const bool flat = kind == 5 || kind == 7;
  for (std::int64_t i = 0; i < n; ++i) {
    Particle q;
    const float ox = row.spread * (2 * next_random() - 1);
    const float oz = row.spread * (2 * next_random() - 1);
    const float u3 = next_random();
    float rise = 0.0f;
    // Particles start 0.12 above the ground, just over the 0.11 landing threshold used in
    // `update`.
    float height = p.y + 0.12f;
    // Kind 6 rises in proportion to the speed `s`. Flat kinds do not rise but start at a random
    // extra height within their rise range. All others rise at a random speed within that range.
    if (kind == 6) {
      rise = (0.5f + 0.5f * u3) * s * 4;
    } else if (flat) {
      height += (row.rise_max - row.rise_min) * next_random();
    } else {
      rise = row.rise_min + (row.rise_max - row.rise_min) * u3;
    }
    const float r0 = next_random(), r1 = next_random(), r2 = next_random();
    q.rotation = {6.2832f * r0, 6.2832f * r1, 6.2832f * r2};
    // Flat particles lie along the direction of travel, turned about y by atan2(d.x, d.z), with x
    // and z scales that grow with speed and never go below 0.1.
    if (flat) {
      const float ua = next_random(), ub = next_random();
      const float a = kind == 5 ? 0.02f : 0.03f;
      const float b = kind == 5 ? 0.25f : 0.14f;
      q.rotation = {0.0f, std::atan2(d.x, d.z), 0.0f};
      q.scale = {std::max((a + 0.02f * ua) * s, 0.1f), 1.0f, std::max((b + 0.04f * ub) * s, 0.1f)};
    }
    q.life = row.life_min + (row.life_max - row.life_min) * next_random();
    q.frame_timer = 0.025f * next_random();
    // A random starting frame; the 0.01 keeps a draw of 1 inside the list.
    q.frame = static_cast<std::int32_t>(next_random() * (static_cast<float>(kind_list.size()) - 0.01f));
    q.flag = next_random() < 0.5f;
    q.kind = static_cast<std::uint32_t>(kind);
    q.position = {p.x + ox, height, p.z + oz};
    // Sideways velocity points away from the spawn point, in proportion to the offset. `push`
    // drifts the particle along `d` and decays separately in `update`.
    q.velocity = {ox * row.outward, rise, oz * row.outward};
    q.push = d * 11.0f;
    q.ground = p.y;
    append_bounded(particles, q, kMaxParticles);
  }
}

void Effects::add_skid(std::int32_t wheel, const Point3& q, const Point3& v, std::int32_t n, float clock) {
  if (!skidmarks_on) return;
  SkidStrip* open = nullptr;
  // Searches from the back so the newest strip of this wheel that is still being laid is found.
  for (auto it = skid_strips.rbegin(); it != skid_strips.rend(); ++it)
    if (it->wheel == wheel && it->laying) {
      open = &*it;
      break;
    }
  // An intensity below 4 ends the wheel's current strip, so the next hard skid starts a new one.
  if (n < 4) {
    if (open) open->laying = false;
    return;
  }
  // A new strip starts when none is open or the open one holds 49 pairs. At 20 strips the oldest
  // is dropped. `open` is re-taken from the back after the append, because the append can erase
  // the front and move the elements.
  if (!open || open->left.size() >= kMaxSkidPairs) {
    if (open) open->laying = false;
    SkidStrip strip;
    strip.wheel = wheel;
    strip.start = clock;
    // Harder skids give a lower shade and so a darker mark: n = 4 gives 200, and n = 10 gives 104.
    strip.shade = std::clamp(264 - 16 * n, 0, 255);
    append_bounded(skid_strips, std::move(strip), kMaxSkidStrips);
    open = &skid_strips.back();
  }
  // Each sample adds a pair of edge points two `side` lengths either side of the wheel.
  open->left.push_back(q - v * 2.0f);
  open->right.push_back(q + v * 2.0f);
}

void Effects::add_smoke(const SmokePuff& puff) { append_bounded(smoke, puff, kMaxSmokePuffs); }

void Effects::update(float dt, float clock) {
  for (Particle& q : particles) {
    // The modulo keeps the table index in range for any stored kind.
    const ParticleKind& row = kParticleKindTable[q.kind % kParticleKinds];
    q.age += dt;
    // Mail's push shrinks by a factor of 0.99 per thirtieth of a second. Every other kind loses
    // `push_decay` per second off the horizontal length of its push. The check for zero length
    // avoids dividing by it. For example, leaves (decay 100) lose a push of 11 in 0.11 s.
    if (q.kind == 2) {
      q.push = q.push * std::pow(0.99f, 30.0f * dt);
    } else {
      const float l = std::hypot(q.push.x, q.push.z);
      q.push = l == 0.0f ? Point3{} : q.push * (std::max(l - row.push_decay * dt, 0.0f) / l);
    }
    q.position = q.position + q.push * dt;
    // Birds step one animation frame every 0.025 s and bounce between the first and last frames.
    // `max(last, 0)` keeps the clamp's bounds ordered when the bird list is empty.
    if (q.kind == 1) {
      q.frame_timer += dt;
      if (q.frame_timer > 0.025f) {
        const auto last = static_cast<std::int32_t>(kind_meshes[1].size()) - 1;
        q.frame += q.flag ? -1 : 1;
        q.frame = std::clamp(q.frame, 0, std::max(last, 0));
        if (q.frame >= last) q.flag = true;
        if (q.frame <= 0) q.flag = false;
        q.frame_timer = 0.0f;
      }
    }
    // Landed particles and the flat kinds 5 and 7 only drift with `push`. They get no gravity,
    // landing or spin.
    if (q.landed || q.kind == 5 || q.kind == 7) continue;
    q.velocity.y -= row.gravity * dt;
    q.position = q.position + q.velocity * dt;
    // Birds never land. Any other particle falling to within 0.11 of its ground lands according to
    // its row's `landing` field.
    if (q.kind != 1 && q.velocity.y <= 0.0f && q.position.y <= q.ground + 0.11f) {
      // Bouncing kinds faster than 3 downward rebound at 0.5..0.9 of their speed and keep half
      // their sideways speed. Slower ones fall through to lying flat.
      if (row.landing == 2 && q.velocity.y < -3.0f) {
        const float u = next_random();
        q.position.y = q.ground + 0.12f;
        q.velocity.y = -q.velocity.y * (0.5f + 0.4f * u);
        q.velocity.x *= 0.5f;
        q.velocity.z *= 0.5f;
      } else if (row.landing == 4) {
        // Setting age to life makes `remove_aged` drop the particle this update.
        q.age = q.life;
        continue;
      } else {
        // The particle lies flat 0.1 above the ground; only its y turn is kept.
        q.position.y = q.ground + 0.1f;
        q.rotation.x = 0.0f;
        q.rotation.z = 0.0f;
        q.landed = true;
        continue;
      }
    }
    // Each axis gets a fresh rate in the row's spin range every update, scaled to 30 steps per
    // second.
    const float sx = next_random(), sy = next_random(), sz = next_random();
    const float range = row.spin_max - row.spin_min;
    q.rotation.x += (row.spin_min + range * sx) * 30.0f * dt;
    q.rotation.y += (row.spin_min + range * sy) * 30.0f * dt;
    q.rotation.z += (row.spin_min + range * sz) * 30.0f * dt;
  }
  remove_aged(particles);

  for (Spark& spark : sparks) {
    spark.velocity.y -= 100.0f * dt;
    spark.position = spark.position + spark.velocity * dt;
    spark.age += dt;
  }
  remove_aged(sparks);

  for (Debris& d : debris) {
    // Debris falls at 100 per second squared and loses a dt-sized share of its sideways speed each
    // update. It bounces off its own ground height keeping 0.8 of its fall speed.
    d.velocity.y -= 100.0f * dt;
    d.position = d.position + d.velocity * dt;
    d.velocity.x -= d.velocity.x * dt;
    d.velocity.z -= d.velocity.z * dt;
    if (d.velocity.y < 0.0f && d.position.y < d.ground) {
      d.position.y = d.ground;
      d.velocity.y *= -0.8f;
    }
    d.a += d.spin * dt;
    d.c += 0.7f * d.spin * dt;
    d.age += dt;
  }
  expire_debris();

  for (SmokePuff& puff : smoke) {
    // The factor applied to velocity grows with dt, up to 0.99. At dt = 1/60, light puffs keep
    // 0.25 of their velocity per update and dark ones 0.33.
    const float k = std::min((puff.dark ? 20.0f : 15.0f) * dt, 0.99f);
    puff.position = puff.position + puff.velocity * (10.0f * dt);
    puff.velocity = puff.velocity * k;
    // Size grows by `growth` over the full life. For example, a dark puff goes from 3 to 50.
    puff.size += puff.growth / puff.life * dt;
    puff.age += dt;
  }
  remove_aged(smoke);

  expire_skid_strips(clock);
}

void Effects::expire_debris() { remove_aged(debris); }

void Effects::expire_skid_strips(float clock) {
  // Strips still being laid are kept whatever their age. A finished strip goes 20 s after it
  // began, when its fade in `draw` reaches 0.
  std::erase_if(skid_strips, [clock](const SkidStrip& s) { return !s.laying && clock - s.start > 20.0f; });
}

// Draws the translucent groups first with depth writes off and blending on: skid strips, then
// untextured sparks, then smoke. It then restores depth writes and turns blending off for the
// solid debris and particle meshes.
void Effects::draw(const TextureCache& textures, const Point3& right, const Point3& up, float clock) const {
  gl.glDisable(GL_CULL_FACE);
  gl.glDepthMask(GL_FALSE);
  gl.glEnable(GL_BLEND);
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  textures.bind(sfx_texture);
  gl.glDisable(GL_ALPHA_TEST);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  for (const SkidStrip& strip : skid_strips) {
    // Fading scales a strip's alpha by its remaining share of 20 s. For example, a strip begun 5 s
    // ago with shade 200 gets 0.75 × 0.216 ≈ 0.16.
    const float f = fade_skidmarks ? std::clamp(1.0f - (clock - strip.start) / 20.0f, 0.0f, 1.0f) : 1.0f;
    gl.glColor4f(0.25f, 0.25f, 0.25f, f * (1.0f - static_cast<float>(strip.shade) / 255.0f));
    gl.glBegin(GL_TRIANGLE_STRIP);
    // Each pair becomes two strip vertices, raised 0.3 above the recorded points. Both edges share
    // one v coordinate, so the strip samples a thin band of the texture.
    for (std::size_t i = 0; i < strip.left.size() && i < strip.right.size(); ++i) {
      gl.glTexCoord2f(0.453125f, 0.15625f);
      vertex(strip.left[i] + Point3{0.0f, 0.3f, 0.0f});
      gl.glTexCoord2f(0.539063f, 0.15625f);
      vertex(strip.right[i] + Point3{0.0f, 0.3f, 0.0f});
    }
    gl.glEnd();
  }

  gl.glDisable(GL_TEXTURE_2D);
  for (const Spark& spark : sparks) {
    // Each spark is a triangle from red to yellow with a tail set back along its velocity. The
    // tail's alpha stays 1 for half the life, then falls to 0. For example, life 0.8 at age 0.6
    // gives 0.5.
    const float half = spark.life / 2.0f;
    const float a = spark.age < half ? 1.0f : 1.0f - (spark.age - half) / half;
    gl.glBegin(GL_TRIANGLES);
    gl.glColor4f(1, 0, 0, 1);
    vertex(spark.position);
    gl.glColor4f(1, 1, 0, 1);
    vertex(spark.position + Point3{0.5f, 0.0f, 0.0f});
    gl.glColor4f(0, 0, 0, a);
    vertex(spark.position - spark.velocity * 0.025f + Point3{0.0f, 0.25f, 0.0f});
    gl.glEnd();
  }

  gl.glEnable(GL_TEXTURE_2D);
  // Light puffs use the effects texture with additive blending; dark puffs use the smoke texture
  // with ordinary alpha blending.
  for (const bool dark : {false, true}) {
    textures.bind(dark ? smoke_texture : sfx_texture);
    gl.glDisable(GL_ALPHA_TEST);
    gl.glBlendFunc(GL_SRC_ALPHA, dark ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    for (const SmokePuff& puff : smoke)
      if (puff.dark == dark) draw_puff(puff, dark ? kDarkPuff : kLightPuff, right, up);
  }

  gl.glColor4f(1, 1, 1, 1);
  gl.glDisable(GL_BLEND);
  gl.glDepthMask(GL_TRUE);

  for (const Debris& d : debris) {
    if (!d.mesh) continue;
    gl.glPushMatrix();
    gl.glTranslatef(d.position.x, d.position.y, d.position.z);
    // Turns are applied about y, then x, then z. Debris angles are already in degrees.
    rotate_about(1, d.b);
    rotate_about(0, d.a);
    rotate_about(2, d.c);
    draw_mesh(textures, *d.mesh, sfx_texture);
    gl.glPopMatrix();
  }
  for (const Particle& q : particles) {
    const auto& list = kind_meshes[q.kind % kParticleKinds];
    // Particles whose frame is outside their kind's list, or whose mesh is null, are skipped.
    if (q.frame < 0 || static_cast<std::size_t>(q.frame) >= list.size() || !list[q.frame]) continue;
    gl.glPushMatrix();
    gl.glTranslatef(q.position.x, q.position.y, q.position.z);
    // Particle rotation is stored in radians and converted for `rotate_about`. Scale is applied
    // after the turns, in the particle's own axes.
    rotate_about(1, q.rotation.y * kRadiansToDegrees);
    rotate_about(0, q.rotation.x * kRadiansToDegrees);
    rotate_about(2, q.rotation.z * kRadiansToDegrees);
    gl.glScalef(q.scale.x, q.scale.y, q.scale.z);
    draw_mesh(textures, *list[q.frame], sfx_texture);
    gl.glPopMatrix();
  }
}

// Maps the placed object kinds 23, 24, 26 and 27 to the particle kinds bird (1), leaf (0), water
// (7) and dirt (5), and records each emitter by its index in `stage.objects`.
std::vector<ParticleEmitter> make_particle_emitters(const Stage& stage, MeshCache& meshes) {
  std::vector<ParticleEmitter> result;
  for (std::size_t i = 0; i < stage.objects.size(); ++i) {
    const TrackObject& object = stage.objects[i];
    std::int32_t kind = -1;
    switch (object.kind) {
      case 23: kind = 1; break;
      case 24: kind = 0; break;
      case 26: kind = 7; break;
      case 27: kind = 5; break;
      default: continue;
    }
    ParticleEmitter emitter;
    emitter.object = i;
    emitter.kind = kind;
    const StageAnim* anim = stage.find_anim(object.name);
    // With an animation of the object's name, the reach radius becomes the largest vertex distance
    // from the origin in its first frame's mesh, or 0 if that mesh is null. Without one, the
    // default of 10 stays.
    if (anim && !anim->frames.empty()) {
      emitter.radius = 0.0f;
      if (SharedMesh mesh = meshes.get(anim->frames[0].mesh))
        for (const MeshVertex& v : mesh->vertices)
          emitter.radius = std::max(emitter.radius, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    }
    result.push_back(emitter);
  }
  return result;
}

namespace {

// Wheel 0 sits `wheel_positions[3]` to the negative side and wheel 1 the same distance to the
// positive side. Both sit `wheel_positions[5]` along forward.
Point3 rear_wheel(const CarState& car, const CarFrame& frame, int wheel) {
  const float x = car.config.wheel_positions[3];
  const float z = car.config.wheel_positions[5];
  return car.position + frame.side * (wheel == 0 ? -x : x) + frame.forward * z;
}

// Uses the ground-plane velocity split into forward speed f and sideways speed l. Braking above
// forward speed 3 adds (f/2)². The result is trunc(sqrt(b + (l/2)²)), clamped to 0..10. For
// example, sideways speed 6 gives 3, too little for marks, while braking at f = 12 gives 6 on its
// own.
std::int32_t skid_intensity(const CarState& car, const CarFrame& frame, float brake) {
  if (car.airborne) return 0;
  const float f = frame.forward.x * car.velocity.x + frame.forward.z * car.velocity.z;
  const float l = frame.side.x * car.velocity.x + frame.side.z * car.velocity.z;
  const float b = f > 3.0f && brake > 0.5f ? (f / 2) * (f / 2) : 0.0f;
  return std::clamp(static_cast<std::int32_t>(std::trunc(std::sqrt(b + (l / 2) * (l / 2)))), 0, 10);
}

}  // namespace

void race_effects_frame(EffectsState& state, const EffectsFrame& frame_in, RaceService& service) {
  const std::vector<CarState>& cars = *frame_in.cars;
  if (cars.empty()) return;
  Effects& fx = service.effects;
  const float dt = frame_in.dt;
  const float clock = frame_in.clock;

  // Damage smoke runs every 0.2 s, and only while frames are shorter than 1/12 s. The timer resets
  // only when that branch runs.
  state.smoke_timer += dt;
  if (dt < 1.0f / 12.0f && state.smoke_timer >= 0.2f) {
    for (const CarState& car : cars) {
      if (car.damage <= 900.0f) continue;
      // The draw from the race generator comes before the clouds check, so the race sequence
      // advances the same way whether clouds are on or off.
      const std::uint32_t x = random_step(*frame_in.race_random);
      if (!fx.clouds_on) continue;
      // A sideways offset of -5..4 units taken from bits 8 and up of the draw.
      const float r = static_cast<float>(static_cast<std::int32_t>((x >> 8) % 10) - 5);
      const CarFrame frame = car_frame(car);
      const float e = car.damage_flag ? car.config.wheel_positions[2] : car.config.wheel_positions[5];
      SmokePuff puff;
      puff.position = car.position + frame.side * r + car.ground_normal * 5.0f + frame.forward * e;
      puff.velocity = {car.velocity.x, 0.25f, car.velocity.z};
      puff.life = 6.0f;
      puff.size = 3.0f;
      puff.growth = 47.0f;
      puff.dark = true;
      fx.add_smoke(puff);
    }
    state.smoke_timer = 0.0f;
  }

  const CarState& player = cars[0];
  const CarFrame frame = car_frame(player);
  // Only the player's car (index 0) lays skid marks, makes skid smoke and drives the skid sound.
  const std::int32_t n = skid_intensity(player, frame, frame_in.player_brake);

  const float s = dt + state.skid_smoke_timer;
  // Smoke needs any non-zero intensity, while marks need 4 or more. The 0.1 s timer is shared by
  // both wheels.
  const bool smoke_due = dt < 1.0f / 12.0f && n != 0 && s >= 0.1f;
  for (int wheel = 0; wheel < 2; ++wheel) {
    const Point3 at = rear_wheel(player, frame, wheel);
    // Called every frame for both wheels, so a weak skid closes the open strips.
    fx.add_skid(wheel, at, frame.side, n, clock);
    if (smoke_due && fx.clouds_on) {
      SmokePuff puff;
      puff.position = at;
      puff.velocity = {player.velocity.x, 0.25f, player.velocity.z};
      puff.life = 4.0f;
      puff.size = 3.0f;
      puff.growth = 33.0f;
      fx.add_smoke(puff);
    }
  }

  const bool racing = player.race_progress.status == kStatusRacing;
  // The loop stops on weak skids, off road, or once racing ends.
  if (n < 4 || player.off_road || (!racing && state.skid_voice != 0)) {
    service.set_volume(state.skid_voice, 0.0f);
    service.stop(state.skid_voice);
  } else {
    if (state.skid_voice == 0 && racing) state.skid_voice = service.start_loop("SLIP");
    // Volume rises from 0.2 of the scaled effects volume at n = 4 to the full 0.7 share at n ≥ 8.
    service.set_volume(state.skid_voice,
                       std::min(static_cast<float>(n - 3) / 5.0f, 1.0f) * service.effects_volume() * 0.7f);
  }
  // Spare time below 0.1 s is carried to the next frame; at 0.1 s or more the timer restarts from
  // 0.
  state.skid_smoke_timer = s >= 0.1f ? 0.0f : s;

  for (ParticleEmitter& emitter : state.emitters) {
    // An emitter whose object index is past the stage's objects is skipped.
    if (emitter.object >= frame_in.stage->objects.size()) continue;
    const Point3 place = frame_in.stage->objects[emitter.object].position;
    const float reach = emitter.radius + state.player_body_radius;
    const float dx = place.x - player.position.x, dz = place.z - player.position.z;
    // Reach is tested in the ground plane against the emitter radius plus the player's body
    // radius. Leaving clears `inside`, so the next entry fires again.
    if (dx * dx + dz * dz >= reach * reach) {
      emitter.inside = false;
      continue;
    }
    const bool was = emitter.inside;
    emitter.inside = true;
    // The car's flattened forward direction, normalised unless its length is 0.
    Point3 d{frame.forward.x, 0.0f, frame.forward.z};
    const float dl = std::hypot(d.x, d.z);
    if (dl > 0.0f) d = d * (1.0f / dl);
    const float speed = ground_length(player.velocity);
    // Dirt and water stream every frame while the player is inside, from both rear wheels at car
    // height, together with their companion kinds 6 and 8.
    if (emitter.kind == 5 || emitter.kind == 7) {
      for (int wheel = 0; wheel < 2; ++wheel) {
        Point3 at = rear_wheel(player, frame, wheel);
        at.y = player.position.y;
        fx.spawn_particles(emitter.kind, at, d, speed, dt);
        fx.spawn_particles(emitter.kind + 1, at, d, speed, dt);
      }
    } else if (!was) {
      fx.spawn_particles(emitter.kind, emitter.kind == 0 ? player.position : place, d, speed, dt);
    }
  }

  fx.update(dt, clock);
}

}  // namespace torvane
