// The decoder's exact output on streams where most blocks carry many
// coefficients, and on 800x600 streams with B-pictures: every plane byte and every RGBA byte is held to checksums
// recorded from the decoder, so that work on its speed cannot change a
// single pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "media/mpeg_video.h"
#include "support/bytes.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// FNV-1a, 64 bits.
struct Checksum {
  std::uint64_t value = 0xCBF29CE484222325ull;
  void add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) value = (value ^ b) * 0x100000001B3ull;
  }
};

struct OutputCase {
  const char* name;
  const char* source;  // lavfi source
  int frames;
  const char* options;  // mpeg1video encoder options
  std::uint64_t stream;  // checksum of the stream ffmpeg makes
  std::uint64_t output;  // checksum of the decoder's planes and RGBA pictures
};

// Coloured life and a scrolling cellular automaton: hard edges everywhere.
constexpr const char* kLife768 =
    "life=size=768x576:rate=25:mold=10:ratio=0.3:seed=7:life_color=#00ff00:death_color=#c83232";
constexpr const char* kLife640 =
    "life=size=640x480:rate=25:mold=10:ratio=0.3:seed=7:life_color=#00ff00:death_color=#c83232";
constexpr const char* kCells768 = "cellauto=size=768x576:rate=25:rule=110:seed=7:scroll=1";
constexpr const char* kCells640 = "cellauto=size=640x480:rate=25:rule=110:seed=7:scroll=1";

const OutputCase kOutputCases[] = {
    // All intra at fine quantiser scales: coefficient decoding, inverse DCT
    // and colour conversion.
    {"IntraQ2", "mandelbrot=size=768x576:rate=25", 2, "-g 1 -q:v 2", 0x67C0894DCB1C196EULL, 0x84911847F0DB5864ULL},
    {"IntraQ3", kLife768, 2, "-g 1 -q:v 3", 0x60B8FF1329D9F099ULL, 0x3D82C254351AE9ABULL},
    {"IntraQ4", kCells768, 2, "-g 1 -q:v 4", 0x91A00ECF08C459EFULL, 0xD3A754A532D6B9E5ULL},
    // B-pictures at high rates: predictions averaged from two pictures under
    // many coefficients.
    {"BFrames8M", kLife640, 8, "-bf 3 -b:v 8M", 0xE7E3B72CD30AC1A5ULL, 0xFF184DF8A0AA530FULL},
    {"BFrames6M", "mandelbrot=size=640x480:rate=25", 8, "-bf 2 -b:v 6M", 0x3F03B4EC264ECB7EULL, 0x78DAC2F215C52827ULL},
    {"BFrames7M", kCells640, 8, "-bf 3 -b:v 7M", 0x9B162F0DAC7F10E9ULL, 0xF1FFDA75C103FC2DULL},
    // A long group of P-pictures at the finest scale: large levels, escapes.
    {"Gop100Q1", "mandelbrot=size=352x288:rate=25", 10, "-g 100 -q:v 1", 0x1EAC7BE1BDBE6E83ULL, 0x224EBF24BAF1AFF5ULL},
    // 800x600 with two B-pictures between references: noise under every
    // block, and a still picture whose B-pictures are mostly skipped
    // macroblocks.
    {"B800x600Noise", "testsrc2=size=800x600:rate=25,noise=alls=20:allf=t+u:all_seed=7", 9, "-bf 2 -b:v 6M", 0x54BF83191D387FA2ULL, 0x7AA4F783894F12E0ULL},
    {"B800x600Skipped", "testsrc=size=800x600:rate=25", 12, "-bf 2 -b:v 1M", 0xF7071B6831D0A426ULL, 0xB7BE1F13F23DB3B3ULL},
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// The plain C++ pixel kernels and, where the target has them, the SSE2 ones.
enum class Kernels { kPlain, kSse2 };
void PrintTo(Kernels k, std::ostream* os) { *os << (k == Kernels::kPlain ? "plain" : "SSE2"); }

class MpegVideoOutput : public ::testing::TestWithParam<std::tuple<OutputCase, Kernels>> {};

TEST_P(MpegVideoOutput, StaysByteForByteTheSame) {
  const OutputCase& c = std::get<0>(GetParam());
  const VideoKernels* kernels =
      std::get<1>(GetParam()) == Kernels::kPlain ? &plain_video_kernels() : sse2_video_kernels();
  if (kernels == nullptr) GTEST_SKIP() << "no SSE2 on this target";
  test::TempDir tmp;
  const std::string path = tmp.sub("film.mpg");
  test::make_mpeg_video(path, c.source, c.frames, c.options);
  const std::vector<std::uint8_t> stream = test::read_file(path);
  Checksum made;
  made.add(stream);
  // A new ffmpeg may code the pictures differently; the checksums below then
  // have to be recorded again, with the decoder as it was before any change.
  ASSERT_EQ(made.value, c.stream) << "ffmpeg made another stream than the checksums were recorded from";

  MpegDecoder mpeg = MpegDecoder::open_memory(stream);
  ASSERT_TRUE(mpeg.video);
  mpeg.video->kernels = kernels;
  Checksum out;
  int pictures = 0;
  std::vector<std::uint8_t> rgba;
  while (auto f = mpeg.decode_video()) {
    out.add(f->y.bytes);
    out.add(f->cb.bytes);
    out.add(f->cr.bytes);
    const std::size_t stride = 4 * static_cast<std::size_t>(f->width);
    rgba.assign(stride * static_cast<std::size_t>(f->height), 0x5A);
    ASSERT_TRUE(frame_to_rgba(*f, rgba, stride, *kernels));
    out.add(rgba);
    ++pictures;
  }
  EXPECT_EQ(pictures, c.frames);
  EXPECT_EQ(out.value, c.output) << std::hex << "0x" << out.value;
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegVideoOutput,
                         ::testing::Combine(::testing::ValuesIn(kOutputCases),
                                            ::testing::Values(Kernels::kPlain, Kernels::kSse2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Kernels::kPlain ? "Plain" : "Sse2");
                         });

}  // namespace
}  // namespace torvane
