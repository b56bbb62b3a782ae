/*
 * Checks the MPEG-1 decoding path against ffmpeg and against hand-built inputs. Fixture films are
 * decoded picture by picture through MpegDecoder, and each Y, Cb and Cr plane is compared with
 * ffmpeg's packed YUV frames within a small tolerance. frame_to_rgba is checked on flat colours
 * and on every Cb, Cr pair against its fixed-point formulas. VideoDecoder is driven directly over
 * elementary streams in memory for end-of-data behaviour, picture times, unusable sequence sizes
 * and a last picture with no sequence end code. The decoder's planes can be wider than the
 * picture, so every comparison reads only the visible area.
 */
#include "media/mpeg_video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/bytes.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Largest absolute per-sample difference and mean absolute difference over the visible area of one
// plane.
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
      // Each side uses its own row stride: with a plane 112 wide for a 104-wide picture, row 1
      // starts at byte 112 in ours but at byte 104 in theirs.
      const int diff = std::abs(ours.bytes[static_cast<std::size_t>(y) * ours.width + x] - theirs[y * width + x]);
      d.max = std::max(d.max, diff);
      sum += diff;
    }
  }
  // Every caller passes a positive width and height, so the division never sees zero.
  d.mean = sum / (width * height);
  return d;
}

// One film to generate; each field is copied into the fixture's MpegFilmSpec, and the name becomes
// the test's suffix.
struct VideoCase {
  const char* name;
  int width;
  int height;
  int b_frames;
  // At the asserted 25 pictures per second, the default 0.4 s gives ten pictures, enough for the
  // eight the test requires.
  double seconds = 0.4;
  int split_scroll = 0;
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
  spec.seconds = c.seconds;
  spec.split_scroll = c.split_scroll;
  test::make_mpeg_film(path, spec);
  // Each entry is one picture laid out as a full Y plane, then Cb, then Cr, all tightly packed.
  const auto expected = test::ffmpeg_yuv_frames(path, c.width, c.height);
  ASSERT_GE(expected.size(), 8u);

  auto mpeg = MpegDecoder::open(path);
  ASSERT_TRUE(mpeg.has_value());
  ASSERT_TRUE(mpeg->video);
  EXPECT_EQ(mpeg->video->width, c.width);
  EXPECT_EQ(mpeg->video->height, c.height);
  EXPECT_DOUBLE_EQ(mpeg->video->frame_rate, 25.0);

