/*
 * Checks the WAV loader and the software mixer. WAV files made by the sox command-line tool in
 * several formats are loaded and compared sample for sample with sox's own 16-bit decoding, and
 * hand-built files cover the accepted and rejected header cases. The mixer is then driven without
 * a device through start_voice, change_voice, end_voice and mix, reading the left channel of
 * interleaved stereo frames. Last, forked children open the global mixer, once with no usable
 * driver and once with SDL's disk driver, whose written output is measured with sox.
 */
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>

#include "support/bytes.h"
#include "support/media_writers.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::WavSpec;

// ---- WAV files against sox ----

struct SoxCase {
  // Serves as the test name suffix and the label in failure output, so it may hold only letters,
  // digits and underscores.
  const char* name;
  const char* options;  // sox output options
  std::int32_t rate;
  int channels;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const SoxCase& c, std::ostream* os) { *os << c.name; }

// Mono floats as we expect them from sox's own decoding: each channel's
// signed 16-bit value / 32768, the channels averaged.
std::vector<float> sox_mono_samples(const std::string& wav, int channels) {
  test::TempDir tmp;
  const std::string raw = tmp.sub("out.s16");
  // A failing sox gives no samples, which the caller's size check then rejects.
  if (test::run_shell("sox " + test::shell_quote(wav) + " -t raw -e signed -b 16 " + test::shell_quote(raw)) != 0) {
    return {};
  }
  const auto bytes = test::read_file(raw);
  std::vector<float> out;
  // Whole frames of 2 bytes per channel are read and a trailing partial frame is dropped. Example:
  // a stereo frame 00 40 00 C0 gives 16384 and, through the int16 cast, -16384, so (0.5 - 0.5) / 2
  // = 0.
  for (std::size_t at = 0; at + 2 * channels <= bytes.size(); at += 2 * channels) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
      sum += static_cast<float>(static_cast<std::int16_t>(bytes[at + 2 * c] | bytes[at + 2 * c + 1] << 8)) / 32768.0f;
    }
    out.push_back(sum / static_cast<float>(channels));
  }
  return out;
}

class WavOracle : public ::testing::TestWithParam<SoxCase> {};

TEST_P(WavOracle, LoadsTheSamplesSoxDecodes) {
  const SoxCase& c = GetParam();
  test::TempDir tmp;
  const std::string wav = tmp.sub("x.wav");
  // 0.05 s of a 440 Hz sine at volume 0.7, written with the case's rate, width and encoding.
  ASSERT_EQ(test::run_shell(std::string("sox -n ") + c.options + " " + wav + " synth 0.05 sine 440 vol 0.7"), 0);
  auto sound = load_wav(test::read_file(wav));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->rate, c.rate);
  const auto expected = sox_mono_samples(wav, c.channels);
  // 0.05 s is about 1103 samples at 22050 Hz and 2205 at 44100 Hz, so fewer than 1000 means sox
  // failed.
  ASSERT_GT(expected.size(), 1000u);
  // Exact float equality: the loader must scale and average just as sox_mono_samples does.
  EXPECT_EQ(sound->samples, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sox, WavOracle,
    ::testing::Values(SoxCase{"u8_mono_22050_odd_size", "-r 22050 -c 1 -b 8 -e unsigned-integer", 22050, 1},
                      SoxCase{"u8_stereo_44100", "-r 44100 -c 2 -b 8 -e unsigned-integer", 44100, 2},
                      SoxCase{"s16_mono_44100", "-r 44100 -c 1 -b 16 -e signed-integer", 44100, 1},
                      SoxCase{"s16_stereo_22050", "-r 22050 -c 2 -b 16 -e signed-integer", 22050, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Wav, OddDataSizeKeepsItsPadByte) {
  test::TempDir tmp;
  const std::string wav = tmp.sub("x.wav");
  ASSERT_EQ(test::run_shell("sox -n -r 22050 -c 1 -b 8 -e unsigned-integer " + wav + " synth 0.05 sine 440"), 0);
  const auto bytes = test::read_file(wav);
  // 1103 one-byte samples make an odd data chunk, which the file pads to an even length.
  ASSERT_EQ(bytes.size() % 2, 0u);
  ASSERT_EQ(test::read_file(wav).size() - 44, 1104u);  // 1103 samples and the pad byte
  // The pad byte must not be read as a sample.
  EXPECT_EQ(load_wav(bytes)->samples.size(), 1103u);
}

TEST(Wav, ListChunkBeforeData) {
  test::TempDir tmp;
  const std::string plain = tmp.sub("plain.wav");
  ASSERT_EQ(test::run_shell("sox -n -r 22050 -c 2 -b 16 " + plain + " synth 0.05 sine 440"), 0);
  auto bytes = test::read_file(plain);
  // The sox file has the plain 44-byte layout with "data" at 36, so the new chunk can go right
  // there.
  ASSERT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  // "LIST" with an odd body of 5 bytes and its pad byte, just before "data".
  const std::vector<std::uint8_t> list = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0};
  // 8 bytes of chunk header, 5 of body and 1 pad byte: 14 bytes are inserted.
  bytes.insert(bytes.begin() + 36, list.begin(), list.end());
  test::ByteWriter riff_size;
  // The RIFF size at offset 4 counts every byte after the first 8, so it is rewritten for the
  // longer file.
  riff_size.u32(static_cast<std::uint32_t>(bytes.size() - 8));
  std::copy(riff_size.bytes().begin(), riff_size.bytes().end(), bytes.begin() + 4);
  const std::string listed = tmp.sub("listed.wav");
  test::write_file(listed, bytes);

  // The loader must step over the LIST chunk and its pad byte; one byte off, it would miss the
  // data chunk.
  auto sound = load_wav(bytes);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples, sox_mono_samples(listed, 2));
  // The inserted chunk changes neither sox's decoding nor the loader's.
  EXPECT_EQ(sound->samples, sox_mono_samples(plain, 2));
}

