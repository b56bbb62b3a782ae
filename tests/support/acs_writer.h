#pragma once
// Builds Microsoft Agent character files (".acs") in code, with the ACS
// bit-stream compression for their pictures.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torvane::test {

struct AcsPictureSpec {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // Palette indices, rows from the top, `width` bytes each; written bottom-up
  // with each row padded to a multiple of 4.
  std::vector<std::uint8_t> indices;
  bool compressed = false;
  // When not empty, written as the picture's data instead (compressed flag
  // as above).
  std::vector<std::uint8_t> data;
};

struct AcsFrameSpec {
  std::vector<std::uint32_t> images;
  std::uint16_t duration = 10;  // hundredths of a second
  std::vector<std::pair<std::uint16_t, std::uint16_t>> branches;  // frame, probability
  // One overlay per entry; true gives it region data.
  std::vector<bool> overlays;
};

struct AcsAnimationSpec {
  std::string name;
  std::vector<AcsFrameSpec> frames;
};

struct AcsCharacterSpec {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t transparent = 0;
  bool voice = false;
  bool voice_extra = false;  // voice block with language, dialect, style
  bool balloon = false;
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue
  std::vector<AcsPictureSpec> pictures;
  std::vector<AcsAnimationSpec> animations;
};

// A palette of 4 colours, 0 transparent; a 3x2 raw picture and a 5x3
// compressed one; two animations ("Showing", "IdlingLevel1").
AcsCharacterSpec small_acs_character();

// The whole file. Pictures come after the character information, then the
// image list, the animation data and the animation list.
std::vector<std::uint8_t> acs_bytes(const AcsCharacterSpec& spec);

// Bits least significant first after a leading 0 byte, as the ACS bit
// stream holds them.
class AcsBitWriter {
 public:
  AcsBitWriter& bits(std::uint32_t value, int n);
  AcsBitWriter& literal(std::uint8_t byte) { return bits(0, 1).bits(byte, 8); }
  // A back reference: distance (>= 1) and length (>= 2, >= 3 from the
  // 20-bit class on), in the smallest offset class that holds the distance.
  AcsBitWriter& copy(std::uint32_t distance, std::uint32_t length);
  AcsBitWriter& end();  // the 20-bit offset 0xFFFFF
  std::vector<std::uint8_t> bytes() const;

 private:
  std::vector<std::uint8_t> out_{0};
  int used_ = 8;
};

// Greedy compression with back references; ends with the end marker.
std::vector<std::uint8_t> acs_compress(const std::vector<std::uint8_t>& data);

}  // namespace torvane::test
