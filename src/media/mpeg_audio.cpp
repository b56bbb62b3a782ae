#include "media/mpeg_audio.h"

#include <algorithm>
#include <cstring>

namespace torvane {

namespace {

// The synthesis window D[i], i = 0..256, of the standard in units of 2^-16.
// The other half follows by symmetry (see make_window).
constexpr std::int32_t kWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3,
    -3, -4, -4, -5, -5, -6, -7, -7, -8, -9, -10, -11,
    -13, -14, -16, -17, -19, -21, -24, -26, -29, -31, -35, -38,
    -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183,
    -190, -196, -202, -208, 213, 218, 222, 225, 227, 228, 228, 227,
    224, 221, 215, 208, 200, 189, 177, 163, 146, 127, 106, 83,
    57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210,
    -1283, -1356, -1428, -1498, -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962,
    -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063, 2037, 2000, 1952, 1893,
    1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351,
    -3705, -4063, -4425, -4788, -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597,
    -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585, -9727, -9838, -9916, -9959,
    -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300,
    -4533, -5818, -7154, -8540, -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

constexpr int kBitrates[14] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kSampleRates[4] = {44100, 48000, 32000, 0};
constexpr std::int32_t kScaleBase[3] = {33554432, 26632170, 21137968};

// The scale of each scale factor index f: 0 for 63; otherwise, with
// k = f div 3, (base[f mod 3] + ((1 << k) >> 1)) >> k.
constexpr std::array<std::int32_t, 64> kScales = [] {
  std::array<std::int32_t, 64> scales{};
  for (int f = 0; f < 63; ++f) {
    const int k = f / 3;
    scales[static_cast<std::size_t>(f)] = (kScaleBase[f % 3] + ((1 << k) >> 1)) >> k;
  }
  return scales;
}();

constexpr QuantizerClass kClasses[17] = {
    {3, true, 5},      {5, true, 7},      {7, false, 3},     {9, true, 10},     {15, false, 4},   {31, false, 5},
    {63, false, 6},    {127, false, 7},   {255, false, 8},   {511, false, 9},   {1023, false, 10}, {2047, false, 11},
    {4095, false, 12}, {8191, false, 13}, {16383, false, 14}, {32767, false, 15}, {65535, false, 16},
};

// n div d as (n x multiplier) >> shift, with shift = 31 + ceil(log2 d) and
// multiplier = ceil(2^shift / d) < 2^32: with e = multiplier x d - 2^shift,
// the quotient is exact for every n with n x e < 2^shift (Granlund and
// Montgomery). The numerators here, |L - 1 - 2s| x 32768 + L / 2 for codes s
// below 2^bits (an all-ones code of a full class gives |L + 1|), and the
// grouped codes stay below kLargestNumerator.
struct Divider {
  std::uint64_t multiplier = 1;
  int shift = 0;