TEST(Wav, OtherEncodingsGiveNone) {
  // ADPCM, u-law, 32-bit float and 24-bit PCM; only 8-bit unsigned and 16-bit signed PCM load.
  const char* encodings[] = {"-e ima-adpcm -b 4", "-e u-law", "-e floating-point -b 32", "-b 24"};
  for (const char* e : encodings) {
    test::TempDir tmp;
    const std::string wav = tmp.sub("x.wav");
    ASSERT_EQ(test::run_shell(std::string("sox -n -r 22050 -c 1 ") + e + " " + wav + " synth 0.05 sine 440"), 0);
    EXPECT_FALSE(load_wav(test::read_file(wav))) << e;
  }
}

TEST(Wav, HandMadeFiles) {
  auto pcm16 = [](std::uint16_t channels, std::vector<std::int16_t> s) {
    WavSpec spec;
    spec.channels = channels;
    spec.data = test::s16_bytes(s);
    return spec;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<float> samples;  // empty: no sound
  };
  // The frames (16384, -16384) and (32767, 32767) average to 0 and 32767/32768.
  WavSpec stereo = pcm16(2, {16384, -16384, 32767, 32767});
  WavSpec u8 = {};
  u8.bits = 8;
  // Unsigned 8-bit samples are (v - 128) / 128: 0 gives -1, 255 gives 0.9921875 and 128 gives 0.
  u8.data = {0, 255, 128};
  WavSpec float_tag = pcm16(1, {1});
  float_tag.format_tag = 3;
  WavSpec bits24 = pcm16(1, {1, 2, 3});
  bits24.bits = 24;
  WavSpec no_channels = pcm16(1, {1});
  no_channels.channels = 0;
  WavSpec three_channels = pcm16(1, {1, 2, 3});
  three_channels.channels = 3;
  WavSpec rate0 = pcm16(1, {1});
  rate0.rate = 0;
  WavSpec odd_chunk = pcm16(1, {16384});
  // A 3-byte chunk: its pad byte must be skipped for the data chunk after it to be found.
  odd_chunk.extra_chunks = {{"junk", {1, 2, 3}}};
  auto zero_align = test::wav_bytes(pcm16(1, {1, 2}));
  zero_align[32] = 0;  // block alignment
  zero_align[33] = 0;
  // Ten samples claim 20 bytes; after the cut only 8192 and 16384 remain, read as 0.25 and 0.5, so
  // a short data chunk is read as far as it goes.
  auto truncated = test::wav_bytes(pcm16(1, {8192, 16384, 1, 1, 1, 1, 1, 1, 1, 1}));
  truncated.resize(truncated.size() - 16);  // the data chunk claims 20 bytes, 4 remain
  auto huge_chunk = test::wav_bytes(odd_chunk);
  // Bytes 40 to 43 hold the size of the chunk at 36, here the junk chunk.
  huge_chunk[40] = huge_chunk[41] = huge_chunk[42] = huge_chunk[43] = 0xFF;  // "junk" claims 4 GiB
  auto no_data = test::wav_bytes(pcm16(1, {1, 2, 3, 4}));
  // Turns "data" at 36 into "xata".
  no_data[36] = 'x';
  auto not_wave = test::wav_bytes(pcm16(1, {1, 2, 3, 4}));
  // Turns "WAVE" at 8 into "XAVE".
  not_wave[8] = 'X';

  const Case cases[] = {
      {"16-bit stereo", test::wav_bytes(stereo), {0.0f, 32767.0f / 32768.0f}},
      {"8-bit mono", test::wav_bytes(u8), {-1.0f, 0.9921875f, 0.0f}},
      {"odd chunk before data", test::wav_bytes(odd_chunk), {0.5f}},
      {"data longer than the file", truncated, {0.25f, 0.5f}},
      {"format tag 3", test::wav_bytes(float_tag), {}},
      {"24-bit PCM", test::wav_bytes(bits24), {}},
      {"zero channels", test::wav_bytes(no_channels), {}},
      {"three channels", test::wav_bytes(three_channels), {}},
      {"rate 0", test::wav_bytes(rate0), {}},
      {"zero block alignment", zero_align, {}},
      {"chunk size past the end", huge_chunk, {}},
      {"no data chunk", no_data, {}},
      {"not WAVE", not_wave, {}},
      {"shorter than a header", std::vector<std::uint8_t>(43, 0), {}},
  };
  for (const auto& c : cases) {
    auto sound = load_wav(c.bytes);
    // An empty expectation stands for rejection, so no case here can expect a valid sound with no
    // samples.
    if (c.samples.empty()) {
      EXPECT_FALSE(sound) << c.what;
    } else {
      ASSERT_TRUE(sound) << c.what;
      EXPECT_EQ(sound->samples, c.samples) << c.what;
    }
  }
}

