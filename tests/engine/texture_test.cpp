/*
 * Tests texture preparation and the texture cache. prepare_texture_picture crops some pictures and
 * clears colour-keyed pixels, and texture_key turns a file name into the cache key. TextureCache
 * looks names up in the archive, decodes a TGA or else a PCX, and uploads through the GL function
 * table. It binds keyed textures with an alpha test. The fixture writes a small archive and keeps
 * a GlRecorder alive for each test, so every GL call the cache makes is logged.
 */
#include "engine/texture.h"

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/gl_recorder.h"
#include "support/media_writers.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// The colour key; the tests show only its low 24 bits are compared.
constexpr std::uint32_t kKey = 0xFF7F00FFu;

// A width x height picture of distinct opaque pixels; pixels where
// (x + y) % 7 == 0 carry the key colour (with the given alpha).
Image pattern(std::uint32_t width, std::uint32_t height, bool with_key, std::uint32_t key_alpha = 0xFF) {
  Image img;
  img.width = width;
  img.height = height;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool keyed = with_key && (x + y) % 7 == 0;
      // Keyed pixels keep the key's low 24 bits with the chosen alpha on top; all other pixels are
      // opaque.
      img.pixels.push_back(keyed ? (kKey & 0xFFFFFF) | key_alpha << 24 : 0xFF000000u | (x * 2) | (y * 3) << 8 | 0x40 << 16);
    }
  }
  return img;
}

TEST(PrepareTexturePicture, CropAndColourKey) {
  struct Case {
    std::uint32_t width, height;
    bool with_key;
    std::uint32_t key_alpha;
    std::uint32_t out_width;
  };
  // By these cases 96 by 64, 384 by 256 and 3 by 2 are cut to a square of their height, while 100
  // by 64 and 301 by 200 keep their width. The crop keeps the leftmost columns.
  const Case cases[] = {
      {96, 64, true, 0xFF, 64}, {384, 256, false, 0xFF, 256}, {64, 64, true, 0x00, 64},
      {100, 64, false, 0xFF, 100}, {301, 200, true, 0x80, 301}, {3, 2, false, 0xFF, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const Image img = pattern(c.width, c.height, c.with_key, c.key_alpha);
    const TexturePicture p = prepare_texture_picture(img);
    ASSERT_EQ(p.width, c.out_width);
    ASSERT_EQ(p.height, c.height);
    ASSERT_EQ(p.pixels.size(), std::size_t{p.width} * p.height);
    EXPECT_EQ(p.keyed, c.with_key);
    for (std::uint32_t y = 0; y < p.height; ++y) {
      for (std::uint32_t x = 0; x < p.width; ++x) {
        const std::uint32_t source = img.pixels[y * img.width + x];
        const bool keyed = c.with_key && (x + y) % 7 == 0;
        // Keyed pixels become 0 whatever their alpha, and keyed reports whether any pixel matched
        // the key.
        ASSERT_EQ(p.pixels[y * p.width + x], keyed ? 0u : source) << x << "," << y;
      }
    }
  }
}

TEST(PrepareTexturePicture, OnlyTheExactKeyColourIsKeyed) {
  Image img;
  img.width = 3;
  img.height = 1;
  // One bit off in either colour byte is not the key; alpha 0 with the key's colour still is.
  img.pixels = {0xFF7F01FF, 0xFF7E00FF, 0x007F00FF};
  const TexturePicture p = prepare_texture_picture(img);
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{0xFF7F01FF, 0xFF7E00FF, 0}));
}

TEST(TextureKey, LowerCaseWithoutExtension) {
  EXPECT_EQ(texture_key("Road.TGA"), "road");
  EXPECT_EQ(texture_key("road.pcx"), "road");
  // Only the last extension is removed.
  EXPECT_EQ(texture_key("a.b.c"), "a.b");
  EXPECT_EQ(texture_key("TREE"), "tree");
}

// A minimal 8-bit PCX whose pixels all have palette index 1 = (10, 20, 30).
std::vector<std::uint8_t> pcx_bytes(std::uint16_t width, std::uint16_t height) {
  test::ByteWriter b;
  // A 128-byte PCX header: manufacturer 10, version 0, no run-length encoding, 8 bits per pixel, a
  // window from 0,0 to width-1,height-1, one plane and width bytes per line.
  b.u8(10).u8(0).u8(0).u8(8).zeros(4).u16(static_cast<std::uint16_t>(width - 1));
  b.u16(static_cast<std::uint16_t>(height - 1)).zeros(53).u8(1).u16(width).zeros(60);
  b.raw(std::vector<std::uint8_t>(std::size_t{width} * height, 1)).u8(12);
  // Byte 12 marks the 768-byte palette; entry 0 is black and entry 1 is (10, 20, 30).
  b.zeros(3).u8(10).u8(20).u8(30).zeros(762);
  return b.bytes();
}

std::vector<std::uint8_t> pixel_bytes(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> out;
  for (auto w : words) {
    // Each word is written in little-endian byte order, the order the recorded upload data holds.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  }
  return out;
}

class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Image keyed = pattern(96, 64, true);
    // 96 by 64, so the upload is cropped to 64 by 64 and keyed.
    folder.add_rcs_entry("tree.tga", test::tga_bytes(96, 64, keyed.pixels, 32, false));
    folder.add_rcs_entry("plain.tga", test::tga_bytes(4, 4, pattern(4, 4, false).pixels, 24));
    // A TGA that does not decode, next to a PCX with the same key.
    folder.add_rcs_entry("road.tga", {1, 2, 3});
    folder.add_rcs_entry("road.pcx", pcx_bytes(2, 2));
    folder.write();
    auto a = std::make_shared<Archive>();
    ASSERT_TRUE(a->open(folder.game_dir(), "rcs"));
    // A failed open is a fatal failure in SetUp, so the test body does not run.
    archive = a;
  }

  test::TempDir tmp;
  test::GameFolder folder{tmp.path()};
  std::shared_ptr<Archive> archive;
  test::GlRecorder recorder;
};

