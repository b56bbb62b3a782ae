#pragma once
// Writers for the car configuration files "CAR_CFG.INI" and "VDYNS.DAT".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvane::test {

class GameFolder;

// One 616-byte "VDYNS.DAT" record; the fields our reader takes, the rest zero.
struct VdynsRecord {
  float mass = 1000.0f;
  std::array<float, 5> top_speed{180.0f, 190.0f, 200.0f, 210.0f, 220.0f};  // per speed level
  std::array<float, 5> grip{1.0f, 1.05f, 1.1f, 1.15f, 1.2f};               // per grip level
  std::array<float, 5> tyre_stiffness{4.0f, 4.1f, 4.2f, 4.3f, 4.4f};       // per grip level
  // Per gearbox level, the ratios of gears 1..6.
  std::array<std::array<float, 6>, 5> gear_ratios{{
      {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.0f},
      {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.8f},
      {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.8f},
      {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.8f},
      {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.8f},
  }};
};

// The records one after another.
std::vector<std::uint8_t> vdyns_bytes(const std::vector<VdynsRecord>& records);

// The nine fields of a car line.
struct CarLine {
  std::string name = "Car";
  std::string model_set = "car_model";
  std::string text2 = "text";
  std::string engine_sound = "engine";
  std::int32_t positions_key = 0;
  std::int32_t vdyns_index = 0;
  std::string damage_model = "damage0";

  std::string text() const;
};

// Builds "CAR_CFG.INI": car sections with their Count, and position lines.
class CarCfgWriter {
 public:
  // Appends a car to a section; Count follows the cars added unless set.
  CarCfgWriter& car(const std::string& section, const CarLine& line);
  // Appends a raw car line (any number of fields).
  CarCfgWriter& raw_car(const std::string& section, const std::string& line);
  CarCfgWriter& count(const std::string& section, std::string value);
  CarCfgWriter& wheels(std::int32_t key, const std::string& line);
  CarCfgWriter& lights(std::int32_t key, const std::string& line);

  std::string text() const;

 private:
  struct Section {
    std::string name;
    std::optional<std::string> count;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  Section& section(const std::string& name);
  std::vector<Section> sections_;
};

// Adds "CAR_CFG.INI" and "VDYNS.DAT" (in the case given) to a game folder.
void add_car_files(GameFolder& folder, const CarCfgWriter& cfg, const std::vector<VdynsRecord>& records);

}  // namespace torvane::test