  constexpr std::uint32_t divide(std::uint32_t n) const { return static_cast<std::uint32_t>((n * multiplier) >> shift); }
};

constexpr std::uint64_t kLargestNumerator = (std::uint64_t{1} << 31) + (1 << 15);

constexpr Divider make_divider(std::uint32_t d) {
  int log = 0;
  while ((std::uint64_t{1} << log) < d) ++log;
  const int shift = 31 + log;
  return {((std::uint64_t{1} << shift) + d - 1) / d, shift};
}

// The divider of each class's levels, in the order of kClasses.
constexpr std::array<Divider, 17> kDividers = [] {
  std::array<Divider, 17> dividers{};
  for (std::size_t i = 0; i < dividers.size(); ++i) dividers[i] = make_divider(kClasses[i].levels);
  return dividers;
}();
static_assert([] {
  for (std::size_t i = 0; i < kDividers.size(); ++i) {
    const Divider& d = kDividers[i];
    const std::uint64_t excess = d.multiplier * kClasses[i].levels - (std::uint64_t{1} << d.shift);
    if (kLargestNumerator * excess >= (std::uint64_t{1} << d.shift) || d.multiplier >= (std::uint64_t{1} << 32)) {
      return false;
    }
  }
  return true;
}());

// The three codes of one sub-band and channel in a granule.
using Codes = std::array<std::uint32_t, 3>;

[[gnu::always_inline]] inline Codes read_codes(BitBuffer& buffer, const QuantizerClass& q) {
  if (q.grouped) {
    const Divider& divider = kDividers[static_cast<std::size_t>(&q - kClasses)];
    const std::uint32_t c = buffer.read_bits(q.bits);
    const std::uint32_t c1 = divider.divide(c);
    const std::uint32_t c2 = divider.divide(c1);
    return {c - c1 * q.levels, c1 - c2 * q.levels, c2};
  }
  // Codes of up to 10 bits in one read when all three are buffered, where
  // three reads would find them too.
  const int bits = q.bits;
  if (bits <= 10 && buffer.unread_bits() >= 3u * q.bits) {
    const std::uint32_t c = buffer.read_bits(3 * bits);
    const std::uint32_t mask = (1u << bits) - 1;
    return {c >> (2 * bits), (c >> bits) & mask, c & mask};
  }
  const std::uint32_t s0 = buffer.read_bits(bits);
  const std::uint32_t s1 = buffer.read_bits(bits);
  return {s0, s1, buffer.read_bits(bits)};
}

// The samples of the codes at scale factor index f, into slots[i][sb].
[[gnu::always_inline]] inline void requantise(const QuantizerClass& q, const Codes& codes, int f,
                                              std::array<std::array<std::int32_t, 32>, 3>& slots, std::size_t sb) {
  const std::int32_t scale = kScales[static_cast<std::size_t>(f)];
  const Divider& divider = kDividers[static_cast<std::size_t>(&q - kClasses)];
  const std::uint32_t levels = q.levels;
  for (std::size_t i = 0; i < 3; ++i) {
    // The code's value on the standard's grid (2s - (L - 1)) / L, negated and
    // in units of 2^-15, rounded half away from zero.
    const std::int32_t steps = static_cast<std::int32_t>(levels - 1 - 2 * codes[i]);
    const std::uint32_t magnitude = static_cast<std::uint32_t>(steps < 0 ? -steps : steps) * 32768u;
    const auto rounded = static_cast<std::int32_t>(divider.divide(magnitude + levels / 2));
    const std::int32_t x = steps < 0 ? -rounded : rounded;
    // (x (scale >> 12) + ((x (scale & 4095) + 2048) >> 12)) >> 12 in 32-bit
    // steps, which stay below 2^31, is this one product: floor((x scale +
    // 2048) / 2^24).
    slots[i][sb] = static_cast<std::int32_t>((static_cast<std::int64_t>(x) * scale + 2048) >> 24);
  }
}

// Allocation codes to quantiser classes (indices into kClasses, -1 none),
// one row per group of sub-bands of the standard's allocation tables.
constexpr std::int8_t kAllocA0[16] = {-1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::int8_t kAllocA1[16] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16};
constexpr std::int8_t kAllocA2[8] = {-1, 0, 1, 2, 3, 4, 5, 16};
constexpr std::int8_t kAllocA3[4] = {-1, 0, 1, 16};
constexpr std::int8_t kAllocC0[16] = {-1, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::int8_t kAllocC1[8] = {-1, 0, 1, 3, 4, 5, 6, 7};

struct SubbandAllocation {
  int bits;
  const std::int8_t* classes;
};

struct AllocationTable {
  int sblimit;
  SubbandAllocation bands[30];
};

constexpr SubbandAllocation kA0{4, kAllocA0}, kA1{4, kAllocA1}, kA2{3, kAllocA2}, kA3{2, kAllocA3};
constexpr SubbandAllocation kC0{4, kAllocC0}, kC1{3, kAllocC1};

// Tables 3-B.2a to d.
constexpr AllocationTable kTableA{27, {kA0, kA0, kA0, kA1, kA1, kA1, kA1, kA1, kA1, kA1, kA1, kA2, kA2, kA2, kA2,
                                       kA2, kA2, kA2, kA2, kA2, kA2, kA2, kA2, kA3, kA3, kA3, kA3}};
constexpr AllocationTable kTableB{30, {kA0, kA0, kA0, kA1, kA1, kA1, kA1, kA1, kA1, kA1, kA1, kA2, kA2, kA2, kA2,
                                       kA2, kA2, kA2, kA2, kA2, kA2, kA2, kA2, kA3, kA3, kA3, kA3, kA3, kA3, kA3}};
constexpr AllocationTable kTableC{8, {kC0, kC0, kC1, kC1, kC1, kC1, kC1, kC1}};
constexpr AllocationTable kTableD{12, {kC0, kC0, kC1, kC1, kC1, kC1, kC1, kC1, kC1, kC1, kC1, kC1}};

}  // namespace

int mpeg_audio_sample_rate(int samplerate_index) {
  return samplerate_index >= 0 && samplerate_index < 4 ? kSampleRates[samplerate_index] : 0;
}

AudioDecoder::AudioDecoder(BitBuffer b) : buffer(std::move(b)) {
  for (int i = 0; i < 257; ++i) {
    float d = static_cast<float>(kWindowHalf[i]) / 2.0f;  // D[i] x 32768
    window[static_cast<std::size_t>(i)] = d;
    if ((i & 63) != 0) d = -d;
    if (i != 0) window[static_cast<std::size_t>(512 - i)] = d;
  }
  std::memcpy(window.data() + 512, window.data(), 512 * sizeof(float));
  next_frame_size = decode_header();
}

int AudioDecoder::decode_header() {
  if (!buffer.has(48)) return 0;
  buffer.skip_bytes(0x00);
  if (buffer.read_bits(11) != 0x7FF) {
    // Search the buffered bytes for 0xFF followed by 1111110x (MPEG-1, Layer II).
    std::uint64_t i = buffer.bit_index >> 3;
    bool found = false;
    for (; i + 1 < buffer.length; ++i) {
      if (buffer.bytes[i] == 0xFF && (buffer.bytes[i + 1] & 0xFE) == 0xFC) {
        found = true;
        break;
      }
    }
    if (!found) {
      // Keep a last 0xFF byte: it may start a header whose rest comes later.
      std::uint64_t end = buffer.length;
      if (end > 0 && buffer.bytes[end - 1] == 0xFF) --end;
      buffer.bit_index = std::max(buffer.bit_index, 8 * end);
      return 0;
    }
    buffer.bit_index = 8 * i + 11;
  }
  const std::uint32_t version = buffer.read_bits(2);
  const std::uint32_t layer = buffer.read_bits(2);
  const bool has_crc = buffer.read_bits(1) == 0;
  if (version != 3 || layer != 2) return 0;
  const int bitrate_code = static_cast<int>(buffer.read_bits(4));
  if (bitrate_code == 0 || bitrate_code == 15) return 0;
  const int new_bitrate = bitrate_code - 1;
  const int new_samplerate = static_cast<int>(buffer.read_bits(2));
  if (new_samplerate == 3) return 0;
  const int padding = static_cast<int>(buffer.read_bits(1));
  buffer.skip_bits(1);
  const int new_mode = static_cast<int>(buffer.read_bits(2));
  // Joint-stereo encoders switch between stereo and joint stereo from frame
  // to frame; any other change counts as a false sync.
  auto mode_kind = [](int m) { return m == 1 ? 0 : m; };
  if (has_header &&
      (new_bitrate != bitrate_index || new_samplerate != samplerate_index || mode_kind(new_mode) != mode_kind(mode))) {
    return 0;
  }
  bitrate_index = new_bitrate;
  samplerate_index = new_samplerate;
  mode = new_mode;
  has_header = true;
  if (mode == 1) {
    bound = (static_cast<int>(buffer.read_bits(2)) + 1) * 4;
  } else {
    buffer.skip_bits(2);
    bound = mode == 3 ? 0 : 32;
  }
  buffer.skip_bits(4);
  if (has_crc) buffer.skip_bits(16);
  const int size = 144000 * kBitrates[bitrate_index] / kSampleRates[samplerate_index] + padding;
  return size - (has_crc ? 6 : 4);
}

const MpegSamples* AudioDecoder::decode() {
  if (next_frame_size == 0) {
    if (!buffer.has(48)) return nullptr;
    next_frame_size = decode_header();
    if (next_frame_size == 0) return nullptr;
  }
  if (!buffer.has(8 * static_cast<std::uint64_t>(next_frame_size))) return nullptr;
  decode_frame();
  buffer.align();
  next_frame_size = 0;
  samples.time = time;
  samples_decoded += samples.count;
  const int rate = mpeg_audio_sample_rate(samplerate_index);
  time = rate > 0 ? static_cast<double>(samples_decoded) / rate : 0.0;
  return &samples;
}

void AudioDecoder::decode_frame() {
  const int kbps = kBitrates[bitrate_index];
  int rate_class;
  if (mode == 3) {
    rate_class = kbps <= 48 ? 0 : (kbps <= 80 ? 1 : 2);
  } else {
    rate_class = kbps <= 96 ? 0 : (kbps <= 160 ? 1 : 2);
  }
  const AllocationTable* table;
  if (rate_class == 0) {
    table = samplerate_index == 2 ? &kTableD : &kTableC;
  } else if (rate_class == 1) {
    table = &kTableA;
  } else {
    table = samplerate_index == 1 ? &kTableA : &kTableB;
  }
  const int sblimit = table->sblimit;
  if (bound > sblimit) bound = sblimit;

  auto read_allocation = [&](int sb) -> const QuantizerClass* {
    const SubbandAllocation& a = table->bands[sb];
    const int index = a.classes[buffer.read_bits(a.bits)];
    return index < 0 ? nullptr : &kClasses[index];
  };
  for (int sb = 0; sb < bound; ++sb) {
    allocation[0][static_cast<std::size_t>(sb)] = read_allocation(sb);
    allocation[1][static_cast<std::size_t>(sb)] = read_allocation(sb);
  }
  for (int sb = bound; sb < sblimit; ++sb) {
    allocation[0][static_cast<std::size_t>(sb)] = allocation[1][static_cast<std::size_t>(sb)] = read_allocation(sb);
  }

  const int channels = mode == 3 ? 1 : 2;
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (allocation[ch][sb] != nullptr) scale_factor_info[ch][sb] = static_cast<std::uint8_t>(buffer.read_bits(2));
    }
    if (mode == 3) scale_factor_info[1][sb] = scale_factor_info[0][sb];
  }
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (allocation[ch][sb] == nullptr) continue;
      std::array<int, 3>& sf = scale_factor[ch][sb];
      switch (scale_factor_info[ch][sb]) {
        case 0:
          sf[0] = static_cast<int>(buffer.read_bits(6));
          sf[1] = static_cast<int>(buffer.read_bits(6));
          sf[2] = static_cast<int>(buffer.read_bits(6));
          break;
        case 1:
          sf[0] = sf[1] = static_cast<int>(buffer.read_bits(6));
          sf[2] = static_cast<int>(buffer.read_bits(6));
          break;
        case 2:
          sf[0] = sf[1] = sf[2] = static_cast<int>(buffer.read_bits(6));
          break;
        default:
          sf[0] = static_cast<int>(buffer.read_bits(6));
          sf[1] = sf[2] = static_cast<int>(buffer.read_bits(6));
          break;
      }
    }
    if (mode == 3) scale_factor[1][sb] = scale_factor[0][sb];
  }

  int out = 0;
  for (int part = 0; part < 3; ++part) {
    for (int granule = 0; granule < 4; ++granule) {
      for (std::size_t sb = 0; sb < static_cast<std::size_t>(sblimit); ++sb) {
        auto put = [&](int ch, const QuantizerClass* q, const Codes& codes) {
          if (q == nullptr) {
            for (auto& slot : sample[ch]) slot[sb] = 0;
          } else {
            requantise(*q, codes, scale_factor[ch][sb][part], sample[ch], sb);
          }
        };
        auto read = [&](const QuantizerClass* q) { return q != nullptr ? read_codes(buffer, *q) : Codes{}; };
        if (static_cast<int>(sb) < bound) {
          put(0, allocation[0][sb], read(allocation[0][sb]));
          put(1, allocation[1][sb], read(allocation[1][sb]));
        } else {
          // Both channels from one set of codes.
          const Codes codes = read(allocation[0][sb]);
          put(0, allocation[0][sb], codes);
          if (channels == 2) put(1, allocation[0][sb], codes);
        }
      }
      for (int ch = 0; ch < channels; ++ch) {
        for (auto& slot : sample[ch]) std::fill(slot.begin() + sblimit, slot.end(), 0);
      }

      // Mono: the right channel would be synthesised from the same samples;
      // it is the left one.
      const float* right = channels == 2 ? v[1].data() : nullptr;
      for (int p = 0; p < 3; ++p) {
        v_pos = (v_pos - 64) & 1023;
        for (int ch = 0; ch < channels; ++ch) {
          kernels->matrix(sample[ch][p].data(), v[ch].data() + v_pos);
        }
        kernels->window(window.data(), v[0].data(), right, v_pos, samples.interleaved.data() + 2 * out);
        out += 32;
      }
    }
  }
  samples.count = static_cast<std::uint32_t>(out);
}

// ---------------------------------------------------------------------------

const MpegSamples* MpegDecoder::decode_audio() {
  if (!init_decoders()) return nullptr;
  if (demux->audio_packet_type == 0) return nullptr;
  take_queued(1);
  if (!audio) return nullptr;
  const MpegSamples* s = audio->decode();
  if (s == nullptr) {
    note_failure();
    return nullptr;
  }
  time = s->time;
  return s;
}

}  // namespace torvane