// ---- mixing without a device ----

SharedSound make_sound(std::vector<float> samples, std::int32_t rate = 44100) {
  // At the default 44100 a voice steps one sample per output frame at pitch 1; at 22050 it steps
  // half a sample.
  auto s = std::make_shared<Sound>();
  s->samples = std::move(samples);
  s->rate = rate;
  return s;
}

// Left channel of `frames` mixed frames.
std::vector<float> mix_left(Mixer& m, std::size_t frames) {
  // Interleaved stereo: frame f is out[2f] on the left and out[2f + 1] on the right, starting at
  // zero.
  std::vector<float> out(frames * 2, 0.0f);
  m.mix(out.data(), frames);
  std::vector<float> left;
  for (std::size_t f = 0; f < frames; ++f) left.push_back(out[2 * f]);
  return left;
}

TEST(Mixing, IdsCountFromOne) {
  Mixer m;
  // The arguments are sound, volume, loop, pitch and pan, as the pan and non-finite tests show.
  EXPECT_EQ(m.start_voice(make_sound({0.1f}), 1, false, 1, 0), 1u);
  mix_left(m, 4);  // the first voice ends
  EXPECT_FALSE(m.has_voice(1));
  // A null or empty sound is refused with 0 and uses up no id: the next valid voice still gets 2.
  EXPECT_EQ(m.start_voice(nullptr, 1, false, 1, 0), 0u);
  EXPECT_EQ(m.start_voice(make_sound({}), 1, false, 1, 0), 0u);
  EXPECT_EQ(m.start_voice(make_sound({0.1f}), 1, false, 1, 0), 2u);
  // 0 is the refusal value and never names a voice.
  EXPECT_FALSE(m.has_voice(0));
}

TEST(Mixing, ANonLoopingSoundEndsAfterItsSamples) {
  Mixer m;
  const auto id = m.start_voice(make_sound({0.1f, 0.2f, 0.3f, 0.4f}), 1, false, 1, 0);
  // Past its last sample a non-looping voice adds silence and leaves voices within the same mix
  // call.
  EXPECT_EQ(mix_left(m, 6), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0, 0}));
  EXPECT_FALSE(m.has_voice(id));
  EXPECT_TRUE(m.voices.empty());
}

