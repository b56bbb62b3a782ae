/*
 * Decodes an MPEG-1 video elementary stream from a BitBuffer into YCrCb pictures in display order.
 * decode() waits for a sequence header, which sizes three frame stores held in one byte vector.
 * Each picture is then decoded through decode_picture, decode_slice and decode_macroblock down to
 * decode_block, which reads coefficients either bit by bit or, when enough bytes are buffered,
 * through a 64-bit window and a flat lookup table. The pixel work is done by VideoKernels:
 * motion-compensated prediction in copy_block, inverse transforms in decode_block, and the RGBA
 * conversion in frame_to_rgba. Reference pictures come out one picture late, B pictures at once,
 * and MpegDecoder::decode_video feeds the decoder from the demuxer's queue.
 */
#include "media/mpeg_video.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>

namespace torvane {

namespace {

// Start code values as the byte after the 00 00 01 prefix; slices take 0x01..0xAF, which
// decode_picture tests as a range.
constexpr int kPictureStart = 0x00;
constexpr int kSequenceHeader = 0xB3;
constexpr int kUserData = 0xB2;
constexpr int kExtension = 0xB5;

// picture_coding_type, a 3-bit field; decode_picture rejects 0 and 4..7, so these three also index
// VideoTables::macroblock_type.
constexpr int kPictureI = 1;
constexpr int kPictureP = 2;
constexpr int kPictureB = 3;

// macroblock_type flags
constexpr int kMbQuant = 0x10;
// The macroblock_type codes below carry these flags ORed together, e.g. the P code "1" is 0x0A,
// forward plus pattern.
constexpr int kMbForward = 0x08;
constexpr int kMbBackward = 0x04;
constexpr int kMbPattern = 0x02;
constexpr int kMbIntra = 0x01;

// Increment values beyond 1..33: decode_macroblock skips stuffing and adds 33 for each escape.
constexpr int kAddressStuffing = 34;
constexpr int kAddressEscape = 35;
// Escape marker among coefficient values; it cannot match any run << 8 | level entry, whose runs
// reach only 31.
constexpr int kCoeffEscape = 0xFFFF;

// Indexed by the 4-bit frame_rate_code, so all 16 values are covered; the zero entries make
// decode() use kFallbackFrameRate.
constexpr std::array<double, 16> kFrameRates = {0, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 0, 0, 0, 0, 0, 0, 0};

// Stored in raster order, like quant_scales reads it; matrices sent in the stream arrive in zigzag
// order and are placed through kZigZag.
constexpr std::array<std::uint8_t, 64> kDefaultIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// macroblock_address_increment: the values are the increments 1..33, plus the two markers above.
constexpr VlcCode kAddressIncrementCodes[] = {
    {"1", 1},           {"011", 2},         {"010", 3},          {"0011", 4},         {"0010", 5},
    {"00011", 6},       {"00010", 7},       {"0000111", 8},      {"0000110", 9},      {"00001011", 10},
    {"00001010", 11},   {"00001001", 12},   {"00001000", 13},    {"00000111", 14},    {"00000110", 15},
    {"0000010111", 16}, {"0000010110", 17}, {"0000010101", 18},  {"0000010100", 19},  {"0000010011", 20},
    {"0000010010", 21}, {"00000100011", 22}, {"00000100010", 23}, {"00000100001", 24}, {"00000100000", 25},
    {"00000011111", 26}, {"00000011110", 27}, {"00000011101", 28}, {"00000011100", 29}, {"00000011011", 30},
    {"00000011010", 31}, {"00000011001", 32}, {"00000011000", 33}, {"00000001111", kAddressStuffing},
    {"00000001000", kAddressEscape},
};

constexpr VlcCode kTypeICodes[] = {{"1", 0x01}, {"01", 0x11}};
constexpr VlcCode kTypePCodes[] = {{"1", 0x0A},     {"01", 0x02},     {"001", 0x08},   {"00011", 0x01},
                                   {"00010", 0x1A}, {"00001", 0x12}, {"000001", 0x11}};
constexpr VlcCode kTypeBCodes[] = {{"10", 0x0C},     {"11", 0x0E},      {"010", 0x04},    {"011", 0x06},
                                   {"0010", 0x08},   {"0011", 0x0A},    {"00011", 0x01},  {"00010", 0x1E},
                                   {"000011", 0x1A}, {"000010", 0x16}, {"000001", 0x11}};

// coded_block_pattern: bit 5 is block 0 and bit 0 is block 5, matching decode_macroblock's 1 << (5
// - b); e.g. 60 (0b111100) codes the four luminance blocks only.
constexpr VlcCode kBlockPatternCodes[] = {
    {"111", 60},       {"1101", 4},       {"1100", 8},       {"1011", 16},      {"1010", 32},
    {"10011", 12},     {"10010", 48},     {"10001", 20},     {"10000", 40},     {"01111", 28},
    {"01110", 44},     {"01101", 52},     {"01100", 56},     {"01011", 1},      {"01010", 61},
    {"01001", 2},      {"01000", 62},     {"001111", 24},    {"001110", 36},    {"001101", 3},
    {"001100", 63},    {"0010111", 5},    {"0010110", 9},    {"0010101", 17},   {"0010100", 33},
    {"0010011", 6},    {"0010010", 10},   {"0010001", 18},   {"0010000", 34},   {"00011111", 7},
    {"00011110", 11},  {"00011101", 19},  {"00011100", 35},  {"00011011", 13},  {"00011010", 49},
    {"00011001", 21},  {"00011000", 41},  {"00010111", 14},  {"00010110", 50},  {"00010101", 22},
    {"00010100", 42},  {"00010011", 15},  {"00010010", 51},  {"00010001", 23},  {"00010000", 43},
    {"00001111", 25},  {"00001110", 37},  {"00001101", 26},  {"00001100", 38},  {"00001011", 29},
    {"00001010", 45},  {"00001001", 53},  {"00001000", 57},  {"00000111", 30},  {"00000110", 46},
    {"00000101", 54},  {"00000100", 58},  {"000000111", 31}, {"000000110", 47}, {"000000101", 55},
    {"000000100", 59}, {"000000011", 27}, {"000000010", 39},
};

// motion_code from -16 to 16; the sign is part of each code, so no sign bit follows.
constexpr VlcCode kMotionCodes[] = {
    {"00000011001", -16}, {"00000011011", -15}, {"00000011101", -14}, {"00000011111", -13},
    {"00000100001", -12}, {"00000100011", -11}, {"0000010011", -10},  {"0000010101", -9},
    {"0000010111", -8},   {"00000111", -7},     {"00001001", -6},     {"00001011", -5},
    {"0000111", -4},      {"00011", -3},        {"0011", -2},         {"011", -1},
    {"1", 0},             {"010", 1},           {"0010", 2},          {"00010", 3},
    {"0000110", 4},       {"00001010", 5},      {"00001000", 6},      {"00000110", 7},
    {"0000010110", 8},    {"0000010100", 9},    {"0000010010", 10},   {"00000100010", 11},
    {"00000100000", 12},  {"00000011110", 13},  {"00000011100", 14},  {"00000011010", 15},
    {"00000011000", 16},
};

// dct_dc_size, the number of DC differential bits that follow: luminance for blocks 0..3,
// chrominance for blocks 4 and 5.
constexpr VlcCode kDcSizeLuminanceCodes[] = {{"100", 0},  {"00", 1},    {"01", 2},     {"101", 3},    {"110", 4},
                                             {"1110", 5}, {"11110", 6}, {"111110", 7}, {"1111110", 8}};
constexpr VlcCode kDcSizeChrominanceCodes[] = {{"00", 0},    {"01", 1},     {"10", 2},      {"110", 3},       {"1110", 4},
                                               {"11110", 5}, {"111110", 6}, {"1111110", 7}, {"11111110", 8}};

// dct_coeff_next without the sign bit: run << 8 | level. The one-bit code "1"
// stands for run 0 level 1; where an end of block may come, the next bit
// decides between the two.
constexpr VlcCode kCoeffCodes[] = {
    {"1", 0x0001},
    {"011", 0x0101}, {"0100", 0x0002}, {"0101", 0x0201}, {"00101", 0x0003}, {"00111", 0x0301},
    {"00110", 0x0401}, {"000110", 0x0102}, {"000111", 0x0501}, {"000101", 0x0601}, {"000100", 0x0701},
    {"0000110", 0x0004}, {"0000100", 0x0202}, {"0000111", 0x0801}, {"0000101", 0x0901},
    {"000001", kCoeffEscape},
    {"00100110", 0x0005}, {"00100001", 0x0006}, {"00100101", 0x0103}, {"00100100", 0x0302},
    {"00100111", 0x0A01}, {"00100011", 0x0B01}, {"00100010", 0x0C01}, {"00100000", 0x0D01},
    {"0000001010", 0x0007}, {"0000001100", 0x0104}, {"0000001011", 0x0203}, {"0000001111", 0x0402},
    {"0000001001", 0x0502}, {"0000001110", 0x0E01}, {"0000001101", 0x0F01}, {"0000001000", 0x1001},
    {"000000011101", 0x0008}, {"000000011000", 0x0009}, {"000000010011", 0x000A}, {"000000010000", 0x000B},
    {"000000011011", 0x0105}, {"000000010100", 0x0204}, {"000000011100", 0x0303}, {"000000010010", 0x0403},
    {"000000011110", 0x0602}, {"000000010101", 0x0702}, {"000000010001", 0x0802}, {"000000011111", 0x1101},
    {"000000011010", 0x1201}, {"000000011001", 0x1301}, {"000000010111", 0x1401}, {"000000010110", 0x1501},
    {"0000000011010", 0x000C}, {"0000000011001", 0x000D}, {"0000000011000", 0x000E}, {"0000000010111", 0x000F},
    {"0000000010110", 0x0106}, {"0000000010101", 0x0107}, {"0000000010100", 0x0205}, {"0000000010011", 0x0304},
    {"0000000010010", 0x0503}, {"0000000010001", 0x0902}, {"0000000010000", 0x0A02}, {"0000000011111", 0x1601},
    {"0000000011110", 0x1701}, {"0000000011101", 0x1801}, {"0000000011100", 0x1901}, {"0000000011011", 0x1A01},
    {"00000000011111", 0x0010}, {"00000000011110", 0x0011}, {"00000000011101", 0x0012}, {"00000000011100", 0x0013},
    {"00000000011011", 0x0014}, {"00000000011010", 0x0015}, {"00000000011001", 0x0016}, {"00000000011000", 0x0017},
    {"00000000010111", 0x0018}, {"00000000010110", 0x0019}, {"00000000010101", 0x001A}, {"00000000010100", 0x001B},
    {"00000000010011", 0x001C}, {"00000000010010", 0x001D}, {"00000000010001", 0x001E}, {"00000000010000", 0x001F},
    {"000000000011000", 0x0020}, {"000000000010111", 0x0021}, {"000000000010110", 0x0022},
    {"000000000010101", 0x0023}, {"000000000010100", 0x0024}, {"000000000010011", 0x0025},
    {"000000000010010", 0x0026}, {"000000000010001", 0x0027}, {"000000000010000", 0x0028},
    {"000000000011111", 0x0108}, {"000000000011110", 0x0109}, {"000000000011101", 0x010A},
    {"000000000011100", 0x010B}, {"000000000011011", 0x010C}, {"000000000011010", 0x010D},
    {"000000000011001", 0x010E},
    {"0000000000010011", 0x010F}, {"0000000000010010", 0x0110}, {"0000000000010001", 0x0111},
    {"0000000000010000", 0x0112}, {"0000000000010100", 0x0603}, {"0000000000011010", 0x0B02},
    {"0000000000011001", 0x0C02}, {"0000000000011000", 0x0D02}, {"0000000000010111", 0x0E02},
    {"0000000000010110", 0x0F02}, {"0000000000010101", 0x1002}, {"0000000000011111", 0x1B01},
    {"0000000000011110", 0x1C01}, {"0000000000011101", 0x1D01}, {"0000000000011100", 0x1E01},
    {"0000000000011011", 0x1F01},
};

// Walks a code tree over the bits at the top of `bits`: the value and the
// number of bits the code took (as BitBuffer::read_vlc reads it).
std::pair<std::int32_t, int> walk_vlc(const VlcTree& tree, std::uint64_t bits, std::size_t index = 0, int length = 0) {
  // Each step takes the top bit (bit 63) to choose between the pair's two entries and counts it;
  // the first leaf ends the walk. index and length let a walk resume after the first-bits table
  // has consumed some bits.
  for (;; bits <<= 1) {
    const VlcTree::Entry& e = tree.entries[index + (bits >> 63)];
    ++length;
    if (e.next <= 0) return {e.value, length};
    index = static_cast<std::size_t>(e.next);
  }
}

// The same through the tree's first-bits table.
std::pair<std::int32_t, int> lookup_vlc(const VlcTree& tree, std::uint64_t bits) {
  // The top kFirstBits bits select the entry; a nonzero length is a code resolved within them,
  // otherwise the walk resumes at that node with those 9 bits dropped and already counted.
  const VlcTree::First& f = tree.first[bits >> (64 - VlcTree::kFirstBits)];
  if (f.length > 0) return {f.value, f.length};
  return walk_vlc(tree, bits << VlcTree::kFirstBits, static_cast<std::size_t>(f.node), VlcTree::kFirstBits);
}

// dct_coeff_next looked up with its sign bit in one table: the codes that
// begin with six zeros (10 to 16 bits) by the 11 bits after the zeros, all
// others (at most 8 bits) by their first 9 bits. An entry is the signed level, the run and the
// bits taken, sign included; a run above 63 marks the end of block, the
// escape, or (never met with this table) a code to walk bit by bit.
struct CoeffEntry {
  // The signed level, or 0 for the markers.
  std::int16_t level = 0;
  // Zero positions before the level, 0..63, or one of the three markers below.
  std::uint8_t run = 0;
  // Bits the code takes, its sign bit included; escape entries count only the 6-bit escape code.
  std::uint8_t length = 0;
};
constexpr std::uint8_t kCoeffEnd = 0xFF;
constexpr std::uint8_t kCoeffEscapeCode = 0xFE;
constexpr std::uint8_t kCoeffWalk = 0xFD;
// Every code not beginning with six zeros has at most 8 bits, so with its sign it fits in 9.
constexpr int kCoeffShortBits = 9;
constexpr int kCoeffZeros = 6;
constexpr int kCoeffLongBits = 11;  // the longest code, 16 bits, and its sign
// The 512 short entries come first; the 2048 long ones follow, giving 2560 entries in all.
constexpr std::size_t kCoeffLongStart = std::size_t{1} << kCoeffShortBits;
using CoeffTable = std::array<CoeffEntry, kCoeffLongStart + (std::size_t{1} << kCoeffLongBits)>;

// Any one bit among the top six selects a short entry by the top 9 bits, which then lies in
// 8..511. Six leading zeros select 512 plus the 11 bits after them, so short indices 0..7 are
// never produced.
std::size_t coeff_index(std::uint64_t bits) {
  return (bits >> (64 - kCoeffZeros)) != 0
             ? static_cast<std::size_t>(bits >> (64 - kCoeffShortBits))
             : kCoeffLongStart + static_cast<std::size_t>((bits << kCoeffZeros) >> (64 - kCoeffLongBits));
}

// The entry of a code with its sign bit, from the 17 bits at the top of `bits`.
CoeffEntry coeff_entry(const VlcTree& tree, std::uint64_t bits) {
  // A full walk from the root; the sign is the bit just after the code. Escape entries carry no
  // sign, because the 6-bit run and the level are read after the code.
  const auto [value, length] = walk_vlc(tree, bits);
  if (value == kCoeffEscape) return {0, kCoeffEscapeCode, static_cast<std::uint8_t>(length)};
  const bool negative = ((bits << length) >> 63) != 0;
  const int level = value & 0xFF;
  return {static_cast<std::int16_t>(negative ? -level : level), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(length + 1)};
}

// Builds the table that read_buffered_levels indexes with coeff_index.
CoeffTable build_coeff_table(const VlcTree& tree) {
  CoeffTable t;
  // Prefix starts at 8 (binary 000001000), the first 9-bit value with a bit set among its top six;
  // entries 0..7 stay default-constructed because coeff_index never selects them.
  for (std::uint64_t prefix = 1u << (kCoeffShortBits - kCoeffZeros); prefix < kCoeffLongStart; ++prefix) {
    const std::uint64_t bits = prefix << (64 - kCoeffShortBits);
    const auto [value, length] = walk_vlc(tree, bits);
    // This table treats "1" as a possible end of block everywhere, so read_buffered_levels decodes
    // the first code of a non-intra block before using it.
    if (value == 0x0001 && length == 1) {
      // "1": the end of block when the next bit is 0, else run 0 level 1
      // followed by its sign.
      if (((bits << 1) >> 63) == 0) {
        t[prefix] = {0, kCoeffEnd, 2};
      } else {
        // The third bit is the sign: "11" then 0 is +1, "11" then 1 is -1, 3 bits in all.
        t[prefix] = {static_cast<std::int16_t>(((bits << 2) >> 63) != 0 ? -1 : 1), 0, 3};
      }
    } else if (length + 1 <= kCoeffShortBits || value == kCoeffEscape) {
      t[prefix] = coeff_entry(tree, bits);
    } else {
      t[prefix] = {0, kCoeffWalk, 0};
    }
  }
  // Each 11-bit suffix is placed right after six zero bits, so a 16-bit code and its sign (17
  // bits) resolve completely.
  for (std::uint64_t rest = 0; rest < (1u << kCoeffLongBits); ++rest) {
    t[kCoeffLongStart + rest] = coeff_entry(tree, rest << (64 - kCoeffZeros - kCoeffLongBits));
  }
  return t;
}

// All video code trees and the flat coefficient table, built from the code lists above.
// macroblock_type[0] stays empty because picture types start at 1.
struct VideoTables {
  VlcTree address_increment = build_vlc_tree(kAddressIncrementCodes);
  std::array<VlcTree, 4> macroblock_type = {VlcTree{}, build_vlc_tree(kTypeICodes), build_vlc_tree(kTypePCodes),
                                            build_vlc_tree(kTypeBCodes)};
  VlcTree block_pattern = build_vlc_tree(kBlockPatternCodes);
  VlcTree motion = build_vlc_tree(kMotionCodes);
  VlcTree dc_size_luminance = build_vlc_tree(kDcSizeLuminanceCodes);
  VlcTree dc_size_chrominance = build_vlc_tree(kDcSizeChrominanceCodes);
  VlcTree coeff = build_vlc_tree(kCoeffCodes);
  CoeffTable coeff_lookup = build_coeff_table(coeff);
};

const VideoTables& tables() {
  // Built once on first use; C++ makes the initialization of a function-local static thread-safe.
  static const VideoTables t;
  return t;
}

}  // namespace

bool VideoDecoder::decode_sequence_header() {
  // 1088 bits is the header with both matrices: 62 bits of fields, then 1 + 512 + 1 + 512 for the
  // two load flags and matrices. Checking them all up front lets the reads below run without
  // running out of data.
  if (!buffer.has(1088)) return false;
  const int w = static_cast<int>(buffer.read_bits(12));
  const int h = static_cast<int>(buffer.read_bits(12));
  // Macroblocks per row and column, rounded up; e.g. 352x240 gives 22 x 15 = 330, and width 353
  // gives 23 per row.
  const int mbw = (w + 15) >> 4;
  const int mbh = (h + 15) >> 4;
  if (w < 1 || h < 1 || mbw * mbh > kMaxMacroblocks) {
    // The previous size and stores are kept; decode() searches for another sequence header because
    // start_code no longer matches.
    start_code = -1;  // look for the next sequence header
    return false;
  }
  width = w;
  height = h;
  buffer.skip_bits(4);
  frame_rate = kFrameRates[buffer.read_bits(4)];
  // Bit rate, marker bit, buffer size and the constrained-parameters flag.
  buffer.skip_bits(30);
  if (buffer.read_bits(1) != 0) {
    // The 64 values arrive in zigzag order; kZigZag maps each to its raster position.
    for (int i = 0; i < 64; ++i) intra_quant_matrix[kZigZag[i]] = static_cast<std::uint8_t>(buffer.read_bits(8));
  } else {
    intra_quant_matrix = kDefaultIntraMatrix;
  }
  if (buffer.read_bits(1) != 0) {
    for (int i = 0; i < 64; ++i) non_intra_quant_matrix[kZigZag[i]] = static_cast<std::uint8_t>(buffer.read_bits(8));
  } else {
    non_intra_quant_matrix.fill(16);
  }
  // quant_scales only checks quantizer_scale before reusing its cached products, so this reset
  // keeps the products of the old matrices from outliving them.
  quant_scales_ = {};
  mb_width = mbw;
  mb_height = mbh;
  mb_size = mb_width * mb_height;
  luma_width = mb_width * 16;
  luma_height = mb_height * 16;
  chroma_width = mb_width * 8;
  chroma_height = mb_height * 8;
  // One picture: the luminance plane and two chrominance planes; e.g. 352x240 gives 84480 + 2 *
  // 21120 = 126720 bytes.
  const std::size_t store = static_cast<std::size_t>(luma_width) * luma_height +
                            2 * static_cast<std::size_t>(chroma_width) * chroma_height;
  // Three stores, plus luma_width + 1 spare zero bytes at the end for the half-pel reads that
  // copy_block allows past the last row.
  frames.assign(static_cast<std::size_t>(luma_width) + 3 * store + 1, 0);
  // The stores start at offsets 0, store and 2 * store. decode_picture rotates these descriptors
  // instead of copying pixels.
  current = FrameStore{0, 0};
  forward = FrameStore{0, store};
  backward = FrameStore{0, 2 * store};
  has_sequence_header = true;
  return true;
}

// Planes within a store go Y, then Cr, then Cb.
std::size_t VideoDecoder::plane_offset(const FrameStore& store, int plane) const {
  const std::size_t luma = static_cast<std::size_t>(luma_width) * luma_height;
  const std::size_t chroma = static_cast<std::size_t>(chroma_width) * chroma_height;
  switch (plane) {
    case 0:
      return store.offset;
    case 1:
      return store.offset + luma;  // Cr
    default:
      return store.offset + luma + chroma;  // Cb
  }
}

// The planes are spans into frames, so the frame stays valid only while that store is neither
// decoded into nor reallocated by a new sequence header.
MpegFrame VideoDecoder::frame_of(const FrameStore& store) const {
  const std::size_t luma = static_cast<std::size_t>(luma_width) * luma_height;
  const std::size_t chroma = static_cast<std::size_t>(chroma_width) * chroma_height;
  MpegFrame f;
  f.time = store.time;
  f.width = width;
  f.height = height;
  f.y = MpegPlane{{frames.data() + plane_offset(store, 0), luma}, luma_width, luma_height};
  f.cr = MpegPlane{{frames.data() + plane_offset(store, 1), chroma}, chroma_width, chroma_height};
  f.cb = MpegPlane{{frames.data() + plane_offset(store, 2), chroma}, chroma_width, chroma_height};
  return f;
}

std::optional<MpegFrame> VideoDecoder::decode() {
  if (!has_sequence_header) {
    // A start_code already at a sequence header is kept, so the header is not searched for a
    // second time.
    if (start_code != kSequenceHeader) start_code = buffer.find_start_code(kSequenceHeader);
    if (start_code == -1) return std::nullopt;
    if (!decode_sequence_header()) return std::nullopt;
  }
  FrameStore* chosen = nullptr;
  while (chosen == nullptr) {
    if (start_code != kPictureStart) {
      start_code = buffer.find_start_code(kPictureStart);
      if (start_code == -1) {
        // At the end of the data, the last reference, still held in backward, has not been shown
        // yet.
        if (has_reference_frame && buffer.has_ended) {
          // The last reference picture, shown once at the end.
          has_reference_frame = false;
          chosen = &backward;
          break;
        }
        return std::nullopt;
      }
    }
    // Decode a picture only once the next one (or the end) is buffered.
    if (buffer.has_start_code(kPictureStart) == -1 && !buffer.has_ended) return std::nullopt;
    buffer.discard_read();
    const bool decoded = decode_picture();
    if (decoded && picture_type == kPictureB) {
      chosen = &current;
    } else if (has_reference_frame) {
      chosen = &forward;
    } else {
      has_reference_frame = true;
    }
  }
  // Times come from counting pictures: at 25 fps the third picture shown gets 2/25 = 0.08 s, and
  // time then moves to 0.12 s.
  chosen->time = time;
  ++frames_decoded;
  const double rate = frame_rate > 0 ? frame_rate : kFallbackFrameRate;
  time = frames_decoded / rate;
  return frame_of(*chosen);
}

bool VideoDecoder::decode_picture() {
  // Skips temporal_reference (10 bits); after the 3-bit type, it skips vbv_delay (16 bits).
  buffer.skip_bits(10);
  picture_type = static_cast<int>(buffer.read_bits(3));
  buffer.skip_bits(16);
  if (picture_type < kPictureI || picture_type > kPictureB) {
    start_code = -1;
    return false;
  }
  if (picture_type == kPictureP || picture_type == kPictureB) {
    motion_forward.full_px = buffer.read_bits(1) != 0;
    const int f_code = static_cast<int>(buffer.read_bits(3));
    // An f_code of 0 is not allowed and would give r_size -1.
    if (f_code == 0) {
      start_code = -1;
      return false;
    }
    motion_forward.r_size = f_code - 1;
  }
  if (picture_type == kPictureB) {
    motion_backward.full_px = buffer.read_bits(1) != 0;
    const int f_code = static_cast<int>(buffer.read_bits(3));
    if (f_code == 0) {
      start_code = -1;
      return false;
    }
    motion_backward.r_size = f_code - 1;
  }
  const FrameStore remembered = forward;
  const bool reference = picture_type == kPictureI || picture_type == kPictureP;
  if (reference) forward = backward;

  // User data and extensions after the picture header are passed over.
  do {
    start_code = buffer.next_start_code();
  } while (start_code == kUserData || start_code == kExtension);

  // The slice start code's value is its vertical position, one more than the macroblock row. The
  // loop stops at the first code that is not a slice, or once the last macroblock has been
  // reached.
  while (start_code >= 0x01 && start_code <= 0xAF) {
    decode_slice(start_code & 0xFF);
    if (macroblock_address >= mb_size - 1) break;
    start_code = buffer.next_start_code();
  }

  if (reference) {
    backward = current;
    current = remembered;
  }
  return true;
}

void VideoDecoder::decode_slice(int slice) {
  // Slice start: the first increment places the first macroblock, and predictors reset. E.g. slice
  // 3 with 22 macroblocks per row starts at 43, so increment 1 gives address 44, row 2 column 0.
  slice_begin = true;
  macroblock_address = (slice - 1) * mb_width - 1;
  motion_forward.h = motion_forward.v = 0;
  motion_backward.h = motion_backward.v = 0;
  dc_predictor = {128, 128, 128};
  quantizer_scale = static_cast<int>(buffer.read_bits(5));
  while (buffer.read_bits(1) != 0) buffer.skip_bits(8);
  do {
    decode_macroblock();
  } while (macroblock_address < mb_size - 1 && buffer.peek_non_zero(23));
}

void VideoDecoder::decode_macroblock() {
  const VideoTables& t = tables();
  int increment = 0;
  int code = buffer.read_vlc(t.address_increment);
  while (code == kAddressStuffing) code = buffer.read_vlc(t.address_increment);
  // Each escape adds 33. Stopping past mb_size bounds how many escapes damaged data can pile up.
  while (code == kAddressEscape && increment <= mb_size) {
    increment += 33;
    code = buffer.read_vlc(t.address_increment);
  }
  increment += code;

  // The slice's first macroblock is placed directly, with no skipped macroblocks before it.
  if (slice_begin) {
    slice_begin = false;
    macroblock_address += increment;
  } else {
    if (macroblock_address + increment >= mb_size) return;  // damaged
    // Skipped macroblocks are copied from prediction: with zero vectors in P pictures, and with
    // the vectors kept from the last macroblock in B pictures. They also reset the DC predictors.
    if (increment > 1) {
      dc_predictor = {128, 128, 128};
      if (picture_type == kPictureP) motion_forward.h = motion_forward.v = 0;
      while (increment > 1) {
        ++macroblock_address;
        mb_row = macroblock_address / mb_width;
        mb_col = macroblock_address % mb_width;
        predict_macroblock();
        --increment;
      }
    }
    ++macroblock_address;
  }
  // An increment of 0 (a code missing from the table) at a slice start leaves the address at -1.
  if (macroblock_address < 0) return;  // damaged slice position
  mb_row = macroblock_address / mb_width;
  mb_col = macroblock_address % mb_width;
  // A slice position beyond the picture's height.
  if (mb_row >= mb_height) return;

  // picture_type is 1..3 here, since decode_picture rejected the rest.
  macroblock_type = buffer.read_vlc(t.macroblock_type[static_cast<std::size_t>(picture_type)]);
  macroblock_intra = (macroblock_type & kMbIntra) != 0;
  motion_forward.is_set = (macroblock_type & kMbForward) != 0;
  motion_backward.is_set = (macroblock_type & kMbBackward) != 0;
  if ((macroblock_type & kMbQuant) != 0) quantizer_scale = static_cast<int>(buffer.read_bits(5));

  // An intra macroblock resets the motion predictors; a non-intra one resets the DC predictors
  // instead.
  if (macroblock_intra) {
    motion_forward.h = motion_forward.v = 0;
    motion_backward.h = motion_backward.v = 0;
  } else {
    dc_predictor = {128, 128, 128};
    if (motion_forward.is_set) {
      motion_forward.h = decode_motion_vector(motion_forward.r_size, motion_forward.h);
      motion_forward.v = decode_motion_vector(motion_forward.r_size, motion_forward.v);
    } else if (picture_type == kPictureP) {
      motion_forward.h = motion_forward.v = 0;
    }
    if (motion_backward.is_set) {
      motion_backward.h = decode_motion_vector(motion_backward.r_size, motion_backward.h);
      motion_backward.v = decode_motion_vector(motion_backward.r_size, motion_backward.v);
    }
    predict_macroblock();
  }

  // A block pattern is read only when flagged. Intra macroblocks code all six blocks, and other
  // unflagged ones are prediction only.
  int pattern = 0;
  if ((macroblock_type & kMbPattern) != 0) {
    pattern = buffer.read_vlc(t.block_pattern);
  } else if (macroblock_intra) {
    pattern = 0x3F;
  }
  // Blocks 0..3 are luminance, 4 is Cb and 5 is Cr.
  for (int b = 0; b < 6; ++b) {
    if ((pattern & (1 << (5 - b))) != 0) decode_block(b);
  }
}

// Returns the new vector component in half-pel units, or whole pixels when full_px. The motion
// code is scaled by 2^r_size with r_size residual bits. E.g. r_size 1, code -3, residual 1: d =
// ((3 - 1) << 1) + 1 + 1 = 6, so -6.
int VideoDecoder::decode_motion_vector(int r_size, int previous) {
  const int fscale = 1 << r_size;
  const int code = buffer.read_vlc(tables().motion);
  int d = code;
  if (code != 0 && fscale != 1) {
    const int r = static_cast<int>(buffer.read_bits(r_size));
    d = ((std::abs(code) - 1) << r_size) + r + 1;
    if (code < 0) d = -d;
  }
  // The result wraps into -16 * fscale .. 16 * fscale - 1; with fscale 2, a value of 35 becomes 35
  // - 64 = -29.
  int value = previous + d;
  if (value > (fscale << 4) - 1) {
    value -= fscale << 5;
  } else if (value < -(fscale << 4)) {
    value += fscale << 5;
  }
  return value;
}

void VideoDecoder::predict_macroblock() {
  int fh = motion_forward.h, fv = motion_forward.v;
  // Full-pel vectors are doubled into the half-pel units that copy_block expects.
  if (motion_forward.full_px) {
    fh <<= 1;
    fv <<= 1;
  }
  if (picture_type == kPictureB) {
    int bh = motion_backward.h, bv = motion_backward.v;
    if (motion_backward.full_px) {
      bh <<= 1;
      bv <<= 1;
    }
    // With both directions, the forward prediction is written first and the backward one is
    // averaged into it; a lone direction is a plain copy.
    if (motion_forward.is_set) {
      copy_macroblock(forward, fh, fv, false);
      if (motion_backward.is_set) copy_macroblock(backward, bh, bv, true);
    } else {
      copy_macroblock(backward, bh, bv, false);
    }
  } else {
    copy_macroblock(forward, fh, fv, false);
  }
}

// Luminance uses the vector as it is. The two chrominance planes use it halved (truncating toward
// zero) and share one call, Cb lying chroma bytes after Cr.
void VideoDecoder::copy_macroblock(const FrameStore& source, int h, int v, bool average) {
  const std::size_t luma = static_cast<std::size_t>(luma_width) * luma_height;
  const std::size_t chroma = static_cast<std::size_t>(chroma_width) * chroma_height;
  copy_block(source.offset, current.offset, 0, 16, h, v, average);
  copy_block(source.offset + luma, current.offset + luma, chroma, 8, h / 2, v / 2, average);
}

void VideoDecoder::copy_block(std::size_t source_plane, std::size_t dest_plane, std::size_t next_plane, int bs, int h,
                              int v, bool average) {
  // hp and vp are the whole-pixel parts; >> floors, so h = -3 gives -2 with a half step. si and di
  // are the source and destination top-left indices within the plane.
  const std::int64_t dw = static_cast<std::int64_t>(mb_width) * bs;
  const int hp = h >> 1;
  const int vp = v >> 1;
  const bool odd_h = (h & 1) != 0;
  const bool odd_v = (v & 1) != 0;
  const std::int64_t si = (static_cast<std::int64_t>(mb_row) * bs + vp) * dw + static_cast<std::int64_t>(mb_col) * bs + hp;
  const std::int64_t di = (static_cast<std::int64_t>(mb_row) * dw + mb_col) * bs;
  // The largest top-left index whose bs rows still fit: (height - bs) rows down and bs before the
  // row's end. E.g. luminance 352x240: 352 * 225 - 16 = 79184.
  const std::int64_t max = dw * (static_cast<std::int64_t>(mb_height) * bs - bs + 1) - bs;
  if (si < 0 || di < 0 || si > max || di > max) return;  // points outside the plane
  // The half-pel reads of the last row may pass the plane by dw + 1 bytes;
  // the spare bytes after the last store cover that.
  const std::size_t last_read = source_plane + next_plane + static_cast<std::size_t>(si + (bs + 1) * dw + bs);
  // The last byte a half-pel read may touch, one row and one column past the block, and the end of
  // the destination block must both lie inside frames.
  if (last_read >= frames.size() || dest_plane + next_plane + static_cast<std::size_t>(di + bs * dw) > frames.size()) {
    return;
  }
  // The kernel is chosen by block size, the horizontal and vertical half-pel flags, and averaging;
  // each call covers one plane with the given row stride.
  const VideoKernels::Predictor predict = (bs == 16 ? kernels->predict16 : kernels->predict8)[odd_h][odd_v][average];
  std::uint8_t* const source_block = frames.data() + source_plane + si;
  std::uint8_t* const dest_block = frames.data() + dest_plane + di;
  predict(source_block, dest_block, static_cast<std::size_t>(dw));
  if (next_plane != 0) predict(source_block + next_plane, dest_block + next_plane, static_cast<std::size_t>(dw));
}

namespace {

// The level after an escape code and its run: 8 bits, or 16 when the first
// 8 are 0 or 128.
template <typename Take>
int escape_level(Take take) {
  // Examples: 0x05 is 5 and 0xFE is -2. A leading 0 makes the next 8 bits the level, 128..255 in
  // valid streams. A leading 128 gives the next 8 bits minus 256, -256..-129 in valid streams.
  // take reads from either the buffer or the window.
  const int level = take(8);
  if (level == 0) return take(8);
  if (level == 128) return take(8) - 256;
  return level > 128 ? level - 256 : level;
}

// The most bytes one block's coefficients can take: a DC of 16 bits and 65
// codes of at most 28 bits (an escape with a 16-bit level), with the 16 bytes
// that a refill reads ahead (8 from up to 8 bytes past the bits counted).
constexpr std::uint64_t kBlockBytes = 256;

}  // namespace

// Caches quantizer_scale times each matrix entry, separately for intra and non-intra, and
// recomputes only when quantizer_scale changes. The largest product, 31 * 255 = 7905, fits in
// int16.
const std::int16_t* VideoDecoder::quant_scales(bool intra) {
  QuantScales& q = quant_scales_[intra ? 1 : 0];
  if (q.quantizer_scale != quantizer_scale) {
    const auto& matrix = intra ? intra_quant_matrix : non_intra_quant_matrix;
    for (std::size_t i = 0; i < 64; ++i) q.scale[i] = static_cast<std::int16_t>(quantizer_scale * matrix[i]);
    q.quantizer_scale = quantizer_scale;
  }
  return q.scale.data();
}

void VideoDecoder::set_intra_dc(int b, int size, int bits) {
  int differential = 0;
  // A size-bit value with its top bit set is positive as it stands; otherwise it is negative, e.g.
  // size 3 with bits 010 gives 2 + 1 - 8 = -5.
  if (size > 0) differential = (bits & (1 << (size - 1))) != 0 ? bits : bits + 1 - (1 << size);
  // Valid streams keep the DC within 0..255; damaged ones must not overflow.
  int& predictor = dc_predictor[static_cast<std::size_t>(b < 4 ? 0 : b - 3)];
  predictor = std::clamp(predictor + differential, -4096, 4096);
}

void VideoDecoder::put_level(int z, int level) {
  // z is a raster position, already mapped through kZigZag.
  levels_[static_cast<std::size_t>(z)] = static_cast<std::int16_t>(level);
}

// Fills every entry with kUncoded, the value that decode_block also restores after its
// single-coefficient path.
void VideoDecoder::drop_levels() { levels_.fill(VideoKernels::kUncoded); }

// The bit-by-bit path, for blocks near the end of the buffered data, where every read is checked.
// It returns one past the last zigzag position coded, or -1 for a damaged block. E.g. an intra
// block with one code, run 2 level 3: n goes 1, then 3 (stored), then 4, and the end of block
// returns 4.
int VideoDecoder::read_levels(int b) {
  const VideoTables& t = tables();
  int n = 0;
  if (macroblock_intra) {
    const int size = buffer.read_vlc(b < 4 ? t.dc_size_luminance : t.dc_size_chrominance);
    set_intra_dc(b, size, size > 0 ? static_cast<int>(buffer.read_bits(size)) : 0);
    n = 1;
  }
  for (;;) {
    int run;
    int level;
    int code = buffer.read_vlc(t.coeff);
    // The first code of a non-intra block (n 0) cannot end the block, so "1" there is run 0 level
    // 1 with its sign next.
    if (code == 0x0001 && n > 0 && buffer.read_bits(1) == 0) break;  // end of block
    if (code == kCoeffEscape) {
      run = static_cast<int>(buffer.read_bits(6));
      level = escape_level([this](int count) { return static_cast<int>(buffer.read_bits(count)); });
    } else {
      run = code >> 8;
      level = code & 0xFF;
      if (buffer.read_bits(1) != 0) level = -level;
    }
    n += run;
    if (n < 0 || n > 63) {
      drop_levels();  // damaged: the block is left out
      return -1;
    }
    put_level(kZigZag[static_cast<std::size_t>(n)], level);
    ++coded_levels_;
    ++n;
  }
  return n;
}

// read_levels for a block whose bits are all in the buffer: the same
// reading through a 64-bit window of the bits and whole-code tables.
template <bool kIntra>
int VideoDecoder::read_buffered_levels(int b) {
  // The fast path behind decode_block's kBlockBytes check: the same result and coded count as
  // read_levels, with bit_index written back once at the end.
  const VideoTables& t = tables();
  const std::uint8_t* const data = buffer.bytes.data();
  // The next bits, most significant first: `valid` of them counted, then
  // the stream's next bits or zeros; the counted ones end at byte `next` of
  // the buffer. A refill tops them up to 56 or more without a branch. Its
  // load comes from where the refill before it left `next`, so that the load
  // does not wait for the codes read since the last refill; only the shift
  // that places the new bits does.
  const std::uint8_t* next = data + (buffer.bit_index >> 3);
  std::uint64_t window = 0;
  int valid = 0;
  auto position = [&] { return static_cast<std::uint64_t>(next - data) * 8 - static_cast<std::uint64_t>(valid); };
  auto refill = [&] {
    std::uint64_t word;
    std::memcpy(&word, next, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    // Bits below `valid` already hold the stream's next bits or zeros, so ORing in the same bits
    // loaded afresh leaves them right.
    window |= word >> valid;
    // Adds the whole bytes that fit below 64 bits, so valid + 8 * ((63 - valid) >> 3) equals valid
    // | 56 for any valid below 64. E.g. valid 10: 6 bytes are added and valid becomes 58.
    next += (63 - valid) >> 3;
    valid |= 56;
  };
  auto skip = [&](int count) {
    window <<= count;
    valid -= count;
  };
  auto take = [&](int count) {
    const auto bits = static_cast<int>(window >> (64 - count));
    skip(count);
    return bits;
  };

  // The first load starts at the byte holding bit_index, and the skip then drops the bits of that
  // byte already read.
  refill();
  skip(static_cast<int>(buffer.bit_index & 7));
  int n = 0;
  int coded = 0;
  if constexpr (kIntra) {
    // A DC size code and its value take at most 16 bits, well within the 49 or more left after the
    // first refill.
    const auto [size, length] = lookup_vlc(b < 4 ? t.dc_size_luminance : t.dc_size_chrominance, window);
    skip(length);
    set_intra_dc(b, size, size > 0 ? take(size) : 0);
    n = 1;
  } else if ((window >> 63) != 0) {
    // The first code of a non-intra block: "1" is run 0 level 1 at once.
    put_level(0, (window >> 62 & 1) != 0 ? -1 : 1);
    skip(2);
    n = 1;
    coded = 1;
  }
  // Positions past the 64-bit window never matter: coeff_index and the walk use only the top 17
  // bits.
  const CoeffEntry* table = t.coeff_lookup.data();
  // One code: false at the end of the block, or when the block is damaged
  // (n is then -1).
  auto code = [&] {
    CoeffEntry e = table[coeff_index(window)];
    int run;
    int level;
    if (e.run < 64) {
      run = e.run;
      level = e.level;
      skip(e.length);
    } else if (e.run == kCoeffEnd) {
      skip(e.length);
      return false;
    } else if (e.run == kCoeffWalk) {
      // A code the table could not resolve is walked from the tree's root over the window's top
      // bits.
      e = coeff_entry(t.coeff, window);
      run = e.run;
      level = e.level;
      skip(e.length);
    } else {
      // Escape: the 6-bit code, then a 6-bit run and an 8- or 16-bit level.
      skip(e.length);
      run = take(6);
      level = escape_level(take);
    }
    n += run;
    // run is never negative here, so only the upper bound needs checking.
    if (n > 63) {
      drop_levels();  // damaged: the block is left out
      n = -1;
      return false;
    }
    put_level(kZigZag[static_cast<std::size_t>(n)], level);
    ++coded;
    ++n;
    return true;
  };
  // Two codes per refill: each takes at most 28 bits (an escape with a
  // 16-bit level), and the refill leaves at least 56.
  refill();
  while (code() && code()) refill();
  coded_levels_ = coded;
  // position() is the byte count times 8 minus the bits still counted in the window, i.e. the
  // first bit not yet consumed.
  buffer.bit_index = position();
  return n;
}

void VideoDecoder::decode_block(int b) {
  int n;
  coded_levels_ = 0;
  // The table path needs kBlockBytes buffered from the current byte, because its loads run ahead
  // of the counted bits without checks.
  if ((buffer.bit_index >> 3) + kBlockBytes <= buffer.length) {
    n = macroblock_intra ? read_buffered_levels<true>(b) : read_buffered_levels<false>(b);
  } else {
    n = read_levels(b);
  }
  if (n < 0) return;

  std::size_t dest;
  int stride;
  if (b < 4) {
    stride = luma_width;
    // b & 1 moves to the right 8x8 half and b & 2 to the lower one. E.g. row 1, column 2, width
    // 352, block 3: 5664 + 8 + 2816 = 8488, that is row 24, column 40.
    dest = plane_offset(current, 0) + static_cast<std::size_t>(mb_row * luma_width + mb_col) * 16;
    if ((b & 1) != 0) dest += 8;
    if ((b & 2) != 0) dest += 8 * static_cast<std::size_t>(luma_width);
  } else {
    stride = chroma_width;
    // Block 4 goes to plane 2 (Cb) and block 5 to plane 1 (Cr).
    dest = plane_offset(current, b == 4 ? 2 : 1) + static_cast<std::size_t>(mb_row) * 8 * chroma_width +
           static_cast<std::size_t>(mb_col) * 8;
  }
  // The block's last row must end inside frames, or its levels are dropped and nothing is written.
  if (dest + 7 * static_cast<std::size_t>(stride) + 8 > frames.size()) {
    drop_levels();
    return;
  }
  if (macroblock_intra) {
    // The DC predictor is passed scaled by 256; n says how far the zigzag positions reach.
    kernels->intra_block(levels_.data(), n, quant_scales(true),
                         dc_predictor[static_cast<std::size_t>(b < 4 ? 0 : b - 3)] * 256, frames.data() + dest,
                         static_cast<std::size_t>(stride));
  } else if (coded_levels_ == 1 && n > 1) {
    // One coefficient, not the first: common in coarsely coded noise.
    const int z = kZigZag[static_cast<std::size_t>(n - 1)];
    // n - 1 is the only coded position, since coded_levels_ is 1.
    std::int16_t& level = levels_[static_cast<std::size_t>(z)];
    kernels->non_intra_single(level, z, quant_scales(false)[z], frames.data() + dest, static_cast<std::size_t>(stride));
    // Clears the one entry, so levels_ goes back to all kUncoded without a full fill.
    level = VideoKernels::kUncoded;
  } else {
    kernels->non_intra_block(levels_.data(), n, quant_scales(false), 0, frames.data() + dest,
                             static_cast<std::size_t>(stride));
  }
}

bool frame_to_rgba(const MpegFrame& frame, std::span<std::uint8_t> dest, std::size_t stride) {
  // The same, with the kernels that best_video_kernels() returns.
  return frame_to_rgba(frame, dest, stride, best_video_kernels());
}

bool frame_to_rgba(const MpegFrame& frame, std::span<std::uint8_t> dest, std::size_t stride,
                   const VideoKernels& kernels) {
  // Works in pairs of rows sharing one chroma row. With an odd height, the loop below leaves the
  // last luminance row out.
  const int cols = frame.width >> 1;
  const int rows = frame.height >> 1;
  // An empty frame needs nothing written and counts as success.
  if (cols <= 0 || rows <= 0) return true;
  // Rows hold 4 bytes per pixel; the last row only needs its 4 * width bytes, not a full stride.
  if (stride < 4 * static_cast<std::size_t>(frame.width) ||
      dest.size() < stride * (static_cast<std::size_t>(frame.height) - 1) + 4 * static_cast<std::size_t>(frame.width)) {
    return false;
  }
  const int yw = frame.y.width;
  const int cw = frame.cr.width;
  // Every plane must hold what the loop reads, so mismatched frames return false before anything
  // is written.
  if (frame.y.bytes.size() < static_cast<std::size_t>(yw) * 2 * rows ||
      frame.cr.bytes.size() < static_cast<std::size_t>(cw) * rows || frame.cb.bytes.size() < frame.cr.bytes.size() ||
      yw < 2 * cols || cw < cols) {
    return false;
  }
  for (int r = 0; r < rows; ++r) {
    const std::size_t ci = static_cast<std::size_t>(r) * cw;
    const std::size_t row = 2 * static_cast<std::size_t>(r);
    kernels.rgba_rows(frame.y.bytes.data() + row * yw, frame.y.bytes.data() + (row + 1) * yw,
                      frame.cb.bytes.data() + ci, frame.cr.bytes.data() + ci, dest.data() + row * stride,
                      dest.data() + (row + 1) * stride, cols);
  }
  return true;
}

// ---------------------------------------------------------------------------

std::optional<MpegFrame> MpegDecoder::decode_video() {
  // Decoders are set up from the stream's headers on first use; without them there is no frame.
  if (!init_decoders()) return std::nullopt;
  // A video packet type of 0 means the video stream's packets are dropped.
  if (demux->video_packet_type == 0) return std::nullopt;
  // Moves the video payloads that were queued while audio was being read into the video decoder's
  // buffer, before it reads.
  take_queued(0);
  if (!video) return std::nullopt;
  std::optional<MpegFrame> frame = video->decode();
  if (!frame) {
    // No picture may mean more data is needed or the stream has ended; note_failure decides which.
    note_failure();
    return std::nullopt;
  }
  // The decoder's time follows the picture just returned.
  time = frame->time;
  return frame;
}

}  // namespace torvane
