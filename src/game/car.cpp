#include "game/car.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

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
    if (!line.key.empty() && equals_ignore_ascii_case(line.section, section)) ++n;
  }
  return n;
}

std::optional<Ini> load_car_cfg(const GameFiles& game) {
  std::optional<std::vector<std::uint8_t>> bytes = read_file_nocase(game, kCarCfg);
  if (!bytes) return std::nullopt;
  Ini cfg;
  cfg.parse(*bytes);
  return cfg;
}

}  // namespace

float vdyns_read_f32(Bytes vdyns, std::int32_t record_index, std::uint32_t offset) {
  if (record_index < 0) return 0.0f;
  std::uint64_t at = static_cast<std::uint64_t>(record_index) * kVdynsRecordSize + offset;
  if (!range_fits(at, 4, vdyns.size())) return 0.0f;
  return read_f32_le(vdyns.subspan(at, 4));
}

std::string CarConfig::read_car_line(const Ini& cfg, std::string_view section, std::int32_t car_index) {
  std::vector<std::string> fields = split_list(cfg.get_string(section, std::to_string(car_index), ""), ',');
  if (fields.size() < 9) return fmt::format("{} [{}] has no car {}", kCarCfg, section, car_index);
  name = fields[0];
  model_set = fields[1];
  text2 = fields[2];
  engine_sound = fields[3];
  positions_key = parse_int(fields[5]).value_or(0);
  vdyns_index = parse_int(fields[7]).value_or(0);
  damage_model = fields[8];
  read_six(cfg, "light_positions", positions_key, light_positions);
  read_six(cfg, "wheel_positions", positions_key, wheel_positions);
  return {};
}

std::string CarConfig::read_dynamics(Bytes vdyns, std::int32_t speed_level, std::int32_t gearbox_level,
                                     std::int32_t grip_level, std::int32_t bonus) {
  if (vdyns_index < 0 ||
      static_cast<std::uint64_t>(vdyns_index) * kVdynsRecordSize + kVdynsRecordSize > vdyns.size()) {
    return fmt::format("cannot read {}", kVdyns);
  }
  const std::uint32_t speed = static_cast<std::uint32_t>(std::clamp(speed_level, 0, 4));
  const std::uint32_t gearbox = static_cast<std::uint32_t>(std::clamp(gearbox_level, 0, 4));
  const std::uint32_t grip_l = static_cast<std::uint32_t>(std::clamp(grip_level, 0, 4));
  auto at = [&](std::uint32_t offset) { return vdyns_read_f32(vdyns, vdyns_index, offset); };

  brake_factor = bonus > 0 ? 1.25f : 1.0f;
  mass = at(0);
  top_speed = at(152 + 4 * speed);
  grip = at(172 + 4 * grip_l);
  tyre_stiffness = at(192 + 4 * grip_l);
  gear_count = 0;
  for (std::uint32_t i = 0; i < gear_ratios.size(); ++i) {
    float ratio = at(212 + 24 * gearbox + 4 * i);
    gear_ratios[i] = std::isfinite(ratio) ? ratio : 0.0f;
    if (gear_ratios[i] > 0.0f) gear_count = static_cast<std::int32_t>(i) + 1;
  }

  const CarConfig defaults;
  if (!usable_positive(mass)) mass = defaults.mass;
  if (!usable_positive(top_speed)) top_speed = defaults.top_speed;
  if (!usable_positive(grip)) grip = defaults.grip;
  if (!std::isfinite(tyre_stiffness)) tyre_stiffness = defaults.tyre_stiffness;
  if (gear_count == 0) {
    gear_ratios[0] = 1.0f;
    gear_count = 1;
  }
  return {};
}

std::string CarConfig::load(const GameFiles& game, std::string_view section, std::int32_t car_index,
                            std::int32_t speed_level, std::int32_t gearbox_level, std::int32_t grip_level,
                            std::int32_t bonus) {
  std::optional<Ini> cfg = load_car_cfg(game);
  if (!cfg) return fmt::format("cannot read {}", kCarCfg);
  if (std::string error = read_car_line(*cfg, section, car_index); !error.empty()) return error;
  std::optional<std::vector<std::uint8_t>> vdyns = read_file_nocase(game, kVdyns);
  if (!vdyns) return fmt::format("cannot read {}", kVdyns);
  return read_dynamics(*vdyns, speed_level, gearbox_level, grip_level, bonus);
}

std::int32_t car_cfg_find(const Ini& cfg, std::string_view section, std::string_view name) {
  std::optional<std::int32_t> count = parse_int(cfg.get_string(section, "Count", ""));
  if (!count) return -1;
  const std::int64_t n = std::min<std::int64_t>(*count, section_key_count(cfg, section));
  for (std::int64_t i = 0; i < n; ++i) {
    std::vector<std::string> fields = split_list(cfg.get_string(section, std::to_string(i), ""), ',');
    if (equals_ignore_ascii_case(fields[0], name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t car_cfg_find(const GameFiles& game, std::string_view section, std::string_view name) {
  std::optional<Ini> cfg = load_car_cfg(game);
  return cfg ? car_cfg_find(*cfg, section, name) : -1;
}

}  // namespace torvane
