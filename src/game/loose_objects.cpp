/*
 * Turns placed stage objects of known kinds into small rigid bodies and simulates them.
 * read_bonus_entries scans the bytes of "Bonus.dso" for per-name mass, friction, restitution and
 * sample. init combines those, or the kKinds table, with each object's first anim frame and
 * measured size. The race then calls step to move awake objects and settle contacts between them,
 * and collide_car to push objects against a car's two circles, while draw renders them. Objects
 * reach their stage entries through placed_index, so step and draw need the same stage list that
 * init saw.
 */
#include "game/loose_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/collision.h"
#include "engine/render.h"
#include "game/car.h"
#include "game/track.h"
#include "platform/gl.h"
#include "res/text.h"

namespace torvane {

namespace {

// True when pattern lies wholly inside b starting at `at`; the subtraction runs only once at <=
// size is known, so it cannot wrap.
bool bytes_at(Bytes b, std::size_t at, std::string_view pattern) {
  return at <= b.size() && pattern.size() <= b.size() - at &&
         std::memcmp(b.data() + at, pattern.data(), pattern.size()) == 0;
}

// The first p >= from with "On" and an upper-case ASCII letter at p; else
// length - 2. The length is at least 2.
std::size_t next_function(Bytes b, std::size_t from) {
  const std::size_t n = b.size();
  // p + 2 < n keeps all three bytes read inside the buffer.
  for (std::size_t p = from; p + 2 < n; ++p) {
    if (b[p] == 'O' && b[p + 1] == 'n' && b[p + 2] >= 'A' && b[p + 2] <= 'Z') return p;
  }
  return n - 2;
}

constexpr std::string_view kInit = "OnInit_";
constexpr std::string_view kFrameCall = "OnFramecall_";
constexpr std::string_view kNumberOp("\x03\x01\x01\x00\x01", 5);
constexpr std::string_view kTextOp("\x03\x01\x03\x00\x03", 5);

}  // namespace

// Finds every "OnInit_" name and reads its body up to the next function. A name is kept only when
// its body holds the three-byte marker tested below and at least three numbers; the first three
// numbers, in order, become mass, friction and restitution.
BonusEntries read_bonus_entries(Bytes b) {
  BonusEntries entries;
  const std::size_t len = b.size();
  std::size_t l = 0;
  while (l + 8 < len) {
    if (!bytes_at(b, l, kInit)) {
      ++l;
      continue;
    }
    const std::size_t name_start = l + kInit.size();
    std::size_t j = name_start;
    while (j < len && b[j] != 0) ++j;
    const Bytes name = b.subspan(name_start, j - name_start);
    // The body ends where the next function begins.
    std::size_t k = j + 2 >= len ? j : next_function(b, j);

    // Each kNumberOp match is followed at offset 5 by a little-endian double. The first kTextOp
    // match gives a 16-bit length at offset 5, then that many Latin-1 bytes, which become the
    // sample.
    std::vector<float> numbers;
    std::optional<std::string> sample;
    bool valid = false;
    // m + 13 <= k leaves room for the 5-byte pattern and the 8-byte double, and for the three
    // bytes tested at the marker check, so no read goes past the body.
    for (std::size_t m = j; m + 13 <= k; ++m) {
      if (bytes_at(b, m, kNumberOp)) {
        ByteCursor c(b, m + 5);
        numbers.push_back(static_cast<float>(c.f64le()));
      }
      if (bytes_at(b, m, kTextOp)) {
        const std::size_t text_len = u16le_at(b, m + 5);
        // Only the first text counts, and only when its bytes end inside the body.
        if (!sample && m + 7 + text_len <= k) sample = latin1_to_string(b.subspan(m + 7, text_len));
      }
      if (b[m] == 0x3C && b[m + 1] == 0x03 && b[m + 2] == 0x00) valid = true;
    }

    BonusEntry entry;
    // Searches up to 4096 bytes past the body for "OnFramecall_" plus the name. The sound is
    // looped when the function found there runs more than 48 bytes before the next one; with no
    // match, looped stays false.
    std::string frame_call(kFrameCall);
    frame_call.append(reinterpret_cast<const char*>(name.data()), name.size());
    const std::size_t p = frame_call.size();
    for (std::size_t c = 0; c < 4096 && k + c + p < len; ++c) {
      if (bytes_at(b, k + c, frame_call)) {
        const std::size_t end = k + c + p;
        entry.looped = next_function(b, end) > end + 48;
        break;
      }
    }
    if (valid && numbers.size() >= 3) {
      entry.sample = sample.value_or("");
      entry.mass = numbers[0];
      entry.friction = numbers[1];
      entry.restitution = numbers[2];
      // Names are stored lower-cased, so a later entry whose name differs only in case replaces an
      // earlier one.
      entries[to_ascii_lower(latin1_to_string(name))] = std::move(entry);
    }
    // Resumes just after the name's terminator, so an "OnInit_" inside or after this body is still
    // found.
    l = j + 1;
  }
  return entries;
}

// `error` is overwritten with file.error on every call, whether or not the read worked.
BonusEntries load_bonus_entries(const GameFiles& game, std::string* error) {
  const FileRead file = read_file_nocase(game, "Bonus.dso", kMaxStageFileBytes);
  if (error) *error = file.error;
  return file ? read_bonus_entries(file.bytes) : BonusEntries{};
}

}  // namespace torvane

