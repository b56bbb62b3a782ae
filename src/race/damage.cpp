/*
 * Builds the damage table from "damage.ini", turns contact energy into damage, and runs the race's
 * wall, car-pair and loose-object contacts with their sparks, debris, sounds and radio lines. Cars
 * get their model's thresholds and limits through apply_damage_model. Each contact then goes
 * through damage_at, which calls apply_damage_rule and spawns the effects. Car parts are built per
 * damage level by select_damage_level; update_damage_parts then moves them each frame from intact
 * to hit to off, and on to the next level. Every hit sound draws from the one program-wide state
 * of contact_sound_random.
 */
#include "race/damage.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "game/track.h"
#include "plix/inifile.h"
#include "race/car_draw.h"
#include "race/standings.h"
#include "res/text.h"

namespace torvane {

namespace {

// Caps the other body's mass in car and object contact energy; fixed objects always count as
// kFixedObjectMass, whatever their own mass.
constexpr float kHeavyMass = 1666.7f;
constexpr float kFixedObjectMass = 300.0f;

// Text that does not parse as an integer counts as 0.
std::int32_t int_or_zero(std::string_view text) { return parse_int(text).value_or(0); }
float float_of(std::string_view text) { return static_cast<float>(parse_float(text)); }

// Reads fields first..first+2, so the caller must ensure they exist; the part definitions check
// for 14 fields first.
Point3 floats3(const std::vector<std::string>& f, std::size_t first) {
  return {float_of(f[first]), float_of(f[first + 1]), float_of(f[first + 2])};
}

// Uses the player's soft and hard thresholds and the shared contact state, and plays at full
// volume only when a sample was chosen.
void hit_sound(RaceService& service, const std::array<float, 2>& player, float strength, bool scrape, float since) {
  if (auto name = car_hit_sound(player[0], player[1], strength, scrape, since, contact_sound_random()))
    service.play(*name, 1.0f);
}

// Placed objects of these kinds burst into particles of these kinds when
// the player's car hits them.
std::int32_t burst_kind(std::int32_t object_kind) {
  // Any other kind gives -1, which object_contacts reads as no burst.
  switch (object_kind) {
    case 19: return 3;
    case 20: return 2;
    case 22: return 4;
    default: return -1;
  }
}

}  // namespace

// Damageable cars are gathered first, keyed by their lower-cased first field, so that each damage
// model can pick up its draw limits and level names by its sixth field.
DamageTable read_damage_table(const Ini& ini) {
  DamageTable t;
  t.damage_min = ini.get_int("Damage Limits", "min", t.damage_min);
  t.damage_max = ini.get_int("Damage Limits", "max", t.damage_max);

  std::map<std::string, std::vector<std::string>> cars;
  const std::int32_t car_count = ini.get_int("Damageable Cars", "count", 0);
  for (std::int64_t i : present_indices(ini, "Damageable Cars", "", car_count)) {
    const IniLine* line = ini.find("Damageable Cars", std::to_string(i));
    if (!line) continue;
    std::vector<std::string> f = split_list(line->value, ',');
    // A later line with the same name replaces the earlier one; lines with fewer than three fields
    // are dropped.
    if (f.size() >= 3) cars[to_ascii_lower(f[0])] = std::move(f);
  }

  for (const std::string& key : ini.section_keys("Damageable Car Objects")) {
    // Only keys that begin with a digit are part definitions.
    if (key.empty() || key[0] < '0' || key[0] > '9') continue;
    const IniLine* line = ini.find("Damageable Car Objects", key);
    if (!line) continue;
    const std::vector<std::string> f = split_list(line->value, ',');
    // Fields: group, anim, intact xyz, hit xyz, hit angles xyz, hit damage, off damage, no-debris
    // flag; parts keep their file order within a group.
    if (f.size() < 14) continue;
    DamagePartDef d;
    d.anim = f[1];
    d.intact_pos = floats3(f, 2);
    d.hit_pos = floats3(f, 5);
    const Point3 angles = floats3(f, 8);
    d.hit_angles = {angles.x, angles.y, angles.z};
    d.hit_damage = int_or_zero(f[11]);
    d.off_damage = int_or_zero(f[12]);
    d.no_debris = int_or_zero(f[13]) != 0;
    t.part_defs[to_ascii_lower(f[0])].push_back(std::move(d));
  }

  const std::int32_t model_count = ini.get_int("Damage Models", "count", 0);
  for (std::int64_t i : present_indices(ini, "Damage Models", "", model_count)) {
    const IniLine* line = ini.find("Damage Models", std::to_string(i));
    if (!line) continue;
    const std::vector<std::string> f = split_list(line->value, ',');
    if (f.size() < 6) continue;
    DamageModel m;
    // Fields 1..4 are the AI soft and hard, then the player soft and hard; a seventh field is
    // optional and the flag defaults to true.
    for (std::size_t k = 0; k < 4; ++k) m.thresholds[k] = float_of(f[1 + k]);
    m.flag = f.size() > 6 ? int_or_zero(f[6]) != 0 : true;
    // With no matching car, the model keeps draw limits of 1101 and has no level names.
    if (auto it = cars.find(to_ascii_lower(f[5])); it != cars.end()) {
      const std::vector<std::string>& c = it->second;
      m.draw_limits = {int_or_zero(c[1]), int_or_zero(c[2])};
      for (std::size_t k = 3; k < c.size(); ++k)
        if (!c[k].empty()) m.level_names.push_back(to_ascii_lower(c[k]));
    }
    t.models[to_ascii_lower(f[0])] = std::move(m);
  }
  return t;
}

// A missing key leaves a default model, for example player thresholds of 50000 and 90000.
void apply_damage_model(CarState& car, const DamageTable& table) {
  DamageModel m;
  if (auto it = table.models.find(to_ascii_lower(car.config.damage_model)); it != table.models.end()) m = it->second;
  car.damage_level_names = std::move(m.level_names);
  car.contact_thresholds = m.thresholds;
  car.damage_limits = m.draw_limits;
  car.damage_flag = m.flag;
}

std::optional<float> starting_damage(const std::optional<std::string>& value) {
  // A number, not a switch: 0.5 counts.
  if (!value || value->empty()) return std::nullopt;
  // For example "0.5" gives 0.5 and "5000" gives 1098.
  return std::clamp(float_of(*value), 0.0f, 1098.0f);
}

std::array<float, 2> contact_thresholds(const CarState& car) {
  const auto& t = car.contact_thresholds;
  return car.is_player ? std::array<float, 2>{t[2], t[3]} : std::array<float, 2>{t[0], t[1]};
}

// With the defaults (soft 70000, hard 90000, min 25, max 45), energy 80000 adds 25 +
// 10000*20/20000 = 35, and energy above 90000 adds the full 45.
DamageOutcome apply_damage_rule(CarState& car, float energy, const DamageRules& rules) {
  DamageOutcome out;
  if (car.is_traffic) return out;
  const auto [soft, hard] = contact_thresholds(car);
  // The time is updated on every contact, even one that does no damage, so a run of contacts
  // closer than 0.06 s apart damages only once.
  out.since = rules.now - car.last_wall_hit;
  car.last_wall_hit = rules.now;
  // Sparks are decided before the protection checks, so a protected player still sparks.
  out.sparks = energy >= soft / 3.0f;
  const bool protected_player =
      car.is_player && (rules.invincibility_time > 0.0f || car.race_progress.status != kStatusRacing);
  // The negated comparison also rejects NaN; soft >= hard would give a zero or negative divisor.
  if (!(energy > soft) || out.since < 0.06f || soft >= hard || protected_player) return out;
  const float span = static_cast<float>(rules.damage_max - rules.damage_min);
  const float added = static_cast<float>(rules.damage_min) + (std::min(energy, hard) - soft) * span / (hard - soft);
  // Floored and capped at 1100, which is above the 1098 limit for starting damage.
  car.damage = std::min(1100.0f, std::floor(car.damage + added));
  out.damaged = true;
  return out;
}

std::uint32_t& contact_sound_random() {
  // A function-local static: one state for the whole program, shared by every hit sound.
  static std::uint32_t state = 1;
  return state;
}

std::optional<std::string> car_hit_sound(float soft, float hard, float strength, bool scrape, float since,
                                         std::uint32_t& random) {
  // Bit 16 of the next random step picks variant 1 or 2 of the sample.
  const int number = (random_step(random) >> 16) & 1u ? 2 : 1;
  const bool weak = strength < soft / 3.0f;
  // A weak scrape sounds only within 0.3 s of the previous contact; any other weak hit is silent.
  if (scrape && weak && since < 0.3f) return std::string("SCHUUR");
  if (weak) return std::nullopt;
  if (strength < soft) return fmt::format("SOFT_CAR_HIT{}", number);
  // With soft 50000 and hard 90000: below 16667 silent, below 50000 soft, below 50000 + 70000 =
  // 120000 mid, otherwise hard.
  if (strength < soft + (soft + hard) / 2.0f) return fmt::format("MID_CAR_HIT{}", number);
  return fmt::format("HARD_CAR_HIT{}", number);
}

DamageOutcome damage_at(CarState& car, float energy, const Point3& point, const DamageRules& rules,
                        RaceService& service) {
  const DamageOutcome outcome = apply_damage_rule(car, energy, rules);
  if (outcome.sparks) {
    for (int i = 0; i < (outcome.damaged ? 4 : 1); ++i) service.effects.sparks_at(point);
  }
  // Debris is thrown behind the car (heading plus pi), at the car's height.
  if (outcome.damaged) service.effects.spawn_debris(point, car.heading + kPi, energy, car.position.y);
  return outcome;
}

void wall_contact(CarState& car, const DamageRules& rules, const std::array<float, 2>& player_thresholds,
                  RaceService& service) {
  if (!(car.wall_impact > 0.0f) || car.is_traffic) return;
  // For example a wall impact of 15 on a car of mass 1200 gives 15*10*1200*0.5 = 90000.
  const float energy = car.wall_impact * 10.0f * car.config.mass * 0.5f;
  const Point3 point{car.position.x, car.position.y + 5.0f, car.position.z};
  const DamageOutcome outcome = damage_at(car, energy, point, rules, service);
  if (!car.is_player) return;
  // The sound plays for a hit reaching a third of the player's soft threshold, or for any contact
  // within 0.3 s of the previous one, so that scraping continues.
  if (energy >= player_thresholds[0] / 3.0f || outcome.since < 0.3f)
    hit_sound(service, player_thresholds, energy, true, outcome.since);
}

void car_contacts(std::vector<CarState>& cars, const DamageRules& rules,
                  const std::array<float, 2>& player_thresholds, RaceService& service) {
  for (std::size_t i = 0; i < cars.size(); ++i) {
    // Each unordered pair is visited once, and parked cars are skipped.
    for (std::size_t j = i + 1; j < cars.size(); ++j) {
      CarState& a = cars[i];
      CarState& b = cars[j];
      if (a.parked || b.parked) continue;
      const CarContact contact = settle_car_contact(a, b);
      const float impact = contact.impact;
      if (!(impact > 0.0f)) continue;
      const Point3& point = contact.point;
      // Both cars of a pair take damage from the other's capped mass, for example an impact of 5
      // against mass 2000 gives 5*10*1666.7 = 83335; a traffic car takes none but still deals it.
      for (int side = 0; side < 2; ++side) {
        CarState& c = side == 0 ? a : b;
        CarState& o = side == 0 ? b : a;
        if (c.is_traffic) continue;
        const float energy = impact * 10.0f * std::min(o.config.mass, kHeavyMass);
        const DamageOutcome outcome = damage_at(c, energy, point, rules, service);
        // The sounds, irritation and radio lines below only follow the player's side of a contact,
        // and they concern the other car.
        if (!c.is_player) continue;
        hit_sound(service, player_thresholds, energy, false, outcome.since);
        if (impact > 2.0f && !o.is_traffic) service.play("RACER_COLLISION", 0.6f);
        if (impact > 3.0f && o.irritating && is_racer(o)) o.irritation += 30.0f;
        // Only racers with index 0..4 speak, for example "~racer3collision" for car 3.
        if (impact > 2.0f && is_racer(o) && o.car_index < 5)
          service.say(fmt::format("~racer{}collision", o.car_index), o.car_index, rules.now);
      }
    }
  }
}

void object_contacts(std::vector<CarState>& cars, LooseObjects& objects, const Stage& stage,
                     const DamageRules& rules, const std::array<float, 2>& player_thresholds, RaceService& service) {
  for (CarState& car : cars) {
    if (car.parked) continue;
    const LooseContact contact = objects.collide_car(car);
    // Weak contacts (impact below 0.5) and out-of-range object indices are ignored.
    if (!contact.hit || contact.impact < 0.5f || contact.index >= objects.objects.size()) continue;
    LooseObject& k = objects.objects[contact.index];
    if (car.is_player) {
      // The object's own hit sound takes precedence; otherwise its loop sample plays on an impact
      // above 2 unless it is already looping.
      if (k.hit_sound)
        service.play(*k.hit_sound, 1.0f);
      else if (!k.loop_sample.empty() && contact.impact > 2.0f && !k.looped_sound)
        service.play(k.loop_sample, 1.0f);
      const std::int32_t kind =
          k.placed_index < stage.objects.size() ? burst_kind(stage.objects[k.placed_index].kind) : -1;
      // Bursts once per object until reset_and_ground_hits clears burst_done.
      if (kind >= 0 && !k.burst_done) {
        const Point3 along{std::sin(car.heading), 0.0f, std::cos(car.heading)};
        service.effects.spawn_particles(kind, k.position, along, contact.impact, rules.step);
        k.burst_done = true;
      }
    }
    // Traffic cars and objects lighter than 100 take no damage; a fixed object at impact 2 gives
    // 2*10*300 = 6000, below the 23333 needed for sparks at the default AI soft threshold.
    if (car.is_traffic || k.mass < 100.0f) continue;
    const float energy = contact.impact * 10.0f * (k.fixed ? kFixedObjectMass : std::min(k.mass, kHeavyMass));
    const Point3 point{k.position.x, car.position.y + 5.0f, k.position.z};
    const DamageOutcome outcome = damage_at(car, energy, point, rules, service);
    if (car.is_player) hit_sound(service, player_thresholds, energy, false, outcome.since);
  }
}

void reset_and_ground_hits(LooseObjects& objects, const Stage& stage, const CarState& player,
                           std::int32_t chunk_count, RaceService& service) {
  // At least 1 so that the wrap never divides by zero chunks.
  const std::int32_t n = std::max(chunk_count, 1);
  for (LooseObject& k : objects.objects) {
    if (k.placed_index >= stage.objects.size()) continue;
    const TrackObject& placed = stage.objects[k.placed_index];
    const std::int32_t ahead = wrap_chunk_index(std::int64_t{placed.chunk} - player.chunk, n);
    const std::int32_t behind = wrap_chunk_index(std::int64_t{player.chunk} - placed.chunk, n);
    // Objects within 30 chunks of the player, ahead or behind, are left alone.
    if (ahead < 30 || behind < 30) continue;
    const bool at_rest = !k.awake && k.tilt == 0.0f && k.yaw == 0.0f && k.position.x == placed.position.x &&
                         k.position.z == placed.position.z;
    // Objects already resting where they were placed are skipped; the others are restored with
    // their motion and flags cleared, so they can burst again.
    if (at_rest) continue;
    k.position = placed.position;
    k.chunk = placed.chunk;
    k.velocity = {};
    k.yaw = k.spin = k.tilt = k.tilt_speed = 0.0f;
    k.awake = k.burst_done = k.fell = false;
  }
  for (LooseObject& k : objects.objects) {
    // The fell flag is consumed here whether or not a sound plays.
    if (!k.fell) continue;
    k.fell = false;
    const float d = ground_distance(k.position, player.position);
    // Volume falls with distance: 250 away gives 0.5, and 500 or more plays nothing.
    if (d < 500.0f && k.placed_index < stage.objects.size() && stage.objects[k.placed_index].kind == 3)
      service.play("PAAL_HIT_GROUND", 1.0f - d / 500.0f);
  }
}

void select_damage_level(CarState& car, std::int32_t level, const PartSources& sources) {
  car.damage_level = level;
  // The level is stored and the parts cleared even when the level is invalid, so such a level has
  // no parts; the table pointer must be set.
  car.damage_parts.clear();
  const DamageTable& table = *sources.table;
  if (level < 0 || static_cast<std::size_t>(level) >= car.damage_level_names.size() || table.part_defs.empty())
    return;
  auto group = table.part_defs.find(car.damage_level_names[static_cast<std::size_t>(level)]);
  if (group == table.part_defs.end()) return;
  for (const DamagePartDef& def : group->second) {
    // Parts with a hit damage of 0 or below are left out.
    if (def.hit_damage <= 0) continue;
    DamagePart part;
    part.def = def;
    const StageAnim* anim = sources.stage->find_anim(def.anim);
    // A part whose anim is missing keeps no mesh, and update_damage_parts then never drops it as a
    // falling part.
    if (anim && !anim->frames.empty()) {
      part.mesh = sources.meshes->get(anim->frames[0].mesh);
      if (!anim->frames[0].texture.empty()) part.texture = sources.textures->get(anim->frames[0].texture);
    }
    car.damage_parts.push_back(std::move(part));
  }
}

void select_first_damage_levels(std::vector<CarState>& cars, const PartSources& sources) {
  // Only cars with a damaged body in their model set get level 0.
  for (CarState& car : cars)
    if (car.model_set.frames.size() >= kModelDamagedBody + 1) select_damage_level(car, 0, sources);
}

namespace {

// Where a part that comes off lands: its hanging point in the car's frame
// (ground normal up, forward along the heading), on the floor below.
Point3 landing_point(const CarState& car, const DamagePartDef& def, const CollisionWorld* world) {
  const CarFrame f = car_frame(car);
  Point3 p = car.position + f.side * def.hit_pos.x + f.normal * def.hit_pos.y + f.forward * def.hit_pos.z;
  if (world) {
    // The floor is searched from 20 above the point within the car's chunk; when none is found,
    // the computed height stays.
    FloorHit floor = world->floor_height(p.x, p.z, p.y + 20.0f, car.chunk);
    if (floor.found) p.y = floor.height;
  }
  return p;
}

}  // namespace

void update_damage_parts(CarState& car, const DamagePartsFrame& frame, std::vector<FallingPart>& falling,
                         RaceService& service) {
  if (car.damage_parts.empty()) return;
  static constexpr std::string_view kSamples[4] = {"DAMAGE_GLASS", "DAMAGE_DOP", "DAMAGE_GLASS2",
                                                   "DAMAGE_METALBAR"};
  for (DamagePart& part : car.damage_parts) {
    // States: 0 intact, 1 hit, 2 off. Damage is capped at 1100, so a part with a hit damage of
    // 1101 or more is never hit, and it then keeps the level from advancing.
    if (part.def.hit_damage >= 1101 || part.state == 2) continue;
    if (part.state == 0) {
      if (!(car.damage > static_cast<float>(part.def.hit_damage))) continue;
      part.state = 1;
      part.hit_time = frame.now;
    }
    // For example, with hit damage 300 and off damage 500, damage 350 at t=10 hits the part; it
    // comes off at t=14 or later once damage exceeds 500.
    if (!(frame.now - part.hit_time >= 4.0f && car.damage > static_cast<float>(part.def.off_damage))) continue;
    part.state = 2;
    // Bits 8 and 9 of the race's random step pick one of the four samples.
    if (car.is_player) service.play(kSamples[(random_step(*frame.random) >> 8) & 3u], 1.0f);
    if (part.def.no_debris || !part.mesh) continue;
    falling.push_back(FallingPart{part.def, part.mesh, part.texture, landing_point(car, part.def, frame.world),
                                  car.heading});
  }
  const bool all_off = std::all_of(car.damage_parts.begin(), car.damage_parts.end(),
                                   [](const DamagePart& p) { return p.state == 2; });
  const std::size_t level = static_cast<std::size_t>(std::max(car.damage_level, 0));
  // Advances only when a further level name exists and the model set has enough frames: from level
  // 0 that needs two names and seven frames.
  if (all_off && level + 1 < car.damage_level_names.size() && level + 6 < car.model_set.frames.size())
    select_damage_level(car, car.damage_level + 1, frame.sources);
}

}  // namespace torvane
