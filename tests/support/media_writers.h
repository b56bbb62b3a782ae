#pragma once
// Writers for the media files of the synthetic game folder: TGA pictures,
// binary meshes and WAV sounds, returned as bytes for GameFolder::add_file,
// add_rcs_entry or add_menu_entry. Also the glue for running the Debian tools
// (ImageMagick, netpbm, sox) that make fixtures and decode them again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/shell.h"

namespace torvane::test {

// A true-colour TGA of 24 or 32 bits, uncompressed (type 2) or with
// run-length packets within each row (type 10). `pixels` are RGBA words (red
// lowest), rows from the top; top_down picks the row order the file stores.
std::vector<std::uint8_t> tga_bytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& pixels,
                                    std::uint32_t bits = 32, bool top_down = true, bool rle = false);

struct MeshVertexSpec {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 1, nz = 0;
  float u = 0, v = 0;
  float r = 1, g = 1, b = 1, a = 1;  // written only in the coloured form
};

enum class MeshForm {
  kPlain,     // 8-byte header: vertex count, face count; 33-byte vertices
  kColoured,  // 12-byte header, marker -1; 49-byte vertices with colours
  kMarked,    // 12-byte header, marker -2; 33-byte vertices without colours
};

// A binary mesh: the header of the given form, the vertex records and one
// 9-byte record per triangle.
std::vector<std::uint8_t> mesh_bytes(const std::vector<MeshVertexSpec>& vertices,
                                     const std::vector<std::uint16_t>& indices, MeshForm form = MeshForm::kPlain);

struct WavSpec {
  std::uint16_t format_tag = 1;
  std::uint16_t channels = 1;
  std::int32_t rate = 22050;
  std::uint16_t bits = 16;
  std::vector<std::uint8_t> data;  // the "data" chunk's body
  // Chunks written between "fmt " and "data", each id followed by its body
  // (odd bodies get their pad byte).
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> extra_chunks;
};

std::vector<std::uint8_t> wav_bytes(const WavSpec& spec);
// 16-bit little-endian sample bytes.
std::vector<std::uint8_t> s16_bytes(const std::vector<std::int16_t>& samples);

// The picture at `path` as 8-bit RGBA words (red lowest), as ImageMagick
// decodes it: `convert path -auto-orient -depth 8 rgba:-` (ImageMagick keeps
// a TGA's bottom-left origin as metadata unless asked to apply it). Empty on
// failure.
std::vector<std::uint32_t> imagemagick_rgba(const std::string& path);
// Little-endian RGBA words from bytes r, g, b, a.
std::vector<std::uint32_t> rgba_words(const std::vector<std::uint8_t>& bytes);

}  // namespace torvane::test