namespace torvane {

namespace {

// Per-kind defaults for objects that are not bonus objects. A kind missing from kKinds is never
// made loose, a null hit_sound leaves hit_sound empty, and only kind 18 is fixed.
struct KindValues {
  std::int32_t kind;
  float mass, friction, restitution;
  const char* hit_sound;
  bool fixed;
};

constexpr KindValues kKinds[] = {
    {2, 10, 1.0f, 0.6f, "PION_HIT_CAR", false},  {3, 50, 0.9f, 0.2f, "PAAL_HIT_CAR", false},
    {7, 150, 0.9f, 0.2f, "PAAL_HIT_CAR", false}, {10, 2000, 1.4f, 0.2f, nullptr, false},
    {18, 2000, 0.9f, 0.0f, nullptr, true},       {19, 2000, 0.9f, 0.2f, nullptr, false},
    {20, 500, 0.9f, 0.2f, nullptr, false},       {21, 400, 0.9f, 0.2f, nullptr, false},
    {22, 10, 0.9f, 0.2f, "PION_HIT_CAR", false},
};
constexpr std::int32_t kBonusKind = 29;
// Objects of this kind lose 5% of their velocity and spin every thirtieth of a second in step.
constexpr std::int32_t kDampedKind = 21;

constexpr float kGravity = 9.81f;
// The mass a fixed object stands for in an impulse.
constexpr float kFixedMass = 300.0f;

// Radius and height of a mesh turned about z by angles[2], then about x by
// angles[0].
void measure(const Mesh& mesh, const std::array<float, 3>& angles, float& radius, float& height) {
  const float cz = std::cos(angles[2] * kDegreesToRadians), sz = std::sin(angles[2] * kDegreesToRadians);
  const float cx = std::cos(angles[0] * kDegreesToRadians), sx = std::sin(angles[0] * kDegreesToRadians);
  float top = 0.0f;
  float reach2 = 0.0f;
  for (const MeshVertex& v : mesh.vertices) {
    const float x1 = v.x * cz - v.y * sz;
    const float y1 = v.x * sz + v.y * cz;
    const float y2 = y1 * cx - v.z * sx;
    const float z2 = y1 * sx + v.z * cx;
    top = std::max(top, y2);
    reach2 = std::max(reach2, x1 * x1 + z2 * z2);
  }
  // Only the rotated y gives the height, and the reach ignores it. The height is the highest
  // vertex above the origin, never below 0. The radius is 0.8 of the farthest reach, at least 2: a
  // reach of 2 gives 1.6, which is raised to 2.
  height = top;
  radius = std::max(0.8f * std::sqrt(reach2), 2.0f);
}

// Starts an object falling over about the axis across n.
void start_fall(LooseObject& o, float nx, float nz, float speed) {
  // (nz, -nx) is n turned a quarter turn in the ground plane, so the object tips away along n.
  // Taking the max keeps a faster fall that is already under way.
  o.tilt_axis = {nz, -nx};
  o.tilt_speed = std::max(o.tilt_speed, speed);
}

// Moves the pushed body by n x overlap x share along the ground and the
// pusher back by the rest of the overlap.
void separate(Point3& pusher, Point3& pushed, float nx, float nz, float overlap, float share) {
  // Share 0 moves only the pusher (as for fixed objects) and share 1 only the pushed body; either
  // way the whole overlap is removed.
  pushed.x += nx * overlap * share;
  pushed.z += nz * overlap * share;
  pusher.x -= nx * overlap * (1.0f - share);
  pusher.z -= nz * overlap * (1.0f - share);
}

// The pushed body's ground speed along n relative to the pusher's;
// negative while they close.
float closing_speed(const Point3& pusher, const Point3& pushed, float nx, float nz) {
  return (pushed.x - pusher.x) * nx + (pushed.z - pusher.z) * nz;
}

// What an object pushed along n with the impulse per mass g does: a loose
// one moves (jumping up a little when `lift`), spins with the pusher's
// motion across n (the pusher's velocity after the push) and, when tall,
// falls over from a strong push; a fixed one falls over from a closing
// speed above 4 m/s. Either way it is awake.
void take_impulse(LooseObject& o, float g, float closing, float nx, float nz, float pusher_vx, float pusher_vz,
                  bool lift) {
  // Example: car mass 1000, object mass 10, restitution 0.6 and closing -5 give an impulse of 1.6
  // × 5 / (0.001 + 0.1) ≈ 79.2, so g ≈ 7.9. The object gains 7.9 m/s along n, rises min(8, 2.4) =
  // 2.4 m/s and spins by min(720, 317) = 317 degrees per second.
  if (!o.fixed) {
    o.velocity.x += nx * g;
    o.velocity.z += nz * g;
    if (lift) o.velocity.y += std::min(8.0f, 0.3f * g);
    const float kick = std::min(720.0f, 40.0f * g);
    // The sign of the 2D cross product of the pusher's velocity and n picks the spin direction.
    o.spin += pusher_vx * nz - pusher_vz * nx < 0.0f ? -kick : kick;
    if (o.height > 1.2f * o.radius && g > 1.0f) start_fall(o, nx, nz, std::min(400.0f, 30.0f * g));
  } else if (closing < -4.0f) {
    start_fall(o, nx, nz, std::min(400.0f, 30.0f * g) + 40.0f);
  }
  o.awake = true;
}

// The column-major matrix of a turn by `degrees` about the horizontal axis
// (x, 0, z), as glRotatef makes it.
std::array<GLfloat, 16> tilt_rotation(float degrees, float x, float z) {
  // A zero axis is left as it is; any other axis is scaled to unit length, so the matrix is a pure
  // rotation.
  const float len = std::hypot(x, z);
  if (len > 0.0f) {
    x /= len;
    z /= len;
  }
  const float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians), t = 1.0f - c;
  return {x * x * t + c, z * s, z * x * t, 0,  //
          -z * s,        c,     x * s,     0,  //
          x * z * t,     -x * s, z * z * t + c, 0,  //
          0,             0,     0,         1};
}

}  // namespace

