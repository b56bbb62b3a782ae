/*
 * Builds the two car configuration fixtures. vdyns_bytes lays each VdynsRecord out as a fixed
 * 616-byte block. CarCfgWriter collects named sections in the order they are first used, each with
 * an optional Count and numbered or keyed lines, and text() renders them with CRLF line ends.
 * add_car_files puts both results into a GameFolder.
 */
#include "support/car_writer.h"

#include <fmt/format.h>

#include "support/bytes.h"
#include "support/game_folder.h"

namespace torvane::test {

std::vector<std::uint8_t> vdyns_bytes(const std::vector<VdynsRecord>& records) {
  ByteWriter w;
  for (const VdynsRecord& r : records) {
    std::size_t start = w.size();
    // Mass sits at offset 0, and the 148 zero bytes place top_speed at offset 152.
    w.f32(r.mass).zeros(148);
    for (float v : r.top_speed) w.f32(v);
    for (float v : r.grip) w.f32(v);
    for (float v : r.tyre_stiffness) w.f32(v);
    for (const auto& level : r.gear_ratios) {
      for (float v : level) w.f32(v);
    }
    // The written fields take 4 + 148 + 60 + 120 = 332 bytes, so each record gets 284 zero bytes
    // to reach 616.
    w.zeros(616 - (w.size() - start));
  }
  return w.bytes();
}

std::string CarLine::text() const {
  // The two literal 0s fill the fifth and seventh of the nine fields.
  return fmt::format("{}, {}, {}, {}, 0, {}, 0, {}, {}", name, model_set, text2, engine_sound, positions_key,
                     vdyns_index, damage_model);
}

CarCfgWriter::Section& CarCfgWriter::section(const std::string& name) {
  // Linear search by name; an unknown name adds a section at the end, so sections keep the order
  // of first use.
  for (auto& s : sections_) {
    if (s.name == name) return s;
  }
  sections_.push_back(Section{name, std::nullopt, {}});
  return sections_.back();
}

CarCfgWriter& CarCfgWriter::car(const std::string& section_name, const CarLine& line) {
  return raw_car(section_name, line.text());
}

CarCfgWriter& CarCfgWriter::raw_car(const std::string& section_name, const std::string& line) {
  Section& s = section(section_name);
  // Car keys are the line's position in its section: 0, 1, 2, and so on.
  s.keys.emplace_back(std::to_string(s.keys.size()), line);
  return *this;
}

CarCfgWriter& CarCfgWriter::count(const std::string& section_name, std::string value) {
  section(section_name).count = std::move(value);
  return *this;
}

CarCfgWriter& CarCfgWriter::wheels(std::int32_t key, const std::string& line) {
  section("wheel_positions").keys.emplace_back(std::to_string(key), line);
  return *this;
}

CarCfgWriter& CarCfgWriter::lights(std::int32_t key, const std::string& line) {
  section("light_positions").keys.emplace_back(std::to_string(key), line);
  return *this;
}

std::string CarCfgWriter::text() const {
  std::string out = "; car configuration\r\n";
  for (const auto& s : sections_) {
    out += fmt::format("[{}]\r\n", s.name);
    bool positions = s.name == "wheel_positions" || s.name == "light_positions";
    // Car sections always get a Count, either the set value or the number of lines. Position
    // sections get one only when it was set explicitly.
    if (s.count || !positions) out += fmt::format("Count={}\r\n", s.count.value_or(std::to_string(s.keys.size())));
    for (const auto& [key, value] : s.keys) out += fmt::format("{}={}\r\n", key, value);
  }
  return out;
}

void add_car_files(GameFolder& folder, const CarCfgWriter& cfg, const std::vector<VdynsRecord>& records) {
  folder.add_text("Car_Cfg.ini", cfg.text());
  folder.add_file("vdyns.dat", vdyns_bytes(records));
}

}  // namespace torvane::test
