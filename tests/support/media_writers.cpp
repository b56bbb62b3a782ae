/*
 * Builds test media files as bytes with ByteWriter (TGA pictures, binary meshes, RIFF WAV sounds,
 * raw 16-bit samples) and reads pictures back through ImageMagick as RGBA words. Each writer is
 * independent and returns a fresh byte vector. Pixel words use red in the lowest byte on both
 * sides, so tga_bytes input and imagemagick_rgba output can be compared directly.
 */
#include "support/media_writers.h"

#include <cstdio>
#include <cstdlib>

#include "support/bytes.h"
#include "support/temp_dir.h"

namespace torvane::test {

std::vector<std::uint8_t> tga_bytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& pixels,
                                    std::uint32_t bits, bool top_down, bool rle) {
  ByteWriter w;
  // The 18-byte TGA header: no id field, no colour map, image type 10 (run-length true-colour) or
  // 2, five zero colour-map bytes and a zero x/y origin.
  w.u8(0).u8(0).u8(rle ? 10 : 2).zeros(5).u16(0).u16(0);
  w.u16(static_cast<std::uint16_t>(width)).u16(static_cast<std::uint16_t>(height));
  // Descriptor bit 0x20 marks a top-left origin; 0x00 leaves the file bottom-up. Width and height
  // are cut to 16 bits.
  w.u8(static_cast<std::uint8_t>(bits)).u8(top_down ? 0x20 : 0x00);
  auto pixel = [&](std::uint32_t p) {
    // A red-lowest word goes out as blue, green, red (then alpha for 32 bits), the byte order TGA
    // stores.
    w.u8(static_cast<std::uint8_t>(p >> 16)).u8(static_cast<std::uint8_t>(p >> 8)).u8(static_cast<std::uint8_t>(p));
    if (bits == 32) w.u8(static_cast<std::uint8_t>(p >> 24));
  };
  for (std::uint32_t r = 0; r < height; ++r) {
    // Bottom-up files store the last row first: with height 3, r = 0 writes row 2.
    const std::uint32_t row = top_down ? r : height - 1 - r;
    const std::uint32_t* line = &pixels.at(std::size_t{row} * width);
    if (!rle) {
      for (std::uint32_t x = 0; x < width; ++x) pixel(line[x]);
      continue;
    }
    // Packets within the row: a run of equal pixels, or up to 128 that
    // do not start a run.
    auto run_at = [&](std::uint32_t x) {
      // Counts equal pixels from x, capped at 128 and the row end; for A A A B at x = 0 it gives
      // 3.
      std::uint32_t n = 1;
      while (x + n < width && n < 128 && line[x + n] == line[x]) ++n;
      return n;
    };
    for (std::uint32_t x = 0; x < width;) {
      // A run of two or more becomes a repeat packet: 0x80 | (n - 1), then the pixel once. A run
      // of 3 gives 0x82.
      if (const std::uint32_t n = run_at(x); n >= 2) {
        w.u8(static_cast<std::uint8_t>(0x80 | (n - 1)));
        pixel(line[x]);
        x += n;
        continue;
      }
      // A raw packet grows until the next position starts a run of two or 128 pixels are taken.
      // For A B C C it takes A and B (header 0x01), then C C becomes 0x81 C.
      std::uint32_t n = 1;
      while (x + n < width && n < 128 && run_at(x + n) < 2) ++n;
      w.u8(static_cast<std::uint8_t>(n - 1));
      for (std::uint32_t k = 0; k < n; ++k) pixel(line[x + k]);
      x += n;
    }
  }
  return w.bytes();
}

std::vector<std::uint8_t> mesh_bytes(const std::vector<MeshVertexSpec>& vertices,
                                     const std::vector<std::uint16_t>& indices, MeshForm form) {
  ByteWriter w;
  // The coloured and marked forms put a negative marker word before the counts; the plain form
  // starts with them.
  if (form == MeshForm::kColoured) w.i32(-1);
  if (form == MeshForm::kMarked) w.i32(-2);
  // The face count is truncated: 7 indices give 2 faces, and the loop below likewise skips the
  // leftover index.
  w.u32(static_cast<std::uint32_t>(vertices.size())).u32(static_cast<std::uint32_t>(indices.size() / 3));
  for (const auto& v : vertices) {
    // Eight floats plus the 0xEE byte make 33 bytes; the coloured form's four extra floats make
    // 49.
    w.f32(v.x).f32(v.y).f32(v.z).f32(v.nx).f32(v.ny).f32(v.nz).f32(v.u).f32(v.v);
    if (form == MeshForm::kColoured) w.f32(v.r).f32(v.g).f32(v.b).f32(v.a);
    w.u8(0xEE);
  }
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    // Three 16-bit indices and three fixed filler bytes make each triangle record 9 bytes.
    w.u16(indices[i]).u16(indices[i + 1]).u16(indices[i + 2]).u8(0xAA).u8(0xBB).u8(0xCC);
  }
  return w.bytes();
}

std::vector<std::uint8_t> wav_bytes(const WavSpec& spec) {
  ByteWriter body;
  auto chunk = [&](std::string_view id, const std::vector<std::uint8_t>& data) {
    // The size field excludes the pad byte added after odd bodies, so a 3-byte body takes 4 bytes
    // after its header.
    body.raw(id).u32(static_cast<std::uint32_t>(data.size())).raw(data);
    if (data.size() % 2) body.u8(0);
  };
  ByteWriter fmt;
  // The block align is the bytes per frame and the byte rate is rate times that. Stereo 16-bit
  // gives 4 and 22050 * 4 = 88200.
  const std::uint16_t align = static_cast<std::uint16_t>(spec.channels * spec.bits / 8);
  fmt.u16(spec.format_tag).u16(spec.channels).i32(spec.rate).u32(static_cast<std::uint32_t>(spec.rate) * align);
  fmt.u16(align).u16(spec.bits);
  chunk("fmt ", fmt.bytes());
  for (const auto& [id, data] : spec.extra_chunks) chunk(id, data);
  chunk("data", spec.data);
  ByteWriter w;
  // The RIFF size counts "WAVE" and all chunks, hence body plus 4.
  w.raw("RIFF").u32(static_cast<std::uint32_t>(body.size() + 4)).raw("WAVE").raw(body.bytes());
  return w.bytes();
}

std::vector<std::uint8_t> s16_bytes(const std::vector<std::int16_t>& samples) {
  ByteWriter w;
  // The unsigned cast keeps the two's-complement bits, so -1 is written as FF FF.
  for (auto s : samples) w.u16(static_cast<std::uint16_t>(s));
  return w.bytes();
}

std::vector<std::uint32_t> rgba_words(const std::vector<std::uint8_t>& bytes) {
  // Trailing bytes short of a whole word are dropped.
  std::vector<std::uint32_t> out(bytes.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
             static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  }
  return out;
}

std::vector<std::uint32_t> imagemagick_rgba(const std::string& path) {
  TempDir tmp;
  const std::string out = tmp.sub("out.rgba");
  // ImageMagick writes raw 8-bit RGBA into a temporary file. A non-zero exit status yields an
  // empty vector.
  if (run_shell("convert " + shell_quote(path) + " -auto-orient -depth 8 rgba:" + shell_quote(out)) != 0) return {};
  return rgba_words(read_file(out));
}

}  // namespace torvane::test
