/*
 * Decodes generated MPEG films with MpegDecoder and compares every picture with the YUV frames
 * ffmpeg decodes from the same file. Each parameter case builds a film of a given size and B-frame
 * count in a temporary folder and reads ffmpeg's frames first. It then pulls frames from
 * decode_video until it returns none, checking each timestamp against a 25 frames per second clock
 * and each of the Y, Cb and Cr planes through compare_plane. The decoder's rows are longer than
 * ffmpeg's packed ones, so compare_plane steps each side by its own row length.
 */
#include "mpeg/mpeg_video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "res/files.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

struct PlaneDifference {
  int max = 0;
  double mean = 0;
};

// Compares our plane (padded to macroblocks) with ffmpeg's tightly packed one.
PlaneDifference compare_plane(const MpegPlane& ours, const std::uint8_t* theirs, int width, int height) {
  PlaneDifference d;
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // ours.width is the row length of our padded plane, so rows are stepped by it, while only
      // the first width pixels of each row are compared.
      const int diff = std::abs(ours.bytes[static_cast<std::size_t>(y) * ours.width + x] - theirs[y * width + x]);
      d.max = std::max(d.max, diff);
      sum += diff;
    }
  }
  d.mean = sum / (width * height);
  return d;
}

struct VideoCase {
  const char* name;
  int width;
  int height;
  int b_frames;
};

class MpegVideoAgainstFfmpeg : public ::testing::TestWithParam<VideoCase> {};

TEST_P(MpegVideoAgainstFfmpeg, PicturesMatchFrameByFrame) {
  const VideoCase& c = GetParam();
  test::TempDir tmp;
  const std::string path = tmp.sub("film.mpg");
  test::MpegFilmSpec spec;
  spec.width = c.width;
  spec.height = c.height;
  spec.b_frames = c.b_frames;
  test::make_mpeg_film(path, spec);
  const auto expected = test::ffmpeg_yuv_frames(path, c.width, c.height);
  // Needs at least eight reference frames before decoding starts, so a film that ffmpeg read short
  // stops the test here.
  ASSERT_GE(expected.size(), 8u);

  auto mpeg = MpegDecoder::open(path);
  ASSERT_TRUE(mpeg.has_value());
  ASSERT_TRUE(mpeg->video);
  EXPECT_EQ(mpeg->video->width, c.width);
  EXPECT_EQ(mpeg->video->height, c.height);
  EXPECT_DOUBLE_EQ(mpeg->video->frame_rate, 25.0);

  // Chroma planes are half size, rounded up: 160x120 gives 80x60, and an odd width such as 105
  // would give 53.
  const int cw = (c.width + 1) / 2;
  const int ch = (c.height + 1) / 2;
  std::size_t n = 0;
  while (auto frame = mpeg->decode_video()) {
    ASSERT_LT(n, expected.size());
    // Frame n is stamped n/25 seconds, so frame 3 is at 0.12, and the decoder's own time follows
    // the last frame returned.
    EXPECT_DOUBLE_EQ(frame->time, static_cast<double>(n) / 25.0);
    EXPECT_DOUBLE_EQ(mpeg->time, frame->time);
    const std::uint8_t* y = expected[n].data();
    // Each expected frame packs Y, then Cb, then Cr: for 160x120, Cb starts at 19200 and Cr at
    // 19200 + 4800 = 24000.
    const std::uint8_t* cb = y + c.width * c.height;
    const std::uint8_t* cr = cb + cw * ch;
    for (auto [plane, theirs, w, h] : {std::tuple{&frame->y, y, c.width, c.height},
                                       std::tuple{&frame->cb, cb, cw, ch}, std::tuple{&frame->cr, cr, cw, ch}}) {
      const PlaneDifference d = compare_plane(*plane, theirs, w, h);
      // Inverse DCTs differ by one level, and the difference carries over
      // through the predicted pictures of a group.
      EXPECT_LE(d.max, 6) << "frame " << n;
      EXPECT_LT(d.mean, 0.5) << "frame " << n;
    }
    ++n;
  }
  // Every ffmpeg frame was matched, the decoder reports its end, and a further call still returns
  // nothing.
  EXPECT_EQ(n, expected.size());
  EXPECT_TRUE(mpeg->has_ended);
  EXPECT_FALSE(mpeg->decode_video().has_value());
}

// The first two films differ only in B-frames; the third is 104x72, neither side a multiple of 16,
// so the padded planes are compared past their packed width.
INSTANTIATE_TEST_SUITE_P(Films, MpegVideoAgainstFfmpeg,
                         ::testing::Values(VideoCase{"IPB", 160, 120, 2}, VideoCase{"IP", 160, 120, 0},
                                           VideoCase{"NotMacroblockSized", 104, 72, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvane
