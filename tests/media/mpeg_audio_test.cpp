/*
 * Tests the MPEG-1 Layer II audio decoder. Generated films are decoded three ways in lockstep:
 * with the program's best kernels, with the plain ones, and with a double-precision cosine
 * reference for the matrixing. The best and plain results must match exactly, and the reference
 * and ffmpeg's decoding bound the rounding and the accuracy. Separate tests check that the first
 * header gives the right frame size or is refused, that sync is found after junk bytes, and that
 * headers differing from the first are skipped.
 */
#include "media/mpeg_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>

#include "support/bytes.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// sample_rate, channels, kbps, noise, codec and audio_first are copied into the film spec that
// builds the stream. name becomes the parameterised test's name.
struct AudioCase {
  const char* name;
  int sample_rate;
  int channels;
  int kbps;
  bool noise = false;
  const char* codec = "mp2";
  int mode = -1;  // the mode the stream must have (0 stereo, 1 joint, 2 dual, 3 mono); -1 any
  bool audio_first = false;  // the system stream starts with sound packets
};

class MpegAudioAgainstFfmpeg : public ::testing::TestWithParam<AudioCase> {};

// The matrixing by its cosine sums in double precision, with the plain
// windowing: the reference for the rounding of the fast transform.
void cosine_matrix(const std::int32_t* s, float* v) {
  // The 64x32 table cos((16 + i)(2k + 1)π/64) is built once. Each output is summed in double and
  // rounded to float only at the end.
  static const auto rows = [] {
    std::array<std::array<double, 32>, 64> c{};
    for (std::size_t i = 0; i < 64; ++i) {
      for (std::size_t k = 0; k < 32; ++k) c[i][k] = std::cos(static_cast<double>((16 + i) * (2 * k + 1)) * std::numbers::pi / 64);
    }
    return c;
  }();
  for (std::size_t i = 0; i < 64; ++i) {
    double sum = 0;
    for (std::size_t k = 0; k < 32; ++k) sum += rows[i][k] * s[k];
    v[i] = static_cast<float>(sum);
  }
}

const AudioKernels& cosine_kernels() {
  // Pairing the reference matrixing with the plain windowing means any difference from the other
  // decoders comes from the fast transform alone.
  static const AudioKernels kernels = {cosine_matrix, plain_audio_kernels().window};
  return kernels;
}