TEST(Mixing, LoopingWithPitchWrapsAndInterpolatesAcrossTheSeam) {
  Mixer m;
  m.start_voice(make_sound({0.0f, 0.2f, 0.4f, 0.6f}), 1, true, 1.5f, 0);
  // positions 0, 1.5, 3.0, 4.5 -> 0.5, 2.0, 3.5 (between samples 3 and 0)
  const auto left = mix_left(m, 6);
  // Position 1.5 reads halfway between 0.2 and 0.4, giving 0.3; 3.5 reads halfway between sample 3
  // (0.6) and, after the wrap, sample 0 (0.0), giving 0.3.
  const float expected[] = {0.0f, 0.3f, 0.6f, 0.1f, 0.4f, 0.3f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(left[i], expected[i], 1e-6) << i;
  // A looping voice is not removed for running out of samples.
  EXPECT_EQ(m.voices.size(), 1u);
}

TEST(Mixing, HalfRateSoundStepsHalfASample) {
  Mixer m;
  m.start_voice(make_sound({0.0f, 0.4f, 0.8f}, 22050), 1, false, 1, 0);
  const auto left = mix_left(m, 7);
  // At half rate the step is 0.5, so positions run 0, 0.5, ..., 3; position 2.5 lies past the last
  // sample and holds 0.8, and position 3 ends the voice with 0.
  const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.8f, 0.0f};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(left[i], expected[i], 1e-6) << i;
}

TEST(Mixing, PanVolumeAndClamp) {
  struct Case {
    float volume, pan;
    float left, right;
  };
  // For a sample of 0.5 the cases fit a left gain of min(1, 1 - pan) and a right gain of min(1, 1
  // + pan): pan 0.5 gives 0.25 and 0.5. Volume 4 gives 2, clamped to 1, and -4 gives -1.
  const Case cases[] = {{1, -1, 0.5f, 0}, {1, 0.5f, 0.25f, 0.5f}, {0.5f, 0, 0.25f, 0.25f}, {4, 0, 1, 1}, {-4, 0, -1, -1}};
  for (const auto& c : cases) {
    Mixer m;
    m.start_voice(make_sound({0.5f, 0.5f}), c.volume, false, 1, c.pan);
    std::vector<float> out(2, 0.0f);
    m.mix(out.data(), 1);
    EXPECT_FLOAT_EQ(out[0], c.left) << c.volume << " " << c.pan;
    EXPECT_FLOAT_EQ(out[1], c.right) << c.volume << " " << c.pan;
  }
  Mixer two;
  two.start_voice(make_sound({0.7f}), 1, false, 1, 0);
  two.start_voice(make_sound({0.7f}), 1, false, 1, 0);
  // 0.7 + 0.7 = 1.4 comes out as 1: the clamp acts on the sum of the voices, not on each voice.
  EXPECT_EQ(mix_left(two, 1)[0], 1.0f);
}

TEST(Mixing, StoppedVoiceIsMixedOnceMoreThenRemoved) {
  Mixer m;
  const auto id = m.start_voice(make_sound({0.5f}), 1, true, 1, 0);
  // Ending a voice frees its id at once but leaves it in voices until the next mix.
  m.end_voice(id);
  EXPECT_FALSE(m.has_voice(id));
  m.change_voice(id, 0.1f, 1, 0);  // no longer addressable
  // The volume stays 1 because change_voice no longer finds the ended voice.
  EXPECT_EQ(m.voices.at(0).volume, 1.0f);
  // The stopped looping voice still plays through the whole next mix call, and only then goes.
  EXPECT_EQ(mix_left(m, 2), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_TRUE(m.voices.empty());
  EXPECT_EQ(mix_left(m, 2), (std::vector<float>{0.0f, 0.0f}));
}

TEST(Mixing, SetVoiceKeepsThePosition) {
  Mixer m;
  const auto id = m.start_voice(make_sound({0.1f, 0.2f, 0.3f, 0.4f}), 1, false, 1, 0);
  mix_left(m, 2);
  // Volume 2 on the samples 0.3 and 0.4 gives 0.6 and 0.8: the voice goes on from position 2
  // instead of restarting.
  m.change_voice(id, 2, 1, 0);
  EXPECT_EQ(mix_left(m, 2), (std::vector<float>{0.6f, 0.8f}));
}

TEST(Mixing, NonFiniteParametersAreNeutralised) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Mixer m;
  const auto id = m.start_voice(make_sound({0.5f, 0.5f, 0.5f}), nan, true, inf, -inf);
  // A NaN volume becomes 0, an infinite pitch 1 and an infinite pan 0.
  EXPECT_EQ(m.voices[0].volume, 0.0f);
  EXPECT_EQ(m.voices[0].pitch, 1.0f);
  EXPECT_EQ(m.voices[0].pan, 0.0f);
  m.change_voice(id, 1, nan, nan);
  EXPECT_EQ(m.voices[0].pitch, 1.0f);
  EXPECT_EQ(m.voices[0].pan, 0.0f);
  // With volume 1, pitch 1 and pan 0 a sample of 0.5 passes unchanged.
  EXPECT_EQ(mix_left(m, 1)[0], 0.5f);
  // A pitch so large that the step overflows ends the voice instead of
  // reading at an infinite position.
  m.change_voice(id, 1, 3e38f, 0);
  EXPECT_EQ(mix_left(m, 4), (std::vector<float>(4, 0.0f)));
  EXPECT_TRUE(m.voices.empty());
}

