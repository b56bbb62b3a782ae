#pragma once
// The race's OpenGL textures by name, loaded once from the race archive.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "res/archive.h"
#include "res/image.h"

namespace torvane {

// A picture made ready for upload: only the left square of a 3:2 picture
// remains, and key-coloured pixels (RGB 255, 0, 127, any alpha) become fully
// transparent black.
struct TexturePicture {
  std::vector<std::uint32_t> pixels;  // rows from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool keyed = false;  // at least one pixel was key-coloured
};

TexturePicture prepare_texture_picture(const Image& image);

// The cache key of a texture name: lower-cased, cut before its last ".".
std::string texture_key(std::string_view name);

struct TextureCache {
  SharedArchive archive;
  // Key to OpenGL texture id; 0 records a texture that could not be had.
  std::map<std::string, std::uint32_t> names;
  // Texture id to whether loading made key-coloured pixels transparent.
  std::map<std::uint32_t, bool> keyed;

  explicit TextureCache(SharedArchive archive) : archive(std::move(archive)) {}
  ~TextureCache() { delete_all(); }
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture of a picture name ("{key}.tga", else "{key}.pcx" in the
  // archive); 0 when it cannot be had, also when no OpenGL is loaded.
  std::uint32_t get(std::string_view name);
  // Makes a texture current for drawing, with the alpha test for keyed
  // textures; id 0 draws untextured.
  void bind(std::uint32_t id) const;
  // Deletes every texture made so far and forgets them.
  void delete_all();
};

}  // namespace torvane