  // Chroma is half size, rounded up for odd sizes: a width of 104 gives 52, and a width of 105
  // would give 53.
  const int cw = (c.width + 1) / 2;
  const int ch = (c.height + 1) / 2;
  std::size_t n = 0;
  // decode_video returns an empty optional once the film is exhausted, which ends the loop.
  while (auto frame = mpeg->decode_video()) {
    // Stops the test before expected[n] could be read past its end if we decode more pictures than
    // ffmpeg.
    ASSERT_LT(n, expected.size());
    // Times come from the picture index alone, so picture 3 must be at exactly 3 / 25 = 0.12 s.
    EXPECT_DOUBLE_EQ(frame->time, static_cast<double>(n) / 25.0);
    // The decoder's own clock follows the picture it last returned.
    EXPECT_DOUBLE_EQ(mpeg->time, frame->time);
    const std::uint8_t* y = expected[n].data();
    const std::uint8_t* cb = y + c.width * c.height;
    // For 104x72, Cb starts at 104 * 72 = 7488 and Cr at 7488 + 52 * 36 = 9360.
    const std::uint8_t* cr = cb + cw * ch;
    // Walks the three planes, pairing each of our planes with ffmpeg's start pointer and that
    // plane's visible size.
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
  // We must return exactly as many pictures as ffmpeg, not fewer.
  EXPECT_EQ(n, expected.size());
  // The end is sticky: has_ended is set, and a further call still yields nothing.
  EXPECT_TRUE(mpeg->has_ended);
  EXPECT_FALSE(mpeg->decode_video().has_value());
}

// LongerThanTheBuffer runs 8 s, which is 200 pictures at 25 fps.
INSTANTIATE_TEST_SUITE_P(Films, MpegVideoAgainstFfmpeg,
                         ::testing::Values(VideoCase{"IPB", 160, 120, 2}, VideoCase{"IP", 160, 120, 0},
                                           VideoCase{"NotMacroblockSized", 104, 72, 2},
                                           // A file several times the 128 KiB stream buffer.
                                           VideoCase{"LongerThanTheBuffer", 160, 120, 2, 8.0},
                                           // Motion vectors at both ends of their range, -16 and
                                           // -32 half pixels, some reached by wrapping from +16 x f.
                                           VideoCase{"OppositeScrollsIP", 160, 120, 0, 0.4, 8},
                                           VideoCase{"OppositeScrollsIPB", 160, 120, 2, 0.4, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// One flat colour given in Y, Cb and Cr, the RGB it must convert to, and the allowed error per
// channel.
struct RgbaCase {
  const char* name;
  std::uint8_t y, cb, cr;
  std::uint8_t r, g, b;
  int tolerance;  // BT.601 in fixed point is exact only at black and white
};

class FrameToRgba : public ::testing::TestWithParam<RgbaCase> {};

TEST_P(FrameToRgba, ConvertsEveryPixelOfThePicture) {
  const RgbaCase& c = GetParam();
  // Width 101: the last column is not written (4:2:0 pairs only).
  const int width = 101, height = 6, yw = 112, cw = 56, ch = 8;
  // The planes are larger than the 101x6 picture (Y 112x16, chroma 56x8), so only their top-left
  // part is read, with the plane widths as strides.
  std::vector<std::uint8_t> y(static_cast<std::size_t>(yw) * 16, c.y), cb(static_cast<std::size_t>(cw) * ch, c.cb),
      cr(static_cast<std::size_t>(cw) * ch, c.cr);
  MpegFrame f;
  f.width = width;
  f.height = height;
  f.y = {y, yw, 16};
  f.cb = {cb, cw, ch};
  f.cr = {cr, cw, ch};
  // Rows are packed tightly at four bytes a pixel: 404 bytes for width 101.
  const std::size_t stride = 4 * width;
  // The 0x77 fill shows every byte the converter leaves untouched.
  std::vector<std::uint8_t> dest(stride * height, 0x77);
  ASSERT_TRUE(frame_to_rgba(f, dest, stride));
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const std::uint8_t* p = dest.data() + row * stride + col * 4;
      if (col == 100) {
        EXPECT_EQ(p[0], 0x77);
        continue;
      }
      // ASSERT stops at the first bad pixel, so one wrong colour does not flood the output with
      // failures.
      ASSERT_NEAR(p[0], c.r, c.tolerance) << row << "," << col;
      ASSERT_NEAR(p[1], c.g, c.tolerance);
      ASSERT_NEAR(p[2], c.b, c.tolerance);
      ASSERT_EQ(p[3], 0x77);  // the fourth byte is the caller's
    }
  }
  // A destination too small for the picture is refused.
  std::vector<std::uint8_t> small(stride * height - 1);
  EXPECT_FALSE(frame_to_rgba(f, small, stride));
  // A stride one pixel short of a row, 400 bytes against 404, is refused even though the buffer is
  // large enough.
  EXPECT_FALSE(frame_to_rgba(f, dest, stride - 4));
}

INSTANTIATE_TEST_SUITE_P(Colours, FrameToRgba,
                         ::testing::Values(RgbaCase{"Black", 16, 128, 128, 0, 0, 0, 0},
                                           RgbaCase{"White", 235, 128, 128, 255, 255, 255, 0},
                                           RgbaCase{"Red", 81, 90, 240, 255, 0, 0, 2},
                                           RgbaCase{"Blue", 41, 240, 110, 0, 0, 255, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every Cb, Cr pair with a quarter of the Y values each, against the
// conversion's fixed-point formulas written out plainly: the converter works
// them out in other terms.
TEST(FrameToRgbaFormula, HoldsForEveryColour) {
  // Chroma is 256x256 under a 512x512 picture, so pixel (col, row) takes Cb = col / 2 and Cr = row
  // / 2.
  const int width = 512, height = 512, cw = 256;  // every Cb across, every Cr down
  std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), cb(cw * 256), cr(cw * 256);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < cw; ++c) {
      cb[static_cast<std::size_t>(r * cw + c)] = static_cast<std::uint8_t>(c);
      cr[static_cast<std::size_t>(r * cw + c)] = static_cast<std::uint8_t>(r);
    }
  }
  MpegFrame f;
  f.width = width;
  f.height = height;
  f.cb = {cb, cw, 256};
  f.cr = {cr, cw, 256};
  std::vector<std::uint8_t> dest(4 * y.size());
  // The written-out formulas clamp their results to 0..255 just as the converter's results must
  // be.
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  // Counts mismatches; once ten are reached no further rows are checked, which keeps a broken
  // converter from printing thousands of failures.
  int wrong = 0;
  // Each pass gives the four pixels of a chroma sample four more Y values,
  // from an offset of its own: every chroma pair meets 64 Y values, and
  // every Y value meets every clamp.
  for (int pass = 0; pass < 16; ++pass) {
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        // Worked value: pass 5, row 3, col 6 gives 20 + 2 + 0 + 64 * ((3 + 1) & 3) = 22. The
        // largest value is 60 + 3 + 192 = 255, so the cast never wraps.
        y[static_cast<std::size_t>(row * width + col)] =
            static_cast<std::uint8_t>(4 * pass + 2 * (row & 1) + (col & 1) + 64 * ((col / 2 + row / 2) & 3));
      }
    }
    f.y = {y, width, height};
    ASSERT_TRUE(frame_to_rgba(f, dest, 4 * static_cast<std::size_t>(width)));
    for (int row = 0; row < height && wrong < 10; ++row) {
      for (int col = 0; col < width; ++col) {
        const int cbv = col / 2 - 128, crv = row / 2 - 128;
        // Luma is scaled by 76309 / 65536 ≈ 1.164, with rounding: Y 16 gives 0, and Y 235 gives
        // (219 * 76309 + 32768) >> 16 = 255.
        const int l = ((y[static_cast<std::size_t>(row * width + col)] - 16) * 76309 + 32768) >> 16;
        // The chroma terms are BT.601's 1.596, 0.392 + 0.813 and 2.017 in 16.16 fixed point, each
        // truncated by the shift before it is added to the luma.
        const int expected[3] = {clamp(l + ((crv * 104597) >> 16)), clamp(l - ((cbv * 25674 + crv * 53278) >> 16)),
                                 clamp(l + ((cbv * 132201) >> 16))};
        const std::uint8_t* p = dest.data() + 4 * static_cast<std::size_t>(row * width + col);
        // Only the three colour bytes are compared; the fourth belongs to the caller.
        if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2]) {
          ADD_FAILURE() << "Y " << int{y[static_cast<std::size_t>(row * width + col)]} << " Cb " << cbv + 128 << " Cr "
                        << crv + 128;
          ++wrong;
        }
      }
    }
  }
}