TEST_F(TextureCacheTest, UploadsTheCroppedKeyedPicture) {
  TextureCache cache(archive);
  const std::uint32_t id = cache.get("Tree.tga");
  // The first texture this cache makes gets id 1 here.
  ASSERT_EQ(id, 1u);
  // Linear filtering both ways, repeat wrapping on both axes and 4-byte row alignment.
  // glGenTextures comes before these calls and glTexImage2D after them.
  const std::vector<std::string> expected = {
      "glBindTexture(3553, 1)",
      "glTexParameteri(3553, 10241, 9729)",
      "glTexParameteri(3553, 10240, 9729)",
      "glTexParameteri(3553, 10242, 10497)",
      "glTexParameteri(3553, 10243, 10497)",
      "glPixelStorei(3317, 4)",
  };
  const auto texts = recorder.texts();
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(recorder.calls()[0].name, "glGenTextures");
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end() - 1), expected);

  const auto uploads = recorder.named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u);
  const auto& args = uploads[0].args;
  EXPECT_EQ(std::vector<double>(args.begin(), args.end() - 1),
            (std::vector<double>{GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
  // The uploaded bytes are the prepared picture's words in little-endian order.
  EXPECT_EQ(uploads[0].data, pixel_bytes(prepare_texture_picture(pattern(96, 64, true)).pixels));
  EXPECT_EQ(uploads[0].data.size(), 64u * 64u * 4u);
  EXPECT_EQ(uploads[0].data[3], 0);  // pixel (0, 0) is keyed: all four bytes 0
}

TEST_F(TextureCacheTest, OneTexturePerKey) {
  TextureCache cache(archive);
  const std::uint32_t id = cache.get("Tree.tga");
  // Case and extension do not matter: all three names share the key "tree" and one texture.
  EXPECT_EQ(cache.get("TREE.PCX"), id);
  EXPECT_EQ(cache.get("tree"), id);
  EXPECT_EQ(recorder.named("glGenTextures").size(), 1u);
}

TEST_F(TextureCacheTest, PcxWhenTheTgaDoesNotDecode) {
  TextureCache cache(archive);
  ASSERT_NE(cache.get("ROAD"), 0u);
  const auto uploads = recorder.named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u);
  // Every pixel is palette entry 1 made opaque, red in the low byte: 0xFF1E140A.
  EXPECT_EQ(uploads[0].data_u32(), std::vector<std::uint32_t>(4, 0xFF1E140Au));
}

TEST_F(TextureCacheTest, AMissingNameIsLookedUpOncePerCache) {
  TextureCache cache(archive);
  EXPECT_EQ(cache.get("late.tga"), 0u);
  // The entry appears in the archive afterwards: this cache does not look again.
  ArchiveEntry late = *archive->find("plain.tga");
  late.name = "late.tga";
  archive->entries.push_back(late);
  // The failed lookup is remembered under the key "late", so "LATE" does not search again. A new
  // cache does search again.
  EXPECT_EQ(cache.get("LATE"), 0u);
  EXPECT_TRUE(recorder.named("glGenTextures").empty());
  TextureCache fresh(archive);
  EXPECT_NE(fresh.get("late"), 0u);
}

TEST_F(TextureCacheTest, BindSetsTheAlphaTestForKeyedTextures) {
  TextureCache cache(archive);
  const std::uint32_t keyed = cache.get("tree");
  const std::uint32_t plain = cache.get("plain");
  struct Case {
    std::uint32_t id;
    std::vector<std::string> calls;
  };
  // 516 is GL_GREATER, so only texels with alpha above 0.5 are drawn, and keyed pixels have alpha
  // 0. An unknown id such as 77 is bound as it is, without the alpha test.
  const Case cases[] = {
      {0, {"glDisable(3553)", "glDisable(3008)"}},
      {keyed, {"glEnable(3553)", "glBindTexture(3553, 1)", "glEnable(3008)", "glAlphaFunc(516, 0.5)"}},
      {plain, {"glEnable(3553)", "glBindTexture(3553, 2)", "glDisable(3008)"}},
      {77, {"glEnable(3553)", "glBindTexture(3553, 77)", "glDisable(3008)"}},
  };
  for (const auto& c : cases) {
    recorder.clear();
    cache.bind(c.id);
    EXPECT_EQ(recorder.texts(), c.calls) << c.id;
  }
}

TEST_F(TextureCacheTest, DroppingTheCacheDeletesItsTextures) {
  {
    TextureCache cache(archive);
    cache.get("tree");
    cache.get("missing");
    cache.get("plain");
    recorder.clear();
  }
  // The missing name made no texture, so only two deletes follow.
  const auto deletes = recorder.named("glDeleteTextures");
  ASSERT_EQ(deletes.size(), 2u);  // "plain" (2) before "tree" (1): key order
  EXPECT_EQ(deletes[0].data_u32(), std::vector<std::uint32_t>{2});
  EXPECT_EQ(deletes[1].data_u32(), std::vector<std::uint32_t>{1});
}

TEST_F(TextureCacheTest, WithoutOpenGlNoTextureIsMade) {
  const GlFunctions saved = gl;
  // With an empty function table, get makes no texture and returns 0. The saved table is put back
  // afterwards for the tests that follow.
  gl = GlFunctions{};
  {
    TextureCache cache(archive);
    EXPECT_EQ(cache.get("tree"), 0u);
  }
  gl = saved;
}

}  // namespace
}  // namespace torvane