void LooseObjects::init(const Stage& stage, MeshCache& meshes, TextureCache& textures, const GameFiles& game) {
  init(stage, meshes, textures, load_bonus_entries(game));
}

// An object is skipped when its kind has no values, a bonus object has no entry, or its anim,
// first frame or mesh is missing. by_placed_object maps each kept stage index to that object's
// position in `objects`.
void LooseObjects::init(const Stage& stage, MeshCache& meshes, TextureCache& textures, const BonusEntries& bonus) {
  objects.clear();
  by_placed_object.clear();
  for (std::size_t index = 0; index < stage.objects.size(); ++index) {
    const TrackObject& placed = stage.objects[index];
    LooseObject o;
    if (placed.kind == kBonusKind) {
      auto it = bonus.find(to_ascii_lower(placed.name));
      if (it == bonus.end()) continue;
      // A number that is not finite keeps the object's default.
      const auto finite_or = [](float v, float def) { return std::isfinite(v) ? v : def; };
      // Mass is at least 1, which keeps the inverse masses in the impulses finite.
      o.mass = std::max(finite_or(it->second.mass, o.mass), 1.0f);
      o.friction = finite_or(it->second.friction, o.friction);
      o.restitution = finite_or(it->second.restitution, o.restitution);
      o.loop_sample = it->second.sample;
      o.looped_sound = it->second.looped;
    } else {
      const auto* values = std::find_if(std::begin(kKinds), std::end(kKinds),
                                        [&](const KindValues& k) { return k.kind == placed.kind; });
      if (values == std::end(kKinds)) continue;
      o.mass = values->mass;
      o.friction = values->friction;
      o.restitution = values->restitution;
      if (values->hit_sound) o.hit_sound = values->hit_sound;
      o.fixed = values->fixed;
    }
    const StageAnim* anim = stage.find_anim(placed.name);
    if (!anim || anim->frames.empty()) continue;
    o.mesh = meshes.get(anim->frames[0].mesh);
    if (!o.mesh) continue;
    o.texture = textures.get(anim->frames[0].texture);
    // The size is measured in the placed angles, so the radius and height match the drawn pose.
    measure(*o.mesh, placed.angles, o.radius, o.height);
    o.placed_index = index;
    o.position = placed.position;
    o.chunk = placed.chunk;
    by_placed_object[index] = objects.size();
    objects.push_back(std::move(o));
  }
}