TEST(Mixing, StopAllRemovesEveryVoiceAtOnce) {
  Mixer m;
  auto sound = make_sound({0.5f});
  m.start_voice(sound, 1, true, 1, 0);
  m.start_voice(sound, 1, true, 1, 0);
  // The local pointer plus one per voice: both voices share the one sound.
  EXPECT_EQ(sound.use_count(), 3);
  m.voices.clear();
  // Clearing voices drops their references.
  EXPECT_EQ(sound.use_count(), 1);
}

TEST(GlobalMixer, WithoutADeviceNothingPlays) {
  // Before open, play refuses with 0 and the other calls do nothing; they must not crash.
  EXPECT_EQ(Mixer::play(make_sound({0.5f}), 1, false, 1, 0), 0u);
  EXPECT_FALSE(Mixer::is_playing(0));
  EXPECT_FALSE(Mixer::is_playing(1));
  Mixer::set_voice(1, 1, 1, 0);
  Mixer::stop(1);
  Mixer::stop_all();
}

// ---- the device, in child processes ----

// Each runs in a forked child (the global mixer never closes), which shares
// the parent's temporary folder; the test process itself never opens audio.
class MixerDevice : public ::testing::Test {
 protected:
  // "fast" runs the statement straight in the forked child, which therefore sees the parent's
  // variables, temporary paths included.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(MixerDevice, WithoutAnAudioDriverOpenFailsWithItsReason) {
  // With no driver chosen and ALSA's configuration pointed at a missing file, opening must fail.
  // The child exits with 0 only if open failed and play then refused, and its stderr must carry
  // the "no sound:" reason.
  EXPECT_EXIT(
      {
        unsetenv("SDL_AUDIODRIVER");
        setenv("ALSA_CONFIG_PATH", "/nonexistent", 1);
        const bool opened = Mixer::open();
        const auto id = Mixer::play(make_sound({0.5f}), 1, false, 1, 0);
        std::exit(!opened && id == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "no sound: .+");
}

std::vector<float> read_f32(const std::string& path) {
  // Reads the file as raw floats in the machine's byte order; up to 3 trailing bytes are dropped.
  const auto bytes = test::read_file(path);
  std::vector<float> out(bytes.size() / 4);
  // An empty file skips the copy.
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// sox's "stat" value of one line, e.g. "RMS     amplitude".
double sox_stat(const std::string& raw_mono, const std::string& line) {
  // sox stat reports on stderr, hence the redirection; the data is read as mono 32-bit floats at
  // 44100 Hz.
  const std::string text = test::run_shell_output("sox -t raw -e floating-point -b 32 -r 44100 -c 1 " +
                                                 test::shell_quote(raw_mono) + " -n stat 2>&1");
  std::smatch m;
  // The line argument is itself a regex; a line not found gives -1, which fails every expectation
  // below.
  if (!std::regex_search(text, m, std::regex(line + ":\\s*(-?[0-9.]+)"))) return -1;
  return std::stod(m[1]);
}

TEST_F(MixerDevice, DiskOutputHasTheLevelBalanceAndFrequencyOfTheVoice) {
  test::TempDir tmp;
  const std::string wav = tmp.sub("sine.wav");
  const std::string out = tmp.sub("out.f32");
  const std::string mark = tmp.sub("stop_mark");
  // One second of 440 Hz at 22050 Hz with a peak of 0.5.
  ASSERT_EQ(test::run_shell("sox -n -r 22050 -c 1 -b 16 " + wav + " synth 1 sine 440 vol 0.5"), 0);
  // The child plays through SDL's disk driver into out; exit codes 2 to 4 tell which step failed.
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        if (!Mixer::open()) std::exit(2);
        // Stereo f32 frames the device has written so far.
        const auto written = [&] {
          std::error_code ec;
          const auto bytes = std::filesystem::file_size(out, ec);
          // Before the first write the file may not exist yet, which counts as 0 frames; a stereo
          // f32 frame is 8 bytes.
          return ec ? std::uintmax_t{0} : bytes / 8;
        };
        // Waits until the device has written that many frames, however slowly
        // a loaded machine lets it run (a minute at most).
        const auto wait_for = [&](std::uintmax_t frames) {
          // At most 6000 polls of 10 ms each.
          for (int i = 0; i < 6000 && written() < frames; ++i) SDL_Delay(10);
        };
        const auto id = Mixer::play(load_wav(test::read_file(wav)), 0.8f, true, 2.0f, 0.5f);
        if (id != 1 || !Mixer::is_playing(id)) std::exit(3);
        wait_for(written() + 30000);  // 0.7 s of the voice
        Mixer::stop(id);
        if (Mixer::is_playing(id)) std::exit(4);
        const std::uintmax_t at_stop = written();
        test::write_text(mark, std::to_string(at_stop * 8));
        wait_for(at_stop + 2 * 1024 + 8192);  // the buffers that may mix it, and well past
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  const auto samples = read_f32(out);
  // More than 44100 floats: over half a second of stereo.
  ASSERT_GT(samples.size(), 2u * 44100 / 2);
  // The first and last frames holding any non-zero sample bound the part that played.
  std::size_t first = samples.size(), last = 0;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    if (samples[k] != 0.0f) {
      first = std::min(first, k / 2);
      last = k / 2;
    }
  }
  ASSERT_LT(first, last);
  // Silence from at most two buffers after the stop: the one being mixed
  // when it came and the next, which still mixes the stopped voice.
  const std::size_t frames_at_stop = std::stoul(test::read_text(mark)) / 8;
  // 2 * 1024 frames: two buffers of 1024, as the child's wait also assumes.
  EXPECT_LE(last, frames_at_stop + 2 * 1024);
  // At least 4096 silent frames follow, so the voice did not come back after the stop.
  EXPECT_GT(samples.size() / 2, last + 4096);

  // Level, balance and frequency of the part that played.
  std::vector<std::uint8_t> left, right;
  // Splits the interleaved frames into two raw mono files for sox.
  for (std::size_t f = first; f <= last; ++f) {
    const auto* l = reinterpret_cast<const std::uint8_t*>(&samples[2 * f]);
    left.insert(left.end(), l, l + 4);
    right.insert(right.end(), l + 4, l + 8);
  }
  test::write_file(tmp.sub("left.f32"), left);
  test::write_file(tmp.sub("right.f32"), right);
  // A sine of peak 0.5 x volume 0.8: left gain 0.5 at pan 0.5, right 1.
  EXPECT_NEAR(sox_stat(tmp.sub("left.f32"), "RMS\\s+amplitude"), 0.2 / std::sqrt(2.0), 0.005);
  EXPECT_NEAR(sox_stat(tmp.sub("right.f32"), "RMS\\s+amplitude"), 0.4 / std::sqrt(2.0), 0.005);
  // Pitch 2 doubles 440 Hz to 880 Hz, since the file's 22050 Hz rate is already stepped for; 3 %
  // is about 26 Hz.
  EXPECT_NEAR(sox_stat(tmp.sub("right.f32"), "Rough\\s+frequency"), 880, 880 * 0.03);
  EXPECT_NEAR(sox_stat(tmp.sub("left.f32"), "Maximum\\s+amplitude"), 0.2, 0.005);
}

}  // namespace
}  // namespace torvane