// Writes the fixture film to a temporary file and returns its bytes, so decoders can read it from
// memory.
std::vector<std::uint8_t> make_stream(const test::MpegFilmSpec& spec) {
  test::TempDir tmp;
  const std::string path = tmp.sub("stream");
  test::make_mpeg_film(path, spec);
  return test::read_file(path);
}

TEST(VideoDecoder, OneIntraPictureIsReturnedAtTheEndOfTheData) {
  test::MpegFilmSpec spec;
  spec.audio = false;
  spec.seconds = 0.04;
  spec.container = "mpeg1video";
  VideoDecoder v(BitBuffer::for_memory(make_stream(spec)));
  auto first = v.decode();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->time, 0.0);
  EXPECT_EQ(first->width, 160);
  EXPECT_EQ(first->y.width, 160);
  // A single intra picture is returned once; the next call finds the data ended, and no reference
  // frame is left behind.
  EXPECT_FALSE(v.decode().has_value());
  EXPECT_TRUE(v.buffer.has_ended);
  EXPECT_FALSE(v.has_reference_frame);
}

TEST(VideoDecoder, PictureTimesCountFromTheExactFrameRate) {
  test::MpegFilmSpec spec;
  spec.audio = false;
  spec.width = 64;
  spec.height = 48;
  spec.frame_rate = "24000/1001";
  spec.seconds = 1.05;
  spec.container = "mpeg1video";
  VideoDecoder v(BitBuffer::for_memory(make_stream(spec)));
  int n = 0;
  while (auto f = v.decode()) {
    // EXPECT_EQ on doubles requires every time to equal n / 23.976 bit for bit.
    EXPECT_EQ(f->time, n / 23.976);
    ++n;
  }
  // The stored rate is 23.976 itself, not 24000 / 1001.
  EXPECT_EQ(v.frame_rate, 23.976);
  EXPECT_GE(n, 24);
}

