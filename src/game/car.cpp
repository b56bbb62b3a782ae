/*
 * Loads a car's configuration from the car list and the binary dynamics file, runs one physics
 * step of a car, settles contacts between two cars and puts a car down on the road. load reads the
 * INI document, fills names and positions through read_car_line, then fills mass, speed, grip and
 * gears from one 616-byte record through read_dynamics, falling back to a default CarConfig's
 * values where a number is unusable. car_step wraps run_step: it snapshots every field the step
 * writes in Motion and rolls back to it when the result is not finite. run_step works in the car's
 * forward/side frame, rotates back to world axes, then applies walls, floor, ground normal and
 * gearbox in that order.
 */
#include "game/car.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/collision.h"
#include "game/track.h"
#include "plix/inifile.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::string_view kCarCfg = "CAR_CFG.INI";
constexpr std::string_view kVdyns = "VDYNS.DAT";

// A value read from a file counts only when it is finite and above 0.
bool usable_positive(float v) { return std::isfinite(v) && v > 0.0f; }

// The six numbers of a positions line; a line with fewer fields leaves the
// values as they are, and so does a field whose number is not finite.
void read_six(const Ini& cfg, std::string_view section, std::int32_t key, std::array<float, 6>& values) {
  const IniLine* line = cfg.find(section, std::to_string(key));
  if (!line) return;
  std::vector<std::string> fields = split_list(line->value, ',');
  if (fields.size() < values.size()) return;
  for (std::size_t i = 0; i < values.size(); ++i) {
    float v = static_cast<float>(parse_float(fields[i]));
    if (std::isfinite(v)) values[i] = v;
  }
}

// The number of keyed lines in a section: a "Count" larger than that cannot
// name cars that exist.
std::int64_t section_key_count(const Ini& cfg, std::string_view section) {
  std::int64_t n = 0;
  for (const auto& line : cfg.lines) {
    // Keyless lines do not count, and the section name matches ignoring ASCII case.
    if (!line.key.empty() && equals_ignore_ascii_case(line.section, section)) ++n;
  }
  return n;
}

}  // namespace

float vdyns_read_f32(Bytes vdyns, std::int32_t record_index, std::uint32_t offset) {
  // The sign is checked before widening, so a negative index cannot wrap to a huge offset; e.g.
  // record 3 at offset 152 reads byte 3 x 616 + 152 = 2000.
  if (record_index < 0) return 0.0f;
  std::uint64_t at = static_cast<std::uint64_t>(record_index) * kVdynsRecordSize + offset;
  return f32le_at(vdyns, at);
}

std::string CarConfig::read_car_line(const Ini& cfg, std::string_view section, std::int32_t car_index) {
  std::vector<std::string> fields = split_list(cfg.get_string(section, std::to_string(car_index), ""), ',');
  // Field 8 is read, so at least nine comma-separated fields are needed; a missing line reads as
  // empty text and fails here.
  if (fields.size() < 9) return fmt::format("{} [{}] has no car {}", kCarCfg, section, car_index);
  name = fields[0];
  model_set = fields[1];
  text2 = fields[2];
  engine_sound = fields[3];
  // A field that does not parse as an integer gives positions key 0 and dynamics record 0.
  positions_key = parse_int(fields[5]).value_or(0);
  vdyns_index = parse_int(fields[7]).value_or(0);
  damage_model = fields[8];
  // The positions are read after positions_key is set, since it is their key; the arrays keep
  // their defaults where that line is missing or short.
  read_six(cfg, "light_positions", positions_key, light_positions);
  read_six(cfg, "wheel_positions", positions_key, wheel_positions);
  return {};
}

