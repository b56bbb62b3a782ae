/*
 * Turns picture names into lower-cased keys and loads each key once from the archive as a TGA,
 * else a PCX. The picture is cropped and key-coloured pixels are cleared before it is uploaded as
 * a repeating, linearly filtered RGBA texture. The cache records the id for each key, with 0 for a
 * failure, and records whether each uploaded texture had key-coloured pixels. bind reads that flag
 * to switch the alpha test, and delete_all frees every id.
 */
#include "engine/texture.h"

#include "platform/gl.h"
#include "res/text.h"

namespace torvane {

namespace {
constexpr std::uint32_t kKeyColour = 0x7F00FFu;  // red 255, green 0, blue 127
}

TexturePicture prepare_texture_picture(const Image& image) {
  TexturePicture out;
  out.height = image.height;
  // A 96×64 picture becomes 64×64, but rows are still read at the source stride of 96.
  out.width = image.width == image.height * 3 / 2 ? image.height : image.width;
  out.pixels.reserve(std::size_t{out.width} * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t* row = image.pixels.data() + std::size_t{y} * image.width;
    out.pixels.insert(out.pixels.end(), row, row + out.width);
  }
  for (auto& p : out.pixels) {
    // Only the low 24 bits are compared, so the key matches whatever the alpha is.
    if ((p & 0xFFFFFFu) == kKeyColour) {
      p = 0;
      out.keyed = true;
    }
  }
  return out;
}

std::string texture_key(std::string_view name) {
  std::string key = to_ascii_lower(name);
  // Cutting at the last dot turns "Road.Map.TGA" into "road.map", and a name with no dot stays
  // whole.
  if (auto dot = key.rfind('.'); dot != std::string::npos) key.resize(dot);
  return key;
}

namespace {

std::optional<Image> load_picture(const Archive& archive, const std::string& key) {
  if (auto bytes = archive.read(key + ".tga")) {
    // A TGA that fails to decode falls through to the PCX.
    if (auto img = decode_tga(*bytes)) return img;
  }
  if (auto bytes = archive.read(key + ".pcx")) return decode_pcx(*bytes);
  return std::nullopt;
}

std::uint32_t upload(const TexturePicture& picture) {
  GLuint id = 0;
  gl.glGenTextures(1, &id);
  gl.glBindTexture(GL_TEXTURE_2D, id);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Each RGBA pixel takes four bytes, so every row already meets this alignment.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(picture.width), static_cast<GLsizei>(picture.height),
                  0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
  return id;
}

}  // namespace

std::uint32_t TextureCache::get(std::string_view name) {
  std::string key = texture_key(name);
  // A cached 0 also returns here, so a picture that failed is never looked for again.
  if (auto it = names.find(key); it != names.end()) return it->second;
  std::uint32_t id = 0;
  // Without OpenGL no texture is made; the race never draws then.
  if (gl.glGenTextures && archive) {
    auto img = load_picture(*archive, key);
    if (img && img->width >= 1 && img->height >= 1) {
      const TexturePicture picture = prepare_texture_picture(*img);
      id = upload(picture);
      // Only nonzero ids get a flag, and bind treats a missing flag as not keyed.
      if (id != 0) keyed[id] = picture.keyed;
    }
  }
  names.emplace(std::move(key), id);
  return id;
}

void TextureCache::bind(std::uint32_t id) const {
  if (id == 0) {
    gl.glDisable(GL_TEXTURE_2D);
    // Turning the alpha test off as well stops a keyed texture's test from carrying over to
    // untextured drawing.
    gl.glDisable(GL_ALPHA_TEST);
    return;
  }
  gl.glEnable(GL_TEXTURE_2D);
  gl.glBindTexture(GL_TEXTURE_2D, id);
  auto it = keyed.find(id);
  if (it != keyed.end() && it->second) {
    gl.glEnable(GL_ALPHA_TEST);
    // Cleared key pixels have alpha 0, so they fail this test and are not drawn.
    gl.glAlphaFunc(GL_GREATER, 0.5f);
  } else {
    gl.glDisable(GL_ALPHA_TEST);
  }
}

void TextureCache::delete_all() {
  if (gl.glDeleteTextures) {
    for (const auto& [key, id] : names) {
      if (id != 0) {
        const GLuint one = id;
        gl.glDeleteTextures(1, &one);
      }
    }
  }
  // Both maps are emptied even when no delete function is loaded.
  names.clear();
  keyed.clear();
}

}  // namespace torvane