void LooseObjects::step(float dt, const CollisionWorld& world, const Stage& stage) {
  // Velocity scale for kind 21: at dt = 1/30 it is 0.95, and it compounds the same over any split
  // of time.
  const float damping = std::pow(0.95f, 30.0f * dt);
  const bool has_world = !world.chunks.empty();
  for (LooseObject& o : objects) {
    if (!o.awake) continue;
    // Falling over.
    if (o.tilt_speed > 0.0f) {
      // Falling speeds up by 300 degrees per second squared and stops at 90 degrees, where `fell`
      // is raised for the race.
      o.tilt_speed += 300.0f * dt;
      o.tilt += dt * o.tilt_speed;
      if (o.tilt >= 90.0f) {
        o.tilt = 90.0f;
        o.tilt_speed = 0.0f;
        o.fell = true;
      }
    }
    if (o.fixed) {
      // A fixed object has no other motion, so it sleeps as soon as it is not falling.
      if (o.tilt_speed == 0.0f) o.awake = false;
      continue;
    }
    auto& v = o.velocity;
    auto& p = o.position;
    // The bounds check keeps the stage lookup inside a list that is shorter than the one init saw.
    if (o.placed_index < stage.objects.size() && stage.objects[o.placed_index].kind == kDampedKind) {
      v.x *= damping;
      v.y *= damping;
      v.z *= damping;
      o.spin *= damping;
    }
    v.y -= kGravity * dt;
    // Positions move by velocity × 10 × dt, the header's units.
    p.x += v.x * 10.0f * dt;
    p.y += v.y * 10.0f * dt;
    p.z += v.z * 10.0f * dt;

    bool grounded = false;
    if (has_world) {
      o.chunk = world.nearest_chunk(p.x, p.z, o.chunk);
      // The floor is looked for from 20 above, so an object that sank below it in one step is
      // lifted back. A drop faster than 2 m/s bounces with restitution; anything slower comes to
      // rest.
      const FloorHit floor = world.floor_height(p.x, p.z, p.y + 20.0f, o.chunk);
      if (floor.found && floor.height >= p.y) {
        p.y = floor.height;
        v.y = v.y < -2.0f ? -v.y * o.restitution : 0.0f;
        grounded = true;
      }
      const WallPush push = world.push_out_of_walls(p.x, p.z, o.radius, p.y + 1.0f, p.y + o.height, o.chunk);
      const float len = std::hypot(push.sum_x, push.sum_z);
      // Only the part of the velocity that goes into the wall is reflected, scaled by 1 +
      // restitution; a body already moving away keeps its velocity.
      if (push.hit && len > 0.0f) {
        const float nx = push.sum_x / len, nz = push.sum_z / len;
        const float along = v.x * nx + v.z * nz;
        if (along < 0.0f) {
          v.x -= (1.0f + o.restitution) * along * nx;
          v.z -= (1.0f + o.restitution) * along * nz;
        }
      }
    }
    // In the air there is no friction, no spin decay and no sleep.
    if (!grounded) {
      o.yaw += o.spin * dt;
      continue;
    }
    const float s = std::hypot(v.x, v.z);
    // Ground friction takes a fixed speed off each step, using a friction of at least 0.3.
    // Friction 0.9 at dt 0.02 removes about 0.18 m/s, and a body slower than that stops dead.
    const float f = std::max(0.3f, o.friction) * kGravity * dt;
    if (s > f) {
      v.x *= (s - f) / s;
      v.z *= (s - f) / s;
    } else {
      v.x = 0.0f;
      v.z = 0.0f;
    }
    o.spin *= std::max(1.0f - 3.0f * dt, 0.0f);
    o.yaw += o.spin * dt;
    // A body sleeps only when it rests on the floor, barely spins, barely slides and is not
    // falling.
    if (v.y == 0.0f && std::fabs(o.spin) < 5.0f && std::fabs(v.x) + std::fabs(v.z) < 0.05f &&
        o.tilt_speed == 0.0f) {
      o.awake = false;
      o.spin = 0.0f;
    }
  }

  // Contacts between objects, from the awake ones.
  auto placed_xz = [&](const LooseObject& o) {
    // Gives the object's placed position, or its current one when the stage list is too short.
    if (o.placed_index >= stage.objects.size()) return std::pair{o.position.x, o.position.z};
    const Point3& q = stage.objects[o.placed_index].position;
    return std::pair{q.x, q.z};
  };
  for (std::size_t j = 0; j < objects.size(); ++j) {
    for (std::size_t k = 0; k < objects.size(); ++k) {
      LooseObject& a = objects[j];
      // The break ends the inner loop, since a is the same for every k. Only awake, loose, mostly
      // upright objects push. The pushed b may be asleep or fixed, and take_impulse wakes it.
      if (!a.awake || a.fixed || a.tilt > 60.0f) break;
      LooseObject& b = objects[k];
      if (k == j || b.tilt > 60.0f) continue;
      // The bodies must overlap in height as well as in the ground plane.
      if (a.position.y > b.position.y + b.height || b.position.y > a.position.y + a.height) continue;
      const float dx = b.position.x - a.position.x, dz = b.position.z - a.position.z;
      const float d2 = dx * dx + dz * dz;
      const float reach = a.radius + b.radius;
      // Coincident centres are skipped because they give no direction.
      if (d2 < 0.000001f || d2 >= reach * reach) continue;
      const auto [ax, az] = placed_xz(a);
      const auto [bx, bz] = placed_xz(b);
      // Pairs that already overlapped where they were placed are left alone, so props set close
      // together do not fly apart at the start.
      if ((bx - ax) * (bx - ax) + (bz - az) * (bz - az) < reach * reach) continue;

      const float d = std::sqrt(d2);
      const float nx = dx / d, nz = dz / d;
      const float u = reach - d;
      // b moves by a.mass / (a.mass + b.mass) of the overlap, and a fixed b does not move at all.
      const float share = b.fixed ? 0.0f : a.mass / (a.mass + b.mass);
      separate(a.position, b.position, nx, nz, u, share);
      const float closing = closing_speed(a.velocity, b.velocity, nx, nz);
      // Bodies that are already separating exchange no impulse.
      if (closing >= 0.0f) continue;
      // A fixed body counts as kFixedMass here, and the lower restitution of the two is used.
      const float other_mass = b.fixed ? kFixedMass : b.mass;
      const float e = std::min(a.restitution, b.restitution);
      const float impulse = -(1.0f + e) * closing / (1.0f / a.mass + 1.0f / other_mass);
      a.velocity.x -= nx * impulse / a.mass;
      a.velocity.z -= nz * impulse / a.mass;
      take_impulse(b, impulse / other_mass, closing, nx, nz, a.velocity.x, a.velocity.z, false);
    }
  }
}