TEST_P(MpegAudioAgainstFfmpeg, SamplesMatch) {
  const AudioCase& c = GetParam();
  test::TempDir tmp;
  const std::string path = tmp.sub("film.mpg");
  test::MpegFilmSpec spec;
  spec.sample_rate = c.sample_rate;
  spec.channels = c.channels;
  spec.audio_kbps = c.kbps;
  spec.noise = c.noise;
  spec.audio_codec = c.codec;
  spec.audio_first = c.audio_first;
  test::make_mpeg_film(path, spec);
  const std::vector<float> expected = test::ffmpeg_audio_samples(path);
  const std::size_t expected_pairs = expected.size() / static_cast<std::size_t>(c.channels);
  // At least four frames of 1152 sample pairs must come from ffmpeg, so the comparison covers
  // several frames.
  ASSERT_GE(expected_pairs, 1152u * 4);

  // The decoder as the program runs it, and with the plain and the reference
  // kernels alongside.
  auto open = [&](const AudioKernels& kernels) {
    auto m = MpegDecoder::open(path);
    EXPECT_TRUE(m.has_value() && m->audio);
    if (m && m->audio) {
      m->demux->video_packet_type = 0;
      // The kernels are swapped in right after opening and before any decoding, so all three
      // decoders run the same stream and differ only in kernels.
      m->audio->kernels = &kernels;
    }
    return m;
  };
  auto mpeg = open(best_audio_kernels());
  auto plain = open(plain_audio_kernels());
  auto cosine = open(cosine_kernels());
  ASSERT_TRUE(mpeg && mpeg->audio && plain && plain->audio && cosine && cosine->audio);
  EXPECT_EQ(mpeg_audio_sample_rate(mpeg->audio->samplerate_index), c.sample_rate);

  std::size_t pairs = 0;
  double max_diff = 0;
  double sum_diff = 0;
  double peak = 0;
  int frame = 0;
  int first_bad_frame = -1;
  std::set<int> modes;
  double max_rounding = 0;
  // One frame is taken from each decoder per pass. A missing frame from the plain or reference
  // decoder fails at once, and any difference between best and plain fails at that frame.
  while (const MpegSamples* s = mpeg->decode_audio()) {
    modes.insert(mpeg->audio->mode);
    EXPECT_EQ(s->count, 1152u);
    // Frame n starts at 1152n / rate seconds; for example, frame 10 at 44100 Hz gives 11520 /
    // 44100 ≈ 0.2612.
    EXPECT_DOUBLE_EQ(s->time, 1152.0 * frame / c.sample_rate);
    const MpegSamples* p = plain->decode_audio();
    const MpegSamples* r = cosine->decode_audio();
    ASSERT_TRUE(p != nullptr && r != nullptr);
    ASSERT_EQ(s->interleaved, p->interleaved) << "frame " << frame;
    for (std::size_t i = 0; i < s->interleaved.size(); ++i) {
      max_rounding = std::max(max_rounding, static_cast<double>(std::abs(s->interleaved[i] - r->interleaved[i])));
    }
    // The output is always interleaved pairs, even for mono. The count stops at ffmpeg's total so
    // a longer last frame is not compared past it.
    for (std::size_t i = 0; i < 1152 && pairs < expected_pairs; ++i, ++pairs) {
      const float left = s->interleaved[2 * i];
      const float right = s->interleaved[2 * i + 1];
      if (c.channels == 1) {
        EXPECT_EQ(left, right);
      }
      for (int ch = 0; ch < c.channels; ++ch) {
        const double ours = ch == 0 ? left : right;
        const double theirs = expected[pairs * static_cast<std::size_t>(c.channels) + static_cast<std::size_t>(ch)];
        // The first frame that reaches the 6e-4 tolerance is kept only to label the max_diff
        // failure below.
        if (std::abs(ours - theirs) >= 6e-4 && first_bad_frame < 0) first_bad_frame = frame;
        max_diff = std::max(max_diff, std::abs(ours - theirs));
        sum_diff += std::abs(ours - theirs);
        peak = std::max(peak, std::abs(theirs));
      }
    }
    ++frame;
  }
  // Every ffmpeg sample was matched, and the plain decoder ends at the same frame as the best one.
  EXPECT_EQ(pairs, expected_pairs);
  EXPECT_EQ(plain->decode_audio(), nullptr);
  // Float rounding of the windowing's sums (up to about 2^-22 on samples
  // near 0.5); a wrong coefficient of the transform would show far above it.
  EXPECT_LT(max_rounding, 1e-6);
  if (c.channels == 1) {
    // Mono streams synthesise one channel and copy it.
    EXPECT_TRUE(std::all_of(mpeg->audio->v[1].begin(), mpeg->audio->v[1].end(), [](float x) { return x == 0; }));
  }
  if (c.mode >= 0) {
    EXPECT_TRUE(modes.count(c.mode));
  }
  // A peak above 0.05 keeps the tolerances from passing on near-silent output.
  EXPECT_GT(peak, 0.05);
  // The fixed-point requantisation carries about 16 bits.
  EXPECT_LT(max_diff, 6e-4) << "first differing frame " << first_bad_frame;
  // Besides the worst sample, the mean absolute difference per channel sample must stay below
  // 1e-4.
  EXPECT_LT(sum_diff / static_cast<double>(pairs * static_cast<std::size_t>(c.channels)), 1e-4);
  EXPECT_TRUE(mpeg->has_ended);
}

