/*
 * Reads an ACS agent character file into palette-mapped pictures and branching animation frame
 * lists. load_bytes follows the header's offsets to the character information (size, transparent
 * index, optional voice and balloon blocks, palette). It then reads the image list, decoding each
 * picture through read_picture and acs_decompress, and finally the animation list through
 * read_animation. All reads go through a ByteCursor whose failed state is checked after each
 * section. Pixel and frame budgets bound how much one file can decode.
 */
#include "winfiles/acs.h"

#include <array>

#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::uint32_t kAcsMagic = 0xABCDABC3u;
constexpr std::uint32_t kVoiceBlock = 0x20;
constexpr std::uint32_t kBalloonBlock = 0x200;

using Palette = std::array<std::uint32_t, 256>;

// Only a-z change, the counterpart of to_ascii_lower.
std::string to_ascii_upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// Bits least significant first, from the byte after the first; a bit beyond
// the end reads as 0 and marks the input as used up.
class BitReader {
 public:
  // Starts at offset 1, past the first byte, which read_picture requires to be 0.
  explicit BitReader(Bytes data) : cursor_(data, 1) {}
  bool used_up() const { return used_up_; }

  // Loads one byte when the previous one is spent and hands out its bits from bit 0 upward.
  std::uint32_t bit() {
    if (left_ == 0) {
      if (!cursor_.has(1)) {
        used_up_ = true;
        return 0;
      }
      byte_ = cursor_.u8();
      left_ = 8;
    }
    const std::uint32_t b = byte_ & 1u;
    byte_ >>= 1;
    --left_;
    return b;
  }

  // The first bit read becomes bit 0 of the value; bits(0) is 0.
  std::uint32_t bits(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= bit() << i;
    return v;
  }

 private:
  ByteCursor cursor_;
  std::uint32_t byte_ = 0;
  int left_ = 0;
  bool used_up_ = false;
};

// One picture of the image list; no pixels when it cannot be read or the
// pixel budget is spent.
Image read_picture(Bytes file, std::uint32_t offset, const Palette& palette, std::uint64_t& budget) {
  // The record is one skipped byte, 16-bit width and height, a compressed flag, and a 32-bit data
  // size followed by the data.
  ByteCursor c(file);
  c.seek(offset);
  c.skip(1);
  const std::uint32_t width = c.u16le();
  const std::uint32_t height = c.u16le();
  const bool compressed = c.u8() != 0;
  const std::uint32_t size = c.u32le();
  const Bytes data = c.bytes(size);
  Image image;
  if (!c.ok() || width == 0 || height == 0) return image;
  const std::uint64_t count = std::uint64_t{width} * height;
  // Checked before decompressing, so a refused picture costs no work and leaves the budget as it
  // was.
  if (count > budget) return image;
  // Index rows are padded to a multiple of 4: width 5 gives stride 8.
  const std::uint64_t stride = (std::uint64_t{width} + 3) & ~std::uint64_t{3};
  const std::uint64_t need = stride * height;

  std::vector<std::uint8_t> unpacked;
  Bytes indices = data;
  if (compressed) {
    if (data.size() < 2 || data[0] != 0) return image;
    unpacked = acs_decompress(data, need);
    indices = unpacked;
  }
  // Data too short for the padded rows, whether packed or not, yields a picture with no pixels.
  if (indices.size() < need) return image;
  budget -= count;
  image.width = width;
  image.height = height;
  image.pixels.resize(count);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so output row 0 reads the last stored row.
    const std::uint8_t* row = indices.data() + (height - 1 - y) * stride;
    for (std::uint32_t x = 0; x < width; ++x) image.pixels[std::size_t{y} * width + x] = palette[row[x]];
  }
  return image;
}