LooseContact LooseObjects::collide_car(CarState& car) {
  LooseContact result;
  const auto& wheels = car.config.wheel_positions;
  // The car is two circles of car_radius, placed front and rear along its heading. Heading 0 faces
  // +z, as the (sin, cos) pair shows.
  const float front = std::fabs(wheels[2]);
  const float rear = std::fabs(wheels[5]);
  const float car_radius = std::max(wheels[0], wheels[3]) + 3.5f;
  const float fx = std::sin(car.heading), fz = std::cos(car.heading);
  const float car_mass = car.config.mass;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    LooseObject& o = objects[i];
    // Objects that are mostly fallen over, or outside the band from the car's height to 15 above
    // it, are ignored.
    if (o.tilt > 60.0f || o.position.y > car.position.y + 15.0f || o.position.y + o.height < car.position.y) {
      continue;
    }
    const float reach = car_radius + o.radius;
    // A cheap distance test from the car's centre, made before the two circles are tried.
    if (std::hypot(o.position.x - car.position.x, o.position.z - car.position.z) >
        front + rear + car_radius + o.radius) {
      continue;
    }
    // The front circle, else the rear one.
    const std::array<std::array<float, 2>, 2> centres{{{car.position.x + front * fx, car.position.z + front * fz},
                                                       {car.position.x - rear * fx, car.position.z - rear * fz}}};
    float cx = 0.0f, cz = 0.0f, d = -1.0f;
    // Only the first circle in reach is used, the front before the rear.
    for (const auto& c : centres) {
      const float dx = o.position.x - c[0], dz = o.position.z - c[1];
      const float d2 = dx * dx + dz * dz;
      if (d2 >= 0.000001f && d2 < reach * reach) {
        cx = c[0];
        cz = c[1];
        d = std::sqrt(d2);
        break;
      }
    }
    if (d < 0.0f) continue;

    const float nx = (o.position.x - cx) / d, nz = (o.position.z - cz) / d;
    const float u = reach - d;
    // The object moves by car_mass / (o.mass + car_mass) of the overlap and the car by the rest; a
    // fixed object leaves the whole overlap to the car.
    const float share = o.fixed ? 0.0f : car_mass / (o.mass + car_mass);
    separate(car.position, o.position, nx, nz, u, share);
    const float closing = closing_speed(car.velocity, o.velocity, nx, nz);
    if (closing >= 0.0f) continue;
    const float other_mass = o.fixed ? kFixedMass : o.mass;
    const float impulse = -(1.0f + o.restitution) * closing / (1.0f / car_mass + 1.0f / other_mass);
    car.velocity.x -= nx * impulse / car_mass;
    car.velocity.z -= nz * impulse / car_mass;
    // Unlike contacts between objects, a car's push also lifts the object.
    take_impulse(o, impulse / other_mass, closing, nx, nz, car.velocity.x, car.velocity.z, true);
    // Keeps the largest closing speed as the impact, together with the index of its object: a
    // closing of -5 gives an impact of 5. hit is set by any contact that exchanges an impulse.
    if (!result.hit || -closing > result.impact) {
      result.impact = -closing;
      result.index = i;
    }
    result.hit = true;
  }
  return result;
}