INSTANTIATE_TEST_SUITE_P(Sounds, MpegAudioAgainstFfmpeg,
                         ::testing::Values(AudioCase{"Stereo44k192", 44100, 2, 192},  // table b
                                           AudioCase{"Stereo48k256", 48000, 2, 256},  // table a
                                           AudioCase{"Stereo48k64", 48000, 2, 64},    // table c
                                           AudioCase{"Mono32k48", 32000, 1, 48},      // table d
                                           AudioCase{"Mono44k64", 44100, 1, 64},      // table a
                                           AudioCase{"NoiseStereo44k128", 44100, 2, 128, true},
                                           AudioCase{"NoiseMono48k96", 48000, 1, 96, true},
                                           AudioCase{"JointStereo44k96", 44100, 2, 96, true,
                                                     "libtwolame -mode joint_stereo", 1},
                                           AudioCase{"DualChannel48k192", 48000, 2, 192, true,
                                                     "libtwolame -mode dual_channel", 2},
                                           AudioCase{"StereoCrc32k128", 32000, 2, 128, true,
                                                     "libtwolame -mode stereo -error_protection 1", 0},
                                           AudioCase{"AudioFirst", 44100, 2, 192, true, "mp2", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

struct HeaderCase {
  const char* name;
  std::uint8_t b1, b2, b3;  // the header bytes after 0xFF
  int expected_size;        // 0: refused
  int rate;
};

class AudioHeaders : public ::testing::TestWithParam<HeaderCase> {};

// The header is padded with 60 zero bytes, and constructing the decoder reads the first header.
// next_frame_size excludes the 4 header bytes. At 48 kHz and 128 kbps a frame is 144 × 128000 /
// 48000 = 384 bytes, giving 380. Padding adds 1 (381), and a CRC takes 2 more (378). At 44.1 kHz,
// 417 bytes gives 413.
TEST_P(AudioHeaders, GiveTheFrameSizeOrAreRefused) {
  const HeaderCase& c = GetParam();
  std::vector<std::uint8_t> bytes = {0xFF, c.b1, c.b2, c.b3};
  bytes.resize(64, 0);
  AudioDecoder a(BitBuffer::for_memory(bytes));
  EXPECT_EQ(a.next_frame_size, c.expected_size);
  EXPECT_EQ(a.has_header, c.expected_size != 0);
  EXPECT_EQ(mpeg_audio_sample_rate(a.samplerate_index), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, AudioHeaders,
    ::testing::Values(HeaderCase{"Rate48k128", 0xFD, 0x84, 0x00, 380, 48000},
                      HeaderCase{"Rate48k128Padded", 0xFD, 0x86, 0x00, 381, 48000},
                      HeaderCase{"Rate48k128Crc", 0xFC, 0x84, 0x00, 378, 48000},
                      HeaderCase{"Rate44k128", 0xFD, 0x80, 0x00, 413, 44100},
                      HeaderCase{"Rate44k128Padded", 0xFD, 0x82, 0x00, 414, 44100},
                      HeaderCase{"Rate32k384Mono", 0xFD, 0xE8, 0xC0, 1724, 32000},
                      HeaderCase{"FreeFormat", 0xFD, 0x04, 0x00, 0, 0},
                      HeaderCase{"BadBitrate", 0xFD, 0xF4, 0x00, 0, 0},
                      HeaderCase{"ReservedRate", 0xFD, 0x8C, 0x00, 0, 0},
                      HeaderCase{"LayerI", 0xFF, 0x84, 0x00, 0, 0},
                      HeaderCase{"LayerIII", 0xFB, 0x84, 0x00, 0, 0},
                      HeaderCase{"Mpeg2HalfRate", 0xF5, 0x84, 0x00, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The lone 0xFF bytes before junk and the first of the two adjacent 0xFF bytes are passed over.
// Sync lands on the 0xFF before 0xFD 0x84 0x00, whose frame size is 380.
TEST(AudioDecoder, FindsTheSyncAfterGarbage) {
  std::vector<std::uint8_t> bytes = {0x12, 0xFF, 0x34, 0xFF, 0xFF, 0xFD, 0x84, 0x00};
  bytes.resize(64, 0);
  AudioDecoder a(BitBuffer::for_memory(bytes));
  EXPECT_EQ(a.next_frame_size, 380);
}

// The first accepted header fixes the bit rate: a stream that changes it
// loses every later frame.
TEST(AudioDecoder, HeadersThatDisagreeWithTheFirstAreFalseSyncs) {
  // Two mp2 streams are joined, 192 kbps then 128 kbps. The first is decoded on its own to count
  // its frames; decoding the joined bytes must give exactly that many.
  test::TempDir tmp;
  std::vector<std::uint8_t> bytes;
  std::size_t first_frames = 0;
  for (int kbps : {192, 128}) {
    test::MpegFilmSpec spec;
    spec.video = false;
    spec.audio_kbps = kbps;
    spec.container = "mp2";
    const std::string path = tmp.sub(std::to_string(kbps) + ".mp2");
    test::make_mpeg_film(path, spec);
    const std::vector<std::uint8_t> part = test::read_file(path);
    bytes.insert(bytes.end(), part.begin(), part.end());
    if (first_frames == 0) {
      AudioDecoder alone(BitBuffer::for_memory(part));
      while (alone.decode() != nullptr) ++first_frames;
    }
  }
  ASSERT_GT(first_frames, 10u);
  AudioDecoder a(BitBuffer::for_memory(bytes));
  std::size_t frames = 0;
  // 200 calls run past the end of the first stream, and failed calls count for nothing.
  for (int i = 0; i < 200; ++i) frames += a.decode() != nullptr;
  EXPECT_EQ(frames, first_frames);
  // The 128 kbps headers are passed over as false syncs until the data run out.
  EXPECT_TRUE(a.buffer.has_ended);
}

}  // namespace
}  // namespace torvane