std::string CarConfig::read_dynamics(Bytes vdyns, std::int32_t speed_level, std::int32_t gearbox_level,
                                     std::int32_t grip_level, std::int32_t bonus) {
  // The whole record must lie in the file, and every offset read below stays under 616, so no read
  // leaves the data; e.g. index 2 needs at least 1848 bytes.
  if (vdyns_index < 0 || static_cast<std::uint64_t>(vdyns_index) * kVdynsRecordSize + kVdynsRecordSize > vdyns.size()) {
    return fmt::format("cannot read {}", kVdyns);
  }
  // Clamping keeps each table offset inside its row: speed entries at 152..168, grip at 172..188
  // and stiffness at 192..208.
  const std::uint32_t speed = static_cast<std::uint32_t>(std::clamp(speed_level, 0, 4));
  const std::uint32_t gearbox = static_cast<std::uint32_t>(std::clamp(gearbox_level, 0, 4));
  const std::uint32_t grip_l = static_cast<std::uint32_t>(std::clamp(grip_level, 0, 4));
  auto at = [&](std::uint32_t offset) { return vdyns_read_f32(vdyns, vdyns_index, offset); };

  // Any positive bonus makes the brakes 25 % stronger; zero or negative keeps the plain factor.
  brake_factor = bonus > 0 ? 1.25f : 1.0f;
  mass = at(0);
  top_speed = at(152 + 4 * speed);
  grip = at(172 + 4 * grip_l);
  tyre_stiffness = at(192 + 4 * grip_l);
  gear_count = 0;
  // Each gearbox level is a row of six ratios, 24 bytes apart from 212; level 2 reads 260..280.
  // gear_count ends one past the last positive ratio, so a zero in the middle does not shorten it.
  for (std::uint32_t i = 0; i < gear_ratios.size(); ++i) {
    float ratio = at(212 + 24 * gearbox + 4 * i);
    gear_ratios[i] = std::isfinite(ratio) ? ratio : 0.0f;
    if (gear_ratios[i] > 0.0f) gear_count = static_cast<std::int32_t>(i) + 1;
  }

  // Mass, top speed and grip must be finite and above 0; tyre stiffness only has to be finite, so
  // zero or a negative value stays.
  const CarConfig defaults;
  if (!usable_positive(mass)) mass = defaults.mass;
  if (!usable_positive(top_speed)) top_speed = defaults.top_speed;
  if (!usable_positive(grip)) grip = defaults.grip;
  if (!std::isfinite(tyre_stiffness)) tyre_stiffness = defaults.tyre_stiffness;
  // With no positive ratio, one gear of ratio 1 is kept, giving engine_speed a top ratio to divide
  // by.
  if (gear_count == 0) {
    gear_ratios[0] = 1.0f;
    gear_count = 1;
  }
  return {};
}

std::string CarConfig::load(const GameFiles& game, std::string_view section, std::int32_t car_index,
                            std::int32_t speed_level, std::int32_t gearbox_level, std::int32_t grip_level,
                            std::int32_t bonus) {
  Ini cfg;
  if (const ReadResult read = cfg.load_nocase(game, kCarCfg); !read) {
    return fmt::format("cannot read {}: {}", kCarCfg, read.error);
  }
  if (std::string error = read_car_line(cfg, section, car_index); !error.empty()) return error;
  // A failure here returns after read_car_line has already changed the text and position fields,
  // so the config is then partly loaded.
  const FileRead vdyns = read_file_nocase(game, kVdyns, kMaxStageFileBytes);
  if (!vdyns) return fmt::format("cannot read {}: {}", kVdyns, vdyns.error);
  return read_dynamics(vdyns.bytes, speed_level, gearbox_level, grip_level, bonus);
}