void LooseObjects::draw(const TextureCache& textures, std::int32_t player_chunk, std::int32_t chunk_count,
                        std::int32_t window, const Stage& stage) const {
  for (const LooseObject& o : objects) {
    if (!o.mesh) continue;
    if (chunk_count > 0) {
      // An object is skipped when f lies strictly between window and chunk_count - window, so only
      // chunks near the player on either side of the ring are drawn. A chunk_count of 0 turns this
      // test off.
      const std::int32_t f = wrap_chunk_index(static_cast<std::int64_t>(o.chunk) - player_chunk, chunk_count);
      if (f > window && f < static_cast<std::int64_t>(chunk_count) - window) continue;
    }
    std::array<float, 3> angles{};
    if (o.placed_index < stage.objects.size()) angles = stage.objects[o.placed_index].angles;
    gl.glPushMatrix();
    gl.glTranslatef(o.position.x, o.position.y, o.position.z);
    // The tilt multiplies in before the placed angles, so the object falls over about a horizontal
    // axis in world orientation, whatever its yaw.
    if (o.tilt > 0.0f) {
      const auto tilt = tilt_rotation(o.tilt, o.tilt_axis[0], o.tilt_axis[1]);
      gl.glMultMatrixf(tilt.data());
    }
    // Adding yaw to the placed second angle makes step's spin turn the object about its upright
    // axis.
    angles[1] += o.yaw;
    const auto turn = placed_object_matrix(angles, Point3{});
    gl.glMultMatrixf(turn.data());
    draw_mesh(textures, *o.mesh, o.texture);
    gl.glPopMatrix();
  }
}

}  // namespace torvane
