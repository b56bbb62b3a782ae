// Decoding one 640x480 picture of each accepted kind.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "res/image.h"

namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;

// Appends integers to b in little-endian order; u32 writes its low 16 bits first, so
// u32(0x12345678) appends 78 56 34 12.
struct Writer {
  std::vector<std::uint8_t> b;
  void u8(std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) {
    u8(v & 0xFF);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
};

// A picture with runs of equal pixels of 1 to 8, as drawn textures have.
std::uint32_t colour_at(std::uint32_t x, std::uint32_t y) { return ((x / (1 + y % 8)) * 37 + y * 11) & 0xFF; }

std::vector<std::uint8_t> make_pcx() {
  Writer w;
  // The bounds after the four leading bytes are inclusive, so a 640-wide picture ends at x = 639.
  w.u8(10), w.u8(5), w.u8(1), w.u8(8), w.u16(0), w.u16(0), w.u16(kWidth - 1), w.u16(kHeight - 1);
  // Zero padding up to offset 65, where the plane count and the bytes per row go; the second
  // resize pads the header to 128 bytes.
  w.b.resize(65, 0);
  w.u8(1), w.u16(kWidth);
  w.b.resize(128, 0);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth;) {
      const std::uint32_t c = colour_at(x, y);
      std::uint32_t n = 1;
      while (x + n < kWidth && n < 63 && colour_at(x + n, y) == c) ++n;
      // A lone pixel is written raw unless its value is 192 or more; such a byte would read as a
      // run marker, so it goes out as a run of one.
      if (n > 1 || c >= 192) w.u8(0xC0 | n);
      w.u8(c);
      x += n;
    }
  }
  // After the rows comes the byte 12, then 768 palette bytes (256 RGB triples); u8 keeps only the
  // low byte of i * 7.
  w.u8(12);
  for (int i = 0; i < 768; ++i) w.u8(i * 7);
  return w.b;
}

std::vector<std::uint8_t> make_tga(bool rle) {
  Writer w;
  // Type 10 is run-length coded and 2 is raw; the header is zero-padded to 12 bytes before the
  // width and height.
  w.u8(0), w.u8(0), w.u8(rle ? 10 : 2), w.b.resize(12, 0);
  w.u16(kWidth), w.u16(kHeight), w.u8(32), w.u8(0x20);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth;) {
      const std::uint32_t c = colour_at(x, y);
      std::uint32_t n = 1;
      if (rle) {
        while (x + n < kWidth && n < 128 && colour_at(x + n, y) == c) ++n;
        w.u8(0x80 | (n - 1));
      }
      w.u8(c), w.u8(c ^ 0x55), w.u8(255 - c), w.u8(255);
      x += n;
    }
  }
  return w.b;
}

std::vector<std::uint8_t> make_bmp(std::uint32_t bits) {
  // Only the 8-bit picture carries a palette: 256 entries of 4 bytes.
  const std::uint32_t palette = bits == 8 ? 1024 : 0;
  // Each row is rounded up to a multiple of 4 bytes; at width 640 both 640 (8 bits) and 1920 (24
  // bits) already are.
  const std::uint32_t stride = (bits * kWidth / 8 + 3) / 4 * 4;
  Writer w;
  // The headers take 54 bytes, so the pixels start right after the palette.
  w.u8('B'), w.u8('M'), w.u32(54 + palette + stride * kHeight), w.u32(0), w.u32(54 + palette);
  w.u32(40), w.u32(kWidth), w.u32(kHeight), w.u16(1), w.u16(bits), w.u32(0), w.u32(stride * kHeight);
  w.u32(0), w.u32(0), w.u32(0), w.u32(0);
  for (std::uint32_t i = 0; i < palette / 4; ++i) w.u32(i * 0x010203);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t c = colour_at(x, y);
      // 24 bits give three bytes per pixel, each 40 above the last; 8 bits give one palette index.
      for (std::uint32_t k = 0; k < bits / 8; ++k) w.u8(c + k * 40);
    }
    w.b.resize(w.b.size() + stride - bits * kWidth / 8, 0);
  }
  return w.b;
}

void decode(benchmark::State& state, const char* name, const std::vector<std::uint8_t>& file) {
  for (auto _ : state) {
    auto img = torvane::decode_image(name, file);
    if (!img) state.SkipWithError("does not decode");
    benchmark::DoNotOptimize(img);
  }
  // Counts the 640 * 480 * 4 bytes of RGBA output per iteration, not the size of the file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

// Each file is built once, before the timed loop starts.
void BM_DecodePcxRle(benchmark::State& state) { decode(state, "a.pcx", make_pcx()); }
void BM_DecodeTga32(benchmark::State& state) { decode(state, "a.tga", make_tga(false)); }
void BM_DecodeTga32Rle(benchmark::State& state) { decode(state, "a.tga", make_tga(true)); }
void BM_DecodeBmp8(benchmark::State& state) { decode(state, "a.bmp", make_bmp(8)); }
void BM_DecodeBmp24(benchmark::State& state) { decode(state, "a.bmp", make_bmp(24)); }

BENCHMARK(BM_DecodePcxRle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTga32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTga32Rle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBmp8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMicrosecond);

}  // namespace