TEST(VideoDecoder, RefusesSequenceHeadersWithoutAUsableSize) {
  struct Case {
    const char* name;
    // With the width in the first 12 bits, the bytes 0x0A 0x00 0x00 give a width of 0x0A0 = 160
    // and a height of 0.
    std::uint8_t size[3];  // 12-bit width, 12-bit height
  };
  const Case cases[] = {{"zero width", {0x00, 0x00, 0x78}},
                        {"zero height", {0x0A, 0x00, 0x00}},
                        {"4095x4095", {0xFF, 0xFF, 0xFF}}};
  for (const Case& c : cases) {
    test::ByteWriter w;
    // 0x000001B3 is the MPEG-1 sequence header start code, followed by the case's size bytes.
    w.u32be(0x000001B3).u8(c.size[0]).u8(c.size[1]).u8(c.size[2]).u32be(0x13FFFFE0).u8(0x18);
    // Two picture start codes (0x00000100) follow the header, so a decoder that accepted the size
    // would have pictures to try.
    for (int i = 0; i < 2; ++i) w.u32be(0x00000100).u32be(0x000FFFF8);
    // Zero padding brings the stream to 400 bytes.
    std::vector<std::uint8_t> bytes = w.zeros(400 - w.size()).bytes();
    VideoDecoder v(BitBuffer::for_memory(bytes));
    // A refused header leaves nothing decoded, the header not recorded and no frames queued.
    EXPECT_FALSE(v.decode().has_value()) << c.name;
    EXPECT_FALSE(v.has_sequence_header) << c.name;
    EXPECT_TRUE(v.frames.empty()) << c.name;
  }
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// ffmpeg ends its video streams without a sequence end code; the last
// picture must be decoded to its last macroblock all the same. In a still
// picture the last macroblocks of a P-picture take only a few bits.
TEST(VideoDecoder, LastPictureIsWholeWithoutASequenceEndCode) {
  // A short film and a longer one, each checked the same way.
  for (const double seconds : {0.08, 0.4}) {
    test::TempDir tmp;
    test::MpegFilmSpec spec;
    spec.source = "smptebars";
    spec.seconds = seconds;
    spec.audio = false;
    spec.b_frames = 0;
    spec.container = "mpeg1video";
    test::make_mpeg_film(tmp.sub("film.m1v"), spec);
    spec.container = "mpeg";
    // The same film is also written as a system stream, for MpegDecoder.
    test::make_mpeg_film(tmp.sub("film.mpg"), spec);
    const std::vector<std::uint8_t> elementary = test::read_file(tmp.sub("film.m1v"));
    ASSERT_GT(elementary.size(), 4u);
    // Checks that the fixture output really lacks the 00 00 01 B7 sequence end code, so the test
    // covers what it claims.
    ASSERT_NE(std::vector<std::uint8_t>(elementary.end() - 4, elementary.end()),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0xB7}));
    std::vector<std::uint8_t> ended = elementary;
    // A copy with the end code appended, whose decoding must come out identical.
    ended.insert(ended.end(), {0x00, 0x00, 0x01, 0xB7});
    const auto expected = test::ffmpeg_yuv_frames(tmp.sub("film.m1v"), spec.width, spec.height);
    ASSERT_FALSE(expected.empty());

    // The last picture's Y plane and the number of pictures.
    auto last_of = [](auto&& decode) {
      // Holds the Y bytes of the last picture decoded and the number of pictures returned.
      std::pair<std::vector<std::uint8_t>, std::size_t> last;
      while (auto f = decode()) {
        last.first.assign(f->y.bytes.begin(), f->y.bytes.end());
        ++last.second;
      }
      return last;
    };
    VideoDecoder without_end(BitBuffer::for_memory(elementary));
    VideoDecoder with_end(BitBuffer::for_memory(ended));
    MpegDecoder system = MpegDecoder::open_memory(test::read_file(tmp.sub("film.mpg")));
    const auto last = last_of([&] { return without_end.decode(); });
    EXPECT_EQ(last.second, expected.size());
    // Comparing the pairs checks both the last picture's bytes and the picture count.
    EXPECT_TRUE(last == last_of([&] { return with_end.decode(); })) << seconds << " s";
    EXPECT_TRUE(last == last_of([&] { return system.decode_video(); })) << seconds << " s";

    // Our plane is 160x128, the 120 rows padded to whole macroblocks; only the visible 160x120 is
    // compared with ffmpeg's last frame.
    const PlaneDifference d = compare_plane(MpegPlane{last.first, 160, 128}, expected.back().data(), 160, 120);
    EXPECT_LE(d.max, 6) << seconds << " s";
    EXPECT_LT(d.mean, 0.5) << seconds << " s";
  }
}

}  // namespace
}  // namespace torvane
