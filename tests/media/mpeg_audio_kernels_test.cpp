#include "media/mpeg_audio_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace torvane {
namespace {

using Samples = std::array<std::int32_t, 32>;

// Sub-band samples as the requantisation gives them (a full-scale code at
// scale factor 0 is 2^16): random ones at every size, bands above a limit
// silent, single impulses, and every band at the extremes.
std::vector<Samples> sample_sets() {
  std::mt19937 rng(2024);
  std::vector<Samples> sets;
  for (const int max : {1, 100, 4000, 65536, 131072}) {
    std::uniform_int_distribution<int> value(-max, max);
    for (int round = 0; round < 40; ++round) {
      Samples s{};
      const int limit = round % 4 == 0 ? 8 + round % 23 : 32;
      for (int k = 0; k < limit; ++k) s[static_cast<std::size_t>(k)] = value(rng);
      sets.push_back(s);
    }
  }
  for (int k = 0; k < 32; ++k) {
    Samples s{};
    s[static_cast<std::size_t>(k)] = k % 2 == 0 ? 65536 : -65535;
    sets.push_back(s);
  }
  Samples high, alternating;
  for (std::size_t k = 0; k < 32; ++k) {
    high[k] = 131072;
    alternating[k] = k % 2 == 0 ? 131072 : -131072;
  }
  sets.push_back(high);
  sets.push_back(alternating);
  return sets;
}

struct KernelSet {
  const char* name;
  const AudioKernels* kernels;
};

std::vector<KernelSet> kernel_sets() {
  std::vector<KernelSet> sets = {{"plain", &plain_audio_kernels()}};
  if (sse2_audio_kernels() != nullptr) sets.push_back({"sse2", sse2_audio_kernels()});
  return sets;
}

// The fast transform against the matrixing's cosine sums in double precision.
// It loses a few bits more than the direct sums on impulses in the top
// bands, within 2^-18 of the samples' summed magnitude; the decoded output
// stays within float rounding of the direct sums (mpeg_audio_test).
TEST(AudioKernels, MatrixingGivesTheCosineSums) {
  for (const KernelSet& set : kernel_sets()) {
    for (const Samples& s : sample_sets()) {
      alignas(16) Samples in = s;
      alignas(16) std::array<float, 64> v;
      set.kernels->matrix(in.data(), v.data());
      double magnitude = 0;
      for (const std::int32_t x : s) magnitude += std::abs(x);
      for (int i = 0; i < 64; ++i) {
        double exact = 0;
        for (int k = 0; k < 32; ++k) exact += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * s[k];
        ASSERT_LT(std::abs(v[static_cast<std::size_t>(i)] - exact), 0x1p-18 * magnitude) << set.name << " V(" << i << ")";
      }
      EXPECT_EQ(v[16], 0.0f);
    }
  }
}

// The SSE2 kernels do the plain ones' operations in the same order: the same
// values everywhere.
TEST(AudioKernels, Sse2GivesThePlainValues) {
  if (sse2_audio_kernels() == nullptr) GTEST_SKIP() << "no SSE2 on this target";
  const AudioKernels& plain = plain_audio_kernels();
  const AudioKernels& sse2 = *sse2_audio_kernels();
  for (const Samples& s : sample_sets()) {
    alignas(16) Samples in = s;
    alignas(16) std::array<float, 64> a, b;
    plain.matrix(in.data(), a.data());
    sse2.matrix(in.data(), b.data());
    ASSERT_EQ(a, b);
  }

  std::mt19937 rng(77);
  std::uniform_real_distribution<float> value(-70000.0f, 70000.0f), coefficient(-40000.0f, 40000.0f);
  alignas(16) std::array<float, 1024> window;
  alignas(16) std::array<std::array<float, 1024>, 2> rings;
  for (float& w : window) w = coefficient(rng);
  for (auto& ring : rings) {
    for (float& x : ring) x = value(rng);
  }
  for (int v_pos = 0; v_pos < 1024; v_pos += 64) {
    for (const bool stereo : {true, false}) {
      alignas(16) std::array<float, 64> a, b;
      const float* right = stereo ? rings[1].data() : nullptr;
      plain.window(window.data(), rings[0].data(), right, v_pos, a.data());
      sse2.window(window.data(), rings[0].data(), right, v_pos, b.data());
      ASSERT_EQ(a, b) << "v_pos " << v_pos << " stereo " << stereo;
      for (std::size_t j = 0; j < 32 && !stereo; ++j) ASSERT_EQ(a[2 * j], a[2 * j + 1]);
    }
  }
}

}  // namespace
}  // namespace torvane
