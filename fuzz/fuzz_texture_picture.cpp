// The crop and colour key every race texture goes through, on the picture
// the input gives: a TGA or PCX file as the texture cache reads it, else a
// picture of width byte 0 and height byte 1 whose pixels are the following
// 4-byte words (black where the input runs out).
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/texture.h"
#include "res/image.h"

namespace {

constexpr std::uint32_t kKey = 0x7F00FFu;  // red 255, green 0, blue 127

torvane::Image raw_picture(const std::uint8_t* data, std::size_t size) {
  torvane::Image image;
  if (size < 2) return image;
  image.width = data[0];
  image.height = data[1];
  image.pixels.assign(std::size_t{image.width} * image.height, 0xFF000000u);
  for (std::size_t i = 0; i < image.pixels.size() && 2 + 4 * i + 4 <= size; ++i) {
    std::memcpy(&image.pixels[i], data + 2 + 4 * i, 4);
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const torvane::Bytes bytes(data, size);
  std::optional<torvane::Image> image = torvane::decode_tga(bytes);
  if (!image) image = torvane::decode_pcx(bytes);
  if (!image) image = raw_picture(data, size);
  if (image->pixels.size() != std::size_t{image->width} * image->height) __builtin_trap();

  const torvane::TexturePicture out = torvane::prepare_texture_picture(*image);
  // The whole picture, or the left square of a wide one.
  if (out.height != image->height || out.width > image->width) __builtin_trap();
  if (out.width != image->width && out.width != out.height) __builtin_trap();
  if (out.pixels.size() != std::size_t{out.width} * out.height) __builtin_trap();
  // Every pixel as it was, or transparent black where it had the key colour.
  bool keyed = false;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint32_t in = image->pixels[std::size_t{y} * image->width + x];
      const std::uint32_t p = out.pixels[std::size_t{y} * out.width + x];
      const bool key = (in & 0xFFFFFFu) == kKey;
      keyed |= key;
      if (p != (key ? 0u : in)) __builtin_trap();
    }
  }
  if (keyed != out.keyed) __builtin_trap();
  return 0;
}