// The frames of one animation; none when its data run past the end.
std::optional<std::vector<AgentFrame>> read_animation(Bytes file, std::uint32_t offset) {
  ByteCursor c(file);
  c.seek(offset);
  // The name, a byte and a second string come before the frame count; they are read only to step
  // past them.
  acs_read_string(c);
  c.skip(1);
  acs_read_string(c);
  const std::uint32_t frame_count = c.u16le();
  std::vector<AgentFrame> frames;
  for (std::uint32_t f = 0; f < frame_count && c.ok(); ++f) {
    AgentFrame frame;
    const std::uint32_t image_count = c.u16le();
    // Each entry takes 8 bytes. Requiring all 8 and failing afterwards if entries are missing
    // keeps a partial entry out of the frame.
    for (std::uint32_t i = 0; i < image_count && c.has(8); ++i) {
      frame.images.push_back(c.u32le());
      c.skip(4);  // x and y offsets
    }
    if (frame.images.size() < image_count) c.fail();
    c.skip(2);  // sound
    // Stored in hundredths of a second: 5 becomes 50 ms.
    frame.duration_ms = std::int32_t{c.u16le()} * 10;
    c.skip(2);  // exit frame
    const std::uint32_t branch_count = c.u8();
    for (std::uint32_t b = 0; b < branch_count && c.has(4); ++b) {
      const std::int32_t to = c.u16le();
      // An entry is a target frame followed by a probability, read in that order.
      frame.branches.push_back({to, c.u16le()});
    }
    if (frame.branches.size() < branch_count) c.fail();
    const std::uint32_t overlay_count = c.u8();
    for (std::uint32_t o = 0; o < overlay_count && c.ok(); ++o) {
      c.skip(5);
      const bool region = c.u8() != 0;
      c.skip(8);
      // A region blob carries its own 32-bit length and is skipped whole.
      if (region) c.skip(c.u32le());
    }
    frames.push_back(std::move(frame));
  }
  // A failure anywhere discards every frame of this animation.
  if (!c.ok()) return std::nullopt;
  return frames;
}

}  // namespace

std::string acs_read_string(ByteCursor& c) {
  const std::uint32_t n = c.u32le();
  if (n == 0 || !c.ok()) return {};
  // n counts units without the terminator: n of 3 needs 3 * 2 + 2 = 8 bytes.
  const std::uint64_t size = std::uint64_t{n} * 2 + 2;
  if (!c.has(size)) {
    c.fail();
    return {};
  }
  std::vector<std::uint8_t> low(n);
  for (auto& ch : low) ch = static_cast<std::uint8_t>(c.u16le());
  c.skip(2);
  return latin1_to_string(low);
}

std::vector<std::uint8_t> acs_decompress(Bytes data, std::size_t limit) {
  std::vector<std::uint8_t> out;
  BitReader in(data);
  while (out.size() < limit) {
    // A 0 bit introduces a literal byte from the next 8 bits. A 1 bit starts a back-reference
    // whose distance field is 6, 9, 12 or 20 bits wide, chosen by up to three more bits.
    if (in.bit() == 0) {
      out.push_back(static_cast<std::uint8_t>(in.bits(8)));
    } else {
      int offset_bits = 20;
      // Each bias starts where the narrower field's range ends: 1 + 64 = 65, 65 + 512 = 577, 577 +
      // 4096 = 4673, so no distance has two codes.
      std::uint32_t bias = 4673;
      if (in.bit() == 0) {
        offset_bits = 6, bias = 1;
      } else if (in.bit() == 0) {
        offset_bits = 9, bias = 65;
      } else if (in.bit() == 0) {
        offset_bits = 12, bias = 577;
      }
      const std::uint32_t value = in.bits(offset_bits);
      // An all-ones 20-bit field ends the stream.
      if (offset_bits == 20 && value == 0xFFFFFu) break;
      int ones = 0;
      while (ones < 11 && in.bit() == 1) ++ones;
      // Up to 11 one bits, then that many extra bits. Zero ones gives length 2; two ones plus bits
      // 01 give 2 + 3 + 1 = 6. The 20-bit form adds one more.
      std::uint64_t length = 2 + ((std::uint64_t{1} << ones) - 1) + in.bits(ones);
      if (offset_bits == 20) ++length;
      const std::uint64_t distance = std::uint64_t{value} + bias;
      // A distance reaching before the first output byte ends decoding with what has been produced
      // so far.
      if (distance > out.size()) break;
      std::size_t source = out.size() - distance;
      // Copying byte by byte lets a distance shorter than the length repeat fresh output, as in a
      // run.
      for (std::uint64_t k = 0; k < length && out.size() < limit; ++k) out.push_back(out[source++]);
    }
    // Input exhausted mid-token ends decoding; the token just taken may have consumed zero bits.
    if (in.used_up()) break;
  }
  return out;
}