std::int32_t car_cfg_find(const Ini& cfg, std::string_view section, std::string_view name) {
  // Without a numeric Count the section is treated as holding no cars.
  std::optional<std::int32_t> count = parse_int(cfg.get_string(section, "Count", ""));
  if (!count) return -1;
  // Count is capped by the keyed lines, yet keys are still tried as 0..n-1: with Count 10 and four
  // keyed lines only keys 0..3 are searched, so a gap in the numbering hides later cars.
  const std::int64_t n = std::min<std::int64_t>(*count, section_key_count(cfg, section));
  for (std::int64_t i = 0; i < n; ++i) {
    std::vector<std::string> fields = split_list(cfg.get_string(section, std::to_string(i), ""), ',');
    if (equals_ignore_ascii_case(fields[0], name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t car_cfg_find(const GameFiles& game, std::string_view section, std::string_view name) {
  Ini cfg;
  // An unreadable file gives -1, the same as a name not found.
  return cfg.load_nocase(game, kCarCfg) ? car_cfg_find(cfg, section, name) : -1;
}

}  // namespace torvane

namespace torvane {

namespace {

constexpr float kFullLock = 0.6108653f;       // 35 degrees
constexpr float kReverseLimit = -6.9444447f;  // -25 km/h
constexpr float kGravity = 9.81f;

// The fields a physics step changes, to undo a step that went wrong.
struct Motion {
  Point3 position, velocity, ground_normal;
  float heading, yaw_rate, steer_angle, wheel_spin, rpm, wall_impact;
  std::int32_t gear, chunk;
  bool off_road, airborne, wall_contact;

  static Motion of(const CarState& c) {
    return {c.position, c.velocity,    c.ground_normal, c.heading, c.yaw_rate, c.steer_angle, c.wheel_spin,
            c.rpm,      c.wall_impact, c.gear,          c.chunk,   c.off_road, c.airborne,    c.wall_contact};
  }
  // Only the floats are checked; gear, chunk and the flags cannot become non-finite.
  bool finite() const {
    auto ok = [](const Point3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    return ok(position) && ok(velocity) && ok(ground_normal) && std::isfinite(heading) && std::isfinite(yaw_rate) &&
           std::isfinite(steer_angle) && std::isfinite(wheel_spin) && std::isfinite(rpm) && std::isfinite(wall_impact);
  }
  // Puts the car back where the step began, at rest. A value that was not
  // finite already takes its fresh car's default.
  void restore_at_rest(CarState& c) const {
    // Velocity, yaw rate and steer angle always take a fresh car's values, which is what leaves
    // the restored car at rest.
    const CarState fresh;
    auto keep = [](float v, float def) { return std::isfinite(v) ? v : def; };
    auto keep3 = [&](const Point3& v, const Point3& def) {
      return Point3{keep(v.x, def.x), keep(v.y, def.y), keep(v.z, def.z)};
    };
    c.position = keep3(position, fresh.position);
    c.ground_normal = keep3(ground_normal, fresh.ground_normal);
    c.heading = keep(heading, fresh.heading);
    c.wheel_spin = keep(wheel_spin, fresh.wheel_spin);
    c.rpm = keep(rpm, fresh.rpm);
    c.wall_impact = keep(wall_impact, fresh.wall_impact);
    c.gear = gear;
    c.chunk = chunk;
    c.off_road = off_road;
    c.airborne = airborne;
    c.wall_contact = wall_contact;
    c.velocity = fresh.velocity;
    c.yaw_rate = fresh.yaw_rate;
    c.steer_angle = fresh.steer_angle;
  }
};

// Free fall of the car's height for one step.
void fall(CarState& car, float dt) {
  // Velocity is in m/s and positions move ten units per metre; e.g. 0.1 s from rest drops the car
  // 0.981 x 10 x 0.1 = 0.981 units.
  car.velocity.y -= kGravity * dt;
  car.position.y += car.velocity.y * 10.0f * dt;
}

// Pushes one axle point out of the walls and turns the contact into a
// bounce of the car.
void wall_contact_at(CarState& car, const CollisionWorld& world, float px, float pz, float radius) {
  // The car moves by however far the push left px and pz from these starting values; the wall test
  // spans 4 to 12 units above the reference point.
  const float x0 = px, z0 = pz;
  const float y = car.position.y;
  WallPush push = world.push_out_of_walls(px, pz, radius, y + 4.0f, y + 12.0f, car.chunk);
  if (!push.hit) return;
  car.wall_contact = true;
  car.position.x += px - x0;
  car.position.z += pz - z0;
  const float len = std::hypot(push.sum_x, push.sum_z);
  // A hit whose summed push has no length still moves the car but gives no bounce.
  if (!(len > 0.0f)) return;
  const float nx = push.sum_x / len, nz = push.sum_z / len;
  const float vn = nx * car.velocity.x + nz * car.velocity.z;
  car.wall_impact = std::max(car.wall_impact, -vn);
  // Only motion into the wall is reflected, at 30 %: -5 m/s becomes -5 + 6.5 = 1.5 m/s. Hits
  // faster than 2 m/s also lose 15 % of speed and half the yaw rate.
  if (vn < 0.0f) {
    car.velocity.x -= 1.3f * vn * nx;
    car.velocity.z -= 1.3f * vn * nz;
    if (vn < -2.0f) {
      car.velocity.x *= 0.85f;
      car.velocity.z *= 0.85f;
      car.yaw_rate *= 0.5f;
    }
  }
}

// The engine speed in gear g (1..gear_count) at forward speed v.
float engine_speed(const CarConfig& cfg, std::int32_t gear_count, std::int32_t g, float v, float vmax) {
  // Engine speed is linear in speed, 6500 at vmax in top gear, scaled by the gear's ratio over the
  // top one; default ratios at half vmax in first give 0.5 x 6500 x 2.8 / 0.8 = 11375.
  const float top_ratio = cfg.gear_ratios[static_cast<std::size_t>(gear_count - 1)];
  if (!(top_ratio > 0.0f) || !(vmax > 0.0f)) return 0.0f;
  return std::fabs(v) / vmax * 6500.0f * cfg.gear_ratios[static_cast<std::size_t>(g - 1)] / top_ratio;
}

void run_step(CarState& car, const CollisionWorld& world, const CarControls& in, float dt) {
  const CarConfig& cfg = car.config;
  const auto& wheels = cfg.wheel_positions;
  // Axle distances are the wheels' z divided by 10, so the defaults 13 and -15 give a = 1.3 and b
  // = 1.5.
  const float a = std::fabs(wheels[2]) / 10.0f;
  const float b = std::fabs(wheels[5]) / 10.0f;
  const float vmax = cfg.top_speed / kKmhPerMs * (in.turbo ? 1.4f : 1.0f);
  const float m = cfg.mass;
  float r = car.yaw_rate;
  const float h = car.heading;
  // vf runs along the heading (sin h, cos h), vs across it along (cos h, -sin h).
  const float vf = car.velocity.x * std::sin(h) + car.velocity.z * std::cos(h);
  const float vs = car.velocity.x * std::cos(h) - car.velocity.z * std::sin(h);
  const float speed = std::sqrt(vf * vf + vs * vs);

  // Steering towards a lock that narrows with speed.
  const float target = kFullLock / (1.0f + speed / 18.0f) * in.steer;
  const float slew = 3.0f * dt;
  car.steer_angle += std::clamp(target - car.steer_angle, -slew, slew);
  const float sa = car.steer_angle;

  float ff = 0.0f, fr = 0.0f, fx = 0.0f;
  float vf_move = vf, vs_move = vs;
  if (!car.airborne) {
    // Tyre forces of the two axles; with both axles at the reference point
    // each carries half the load.
    const float load = m * kGravity * (car.off_road ? -1.1f : -1.3f) * cfg.grip;
    const float wheelbase = a + b;
    // Each axle carries the share of the other axle's distance, as a beam on two supports; a
    // near-zero wheelbase splits evenly.
    const float front_share = wheelbase > 1e-6f ? b / wheelbase : 0.5f;
    const float rear_share = wheelbase > 1e-6f ? a / wheelbase : 0.5f;
    // Forward speed under 1 counts as 1, so the slip angles stay bounded near rest.
    const float u = std::max(1.0f, std::fabs(vf));
    // Rolling backwards, the steering angle enters the front slip with its sign flipped.
    const float effective = vf < 0.0f ? -sa : sa;
    const float af = std::atan2(vs + a * r, u) - effective;
    const float ar = std::atan2(vs - b * r, u);
    ff = load * front_share * std::tanh(cfg.tyre_stiffness * af);
    fr = load * rear_share * std::tanh(cfg.tyre_stiffness * ar);
    // Throttle and brake both over half cut rear grip to 50 %, the handbrake to 30 %, both
    // together to 15 %.
    if (in.throttle > 0.5f && in.brake > 0.5f) fr *= 0.5f;
    if (in.handbrake) fr *= 0.3f;

    const float share = in.turbo ? 1.0f : in.throttle;
    if (share > 0.0f) {
      const float q = std::clamp(vf / vmax, 0.0f, 1.0f);
      // Drive falls with the square of the speed fraction: at half vmax full throttle gives 4.5 x
      // 0.75 = 3.375 m/s², at or above vmax none; backwards rolling gets full drive.
      fx += (in.turbo ? 9.0f : 4.5f) * share * m * (1.0f - q * q);
    }
    if (in.brake > 0.0f) {
      // Above 0.5 m/s forward the brake slows the car; lower, a brake over half drives it
      // backwards until -25 km/h.
      if (vf > 0.5f) {
        fx += in.brake * m * -9.0f * cfg.brake_factor;
      } else if (vf > kReverseLimit && in.brake > 0.5f) {
        fx += in.brake * m * -3.0f;
      }
    }
    // Handbrake drag grows with speed up to 0.25 m/s and stays at 4 m/s² beyond.
    if (in.handbrake) fx += std::clamp(4.0f * vf, -1.0f, 1.0f) * m * -4.0f;
    // Hold zeroes speed, yaw and forces so the integration below leaves the car in place; it only
    // acts while the car is on the ground.
    if (in.hold) {
      r = 0.0f;
      vf_move = vs_move = 0.0f;
      ff = fr = fx = 0.0f;
    } else {
      // Rolling resistance ramps in up to 0.5 m/s and is eight times stronger off road; the
      // quadratic term is air drag.
      fx -= (car.off_road ? 1.2f : 0.15f) * m * std::clamp(2.0f * vf, -1.0f, 1.0f);
      fx += -0.3f * vf * std::fabs(vf);
    }
  }

  // Integration.
  const float cos_sa = std::cos(sa);
  // The r x vs and r x vf terms carry the velocity round as the car's frame turns.
  float vf_new = vf_move + dt * (fx / m + r * vs_move);
  const float vs_new = vs_move + dt * ((ff * cos_sa + fr) / m - r * vf_move);
  if (!car.airborne) {
    // The inertia of half the mass at each axle.
    const float inertia = 0.5f * m * (a * a + b * b);
    if (inertia > 0.0f) r += dt * (a * ff * cos_sa - b * fr) / inertia;
    // Near rest without throttle, yaw decays 20 % per step and an unbraked creep 10 %, so the car
    // settles.
    if (speed < 0.5f && std::fabs(in.throttle) < 0.01f) {
      r *= 0.8f;
      if (std::fabs(vf_new) < 0.3f && in.brake < 0.01f) vf_new *= 0.9f;
    }
  }
  // The heading turns before the velocity is rotated back, so the new velocity follows the new
  // heading.
  car.heading += r * dt;
  car.yaw_rate = r;
  const float hn = car.heading;
  const float sin_h = std::sin(hn), cos_h = std::cos(hn);
  car.velocity.x = vf_new * sin_h + vs_new * cos_h;
  car.velocity.z = vf_new * cos_h - vs_new * sin_h;
  car.position.x += car.velocity.x * 10.0f * dt;
  car.position.z += car.velocity.z * 10.0f * dt;

  // Without collision chunks there is no floor to find, so the car only falls.
  if (world.chunks.empty()) {
    car.airborne = true;
    fall(car, dt);
    return;
  }
  // The chunk is refreshed before walls and floor, which both take it.
  car.chunk = world.nearest_chunk(car.position.x, car.position.z, car.chunk);

  // Walls, front axle first, then the rear axle from where the car now is.
  const float radius = std::max(std::fabs(wheels[0]), std::fabs(wheels[3])) + 2.0f;
  car.wall_contact = false;
  // 10 a and 10 b give the axles' distances back in world units; the rear test starts from where
  // the front push left the car.
  wall_contact_at(car, world, car.position.x + 10.0f * a * sin_h, car.position.z + 10.0f * a * cos_h, radius);
  wall_contact_at(car, world, car.position.x - 10.0f * b * sin_h, car.position.z - 10.0f * b * cos_h, radius);

  // Ground under the four wheels.
  const float w = std::max(4.0f, std::fabs(wheels[0]));
  const float fz = wheels[2], rz = wheels[5];
  const std::array<std::array<float, 2>, 4> wheel_points{{{-w, fz}, {w, fz}, {-w, rz}, {w, rz}}};
  std::array<float, 4> heights{};
  int grounded = 0, rough = 0;
  const float y = car.position.y;
  for (std::size_t i = 0; i < 4; ++i) {
    const float s = wheel_points[i][0], f = wheel_points[i][1];
    FloorHit hit = world.floor_height(car.position.x + s * cos_h + f * sin_h, car.position.z - s * sin_h + f * cos_h,
                                      y + 5.0f, car.chunk);
    if (hit.found) {
      heights[i] = hit.height;
      ++grounded;
      // A non-zero surface counts as rough; more than half the grounded wheels on rough ground set
      // off_road.
      if (hit.surface != 0) ++rough;
    } else {
      // A wheel without floor counts 20 units below the car in the average.
      heights[i] = y - 20.0f;
    }
  }
  if (grounded == 0) {
    car.airborne = true;
    fall(car, dt);
    return;
  }
  car.off_road = 2 * rough > grounded;
  const float g = (heights[0] + heights[1] + heights[2] + heights[3]) / 4.0f;
  // More than 1.5 units above the average ground the car falls, landing where it would sink below;
  // otherwise it snaps down and its vertical speed is the snap's rate in m/s.
  if (y > g + 1.5f) {
    car.airborne = true;
    fall(car, dt);
    if (car.position.y <= g) {
      car.position.y = g;
      car.velocity.y = 0.0f;
    }
  } else {
    car.velocity.y = dt > 0.0f ? (g - y) / 10.0f / dt : 0.0f;
    car.airborne = false;
    car.position.y = g;
  }

  // The eased ground normal and the wheels' turn.
  const float side_slope = ((heights[1] + heights[3]) - (heights[0] + heights[2])) * 0.5f / (2.0f * w);
  const float length_slope =
      fz != rz ? ((heights[0] + heights[1]) - (heights[2] + heights[3])) * 0.5f / (fz - rz) : 0.0f;
  const Point3 measured{-(side_slope * cos_h + length_slope * sin_h), 1.0f,
                        side_slope * sin_h - length_slope * cos_h};
  // The normal eases at 12 per second and arrives fully in any step of 1/12 s or longer.
  const float ease = std::min(12.0f * dt, 1.0f);
  car.ground_normal += (measured / length(measured) - car.ground_normal) * ease;
  car.wheel_spin += 10.0f * vf_new * dt / 3.5f;

  // Automatic gearbox, one change per step.
  const std::int32_t n = std::clamp(cfg.gear_count, 1, static_cast<std::int32_t>(cfg.gear_ratios.size()));
  car.gear = std::clamp(car.gear, 1, n);
  const float engine = engine_speed(cfg, n, car.gear, vf_new, vmax);
  // Shifts up above 6000 and down below 3000, one gear per step; rpm is then recomputed for the
  // chosen gear and kept within 900..7000.
  if (car.gear < n && engine > 6000.0f) {
    ++car.gear;
  } else if (car.gear > 1 && engine < 3000.0f) {
    --car.gear;
  }
  car.rpm = std::clamp(engine_speed(cfg, n, car.gear, vf_new, vmax), 900.0f, 7000.0f);
}

}  // namespace

void car_step(CarState& car, const CollisionWorld& world, const CarControls& controls, float dt) {
  const Motion before = Motion::of(car);
  run_step(car, world, controls, dt);
  if (!Motion::of(car).finite()) before.restore_at_rest(car);
}

namespace {

// The centres of the two circles of a car on its centre line, front first;
// each circle's radius is the wider wheel's x plus 3.5.
struct CarCircles {
  std::array<std::array<float, 2>, 2> centre;
};

CarCircles car_circles(const CarState& car) {
  const auto& w = car.config.wheel_positions;
  const float fx = std::sin(car.heading);
  const float fz = std::cos(car.heading);
  const float front = std::fabs(w[2]);
  const float rear = std::fabs(w[5]);
  CarCircles c;
  c.centre[0] = {car.position.x + front * fx, car.position.z + front * fz};
  c.centre[1] = {car.position.x - rear * fx, car.position.z - rear * fz};
  return c;
}

// How far from a car's position the centres of its circles lie at most.
float circles_offset(const CarState& car) {
  const auto& w = car.config.wheel_positions;
  return std::max(std::fabs(w[2]), std::fabs(w[5]));
}

// Whether the circles of two cars, whose radii add up to `r`, are too far
// apart to touch (with a unit to spare for rounding): most pairs of a race
// end here, before the circles are placed.
bool out_of_reach(const CarState& a, const CarState& b, float r) {
  const float dx = b.position.x - a.position.x, dz = b.position.z - a.position.z;
  // Each centre lies within circles_offset of its car's position, so positions farther apart than
  // both offsets plus r leave every circle pair apart.
  const float reach = circles_offset(a) + circles_offset(b) + std::fabs(r) + 1.0f;
  return dx * dx + dz * dz >= reach * reach;
}

}  // namespace

CarContact settle_car_contact(CarState& a, CarState& b) {
  CarContact out;
  if (std::fabs(a.position.y - b.position.y) > 15.0f) return out;
  const auto& wa = a.config.wheel_positions;
  const auto& wb = b.config.wheel_positions;
  // r adds both cars' radii, e.g. 7.5 + 7.5 + 7 = 22 for two default cars; the wheel x values are
  // taken signed here.
  const float r = std::max(wa[0], wa[3]) + std::max(wb[0], wb[3]) + 7.0f;
  if (out_of_reach(a, b, r)) return out;
  const CarCircles ca = car_circles(a);
  const CarCircles cb = car_circles(b);
  // front b / front a, rear b / front a, front b / rear a, rear b / rear a
  static constexpr std::array<std::array<int, 2>, 4> kPairs{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
  float nx = 0.0f, nz = 0.0f, dist = 0.0f;
  // Only the first overlapping pair is settled per call; centres closer than 0.001 give no
  // direction and are skipped.
  for (const auto& [ia, ib] : kPairs) {
    const float dx = cb.centre[ib][0] - ca.centre[ia][0];
    const float dz = cb.centre[ib][1] - ca.centre[ia][1];
    const float d2 = dx * dx + dz * dz;
    if (d2 >= 0.000001f && d2 < r * r) {
      dist = std::sqrt(d2);
      nx = dx / dist;
      nz = dz / dist;
      out.hit = true;
      break;
    }
  }
  if (!out.hit) return out;
  // Each car moves half the overlap: centres 18 apart with r 22 move 2 units each.
  const float push = (r - dist) * 0.5f;
  a.position.x -= nx * push;
  a.position.z -= nz * push;
  b.position.x += nx * push;
  b.position.z += nz * push;

  const float v = (b.velocity.x - a.velocity.x) * nx + (b.velocity.z - a.velocity.z) * nz;
  const float ma = std::max(a.config.mass, 1.0f);
  const float mb = std::max(b.config.mass, 1.0f);
  if (v < 0.0f) {
    // Masses are floored at 1 so both divisions stay finite.
    const float impulse = -1.3f * v / (1.0f / ma + 1.0f / mb);
    a.velocity.x -= nx * impulse / ma;
    a.velocity.z -= nz * impulse / ma;
    b.velocity.x += nx * impulse / mb;
    b.velocity.z += nz * impulse / mb;
  }
  out.impact = std::max(0.0f, -v);
  out.point = {(a.position.x + b.position.x) * 0.5f, (a.position.y + b.position.y) * 0.5f + 5.0f,
               (a.position.z + b.position.z) * 0.5f};
  return out;
}

void car_place_on_road(CarState& car, const CollisionWorld& world, const Stage& stage, std::int64_t chunk,
                       float lateral) {
  if (stage.chunk_count() == 0) return;
  const std::int32_t i = stage.wrap_chunk(chunk);
  const Point3 p0 = stage.chunk_centre(i);
  const Point3 p1 = stage.chunk_centre(static_cast<std::int64_t>(i) + 1);
  car.heading = std::atan2(p1.x - p0.x, p1.z - p0.z);
  // The lateral offset runs along (cos h, -sin h), the car's sideways axis.
  car.position.x = p0.x + lateral * std::cos(car.heading);
  car.position.z = p0.z - lateral * std::sin(car.heading);
  car.chunk = world.nearest_chunk(car.position.x, car.position.z, -1);
  // Without a floor hit, searched from 50 units above the chunk centre, the car keeps the centre's
  // height; ground_normal, airborne and off_road keep their old values here, unlike car_place_at.
  car.position.y = p0.y;
  if (!world.chunks.empty()) {
    FloorHit hit = world.floor_height(car.position.x, car.position.z, p0.y + 50.0f, car.chunk);
    if (hit.found) car.position.y = hit.height;
  }
  car.velocity = {0.0f, 0.0f, 0.0f};
  car.yaw_rate = 0.0f;
  car.steer_angle = 0.0f;
  car.gear = 1;
}

void car_place_at(CarState& car, const CollisionWorld& world, const Point3& position, float heading) {
  car.position = position;
  car.heading = heading;
  car.chunk = world.nearest_chunk(position.x, position.z, car.chunk);
  if (!world.chunks.empty()) {
    // Here the floor is searched from 20 units above the given height, and the car's previous
    // chunk is passed to both lookups.
    FloorHit hit = world.floor_height(position.x, position.z, position.y + 20.0f, car.chunk);
    if (hit.found) car.position.y = hit.height;
  }
  car.velocity = {0.0f, 0.0f, 0.0f};
  car.yaw_rate = 0.0f;
  car.steer_angle = 0.0f;
  car.ground_normal = {0.0f, 1.0f, 0.0f};
  car.airborne = false;
  car.gear = 1;
}

}  // namespace torvane