bool AgentCharacter::load(const std::string& path) {
  const FileRead file = read_whole_file(path, kMaxAgentFileBytes);
  if (!file) return false;
  return load_bytes(file.bytes);
}

bool AgentCharacter::load_bytes(Bytes file) {
  // Clears earlier contents so that a reused character holds only this file's data.
  images.clear();
  animations.clear();
  width = 0;
  height = 0;
  ByteCursor c(file);
  if (file.size() < 4 || c.u32le() != kAcsMagic) return false;

  // Every field past the end reads as 0 and leaves the cursor failed: the
  // file is damaged from there on.
  const std::uint32_t info_at = c.u32le();
  // Each location is followed by a 4-byte size that is not used.
  c.skip(4);
  const std::uint32_t animations_at = c.u32le();
  c.skip(4);
  const std::uint32_t images_at = c.u32le();
  c.skip(4);

  c.seek(info_at);
  c.skip(28);  // version, localized information, identifier
  width = c.u16le();
  height = c.u16le();
  // Palette index to be drawn fully transparent.
  const std::uint8_t transparent = c.u8();
  const std::uint32_t flags = c.u32le();
  c.skip(4);  // animation set version
  if (flags & kVoiceBlock) {
    c.skip(38);  // engine and mode identifiers, speed, pitch
    if (c.u8() != 0) {
      c.skip(4);  // language
      acs_read_string(c);
      c.skip(4);  // gender, age
      acs_read_string(c);
    }
  }
  if (flags & kBalloonBlock) {
    c.skip(14);
    acs_read_string(c);
    c.skip(10);
  }
  Palette palette{};
  // At most 256 entries are kept. With fewer, the remaining slots stay 0.
  const std::uint64_t palette_count = std::min<std::uint32_t>(c.u32le(), 256);
  if (c.has(palette_count * 4)) {
    for (std::uint64_t i = 0; i < palette_count; ++i) {
      // Entries are stored blue, green, red, then an unused byte.
      const std::uint32_t blue = c.u8(), green = c.u8(), red = c.u8();
      c.skip(1);
      palette[i] = 0xFF000000u | red | green << 8 | blue << 16;
    }
    // Set after filling, so the transparent index is 0 even when it lies beyond palette_count.
    palette[transparent] = 0;
  } else {
    c.fail();
  }

  bool any_picture = false;
  if (c.ok()) {
    c.seek(images_at);
    const std::uint32_t count = c.u32le();
    std::uint64_t budget = kMaxAgentPixels;
    for (std::uint32_t i = 0; i < count && c.ok(); ++i) {
      const std::uint32_t offset = c.u32le();
      c.skip(8);  // size, checksum
      if (!c.ok()) break;
      // An unreadable picture still takes its slot, so the image indices in frames keep pointing
      // at the right entries.
      auto image = std::make_shared<Image>(read_picture(file, offset, palette, budget));
      any_picture = any_picture || !image->pixels.empty();
      images.push_back(std::move(image));
    }
  }

  if (c.ok()) {
    c.seek(animations_at);
    const std::uint32_t count = c.u32le();
    std::uint64_t frame_budget = kMaxAgentFrames;
    for (std::uint32_t i = 0; i < count && c.ok(); ++i) {
      const std::string name = to_ascii_upper(acs_read_string(c));
      const std::uint32_t offset = c.u32le();
      c.skip(4);  // size
      if (!c.ok()) break;
      auto frames = read_animation(file, offset);
      // An unreadable animation, or one larger than the frame budget left, is skipped without
      // failing the load. A repeated name replaces the earlier entry.
      if (!frames || frames->size() > frame_budget) continue;
      frame_budget -= frames->size();
      animations[name] = std::move(*frames);
    }
  }
  // False also when no picture decoded, even though the lists were read whole.
  return c.ok() && any_picture;
}

}  // namespace torvane
