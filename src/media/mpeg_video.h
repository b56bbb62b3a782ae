#pragma once
// MPEG-1 video (ISO/IEC 11172-2): sequence header, I-, P- and B-pictures,
// slices, macroblocks with half-pel motion compensation, 8x8 blocks with a
// fixed-point inverse DCT.
//
// Entry points:
//   std::optional<MpegFrame> f = mpeg.decode_video();   // display order
//   frame_to_rgba(*f, dest, 4 * f->width);
// or, over an elementary video stream held in memory:
//   VideoDecoder v(BitBuffer::for_memory(bytes));
//   while (auto f = v.decode()) { ... }
//
// The n-th picture returned (from 0) has the time n / frame_rate. A returned
// frame refers into the decoder's frame stores and is overwritten by later
// decoding. The first sequence header fixes the size and matrices; later ones
// are ignored. D-pictures, group-of-pictures headers, extensions, user data,
// aspect ratios and time stamps are not used. Damaged data leaves the
// affected macroblock or block unwritten and decoding goes on.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/mpeg_kernels.h"
#include "media/mpeg_system.h"

namespace torvane {

struct MpegPlane {
  std::span<const std::uint8_t> bytes;
  int width = 0;
  int height = 0;
};

struct MpegFrame {
  double time = 0;
  int width = 0;  // the picture's size; the planes are padded to macroblocks
  int height = 0;
  MpegPlane y;
  MpegPlane cr;
  MpegPlane cb;
};

struct MotionVector {
  int r_size = 0;
  bool full_px = false;
  bool is_set = false;
  int h = 0;
  int v = 0;
};

struct FrameStore {
  double time = 0;
  std::size_t offset = 0;  // of its Y plane in VideoDecoder::frames; Cr and Cb follow
};

struct VideoDecoder {
  // Pictures above this many macroblocks (1920x1088) are refused, so that a
  // header alone cannot demand a huge allocation.
  static constexpr int kMaxMacroblocks = 120 * 68;
  // Frame rate used for times when the header's rate code is reserved.
  static constexpr double kFallbackFrameRate = 25.0;

  BitBuffer buffer;
  int start_code = -1;
  bool has_sequence_header = false;
  int width = 0;
  int height = 0;
  int mb_width = 0;
  int mb_height = 0;
  int mb_size = 0;
  int luma_width = 0;
  int luma_height = 0;
  int chroma_width = 0;
  int chroma_height = 0;
  double frame_rate = 0;
  std::array<std::uint8_t, 64> intra_quant_matrix{};
  std::array<std::uint8_t, 64> non_intra_quant_matrix{};
  std::vector<std::uint8_t> frames;
  FrameStore current;
  FrameStore forward;
  FrameStore backward;
  bool has_reference_frame = false;
  int frames_decoded = 0;
  double time = 0;

  int picture_type = 0;
  int quantizer_scale = 0;
  bool slice_begin = false;
  int macroblock_address = 0;
  int mb_row = 0;
  int mb_col = 0;
  int macroblock_type = 0;
  bool macroblock_intra = false;
  std::array<int, 3> dc_predictor{};
  MotionVector motion_forward;
  MotionVector motion_backward;
  // The pixel work is done by these (plain C++ or SSE2; the same bytes).
  const VideoKernels* kernels = &best_video_kernels();

  explicit VideoDecoder(BitBuffer b) : buffer(std::move(b)) {}

  // Reads a sequence header after its start code; false when more data is
  // needed or the header is refused.
  bool decode_sequence_header();
  // The next picture in display order, or none (more data needed, or the end).
  std::optional<MpegFrame> decode();

 private:
  bool decode_picture();
  void decode_slice(int slice);
  void decode_macroblock();
  int decode_motion_vector(int r_size, int previous);
  void predict_macroblock();
  void copy_macroblock(const FrameStore& source, int h, int v, bool average);
  // The prediction of one plane's bs x bs block, and with `next_plane` not
  // 0 also of the plane that many bytes further on (the chroma planes share
  // their size, and so the checks).
  void copy_block(std::size_t source_plane, std::size_t dest_plane, std::size_t next_plane, int bs, int h, int v,
                  bool average);
  void decode_block(int b);
  // A block's levels into levels_: the index after the last one, or -1 when
  // the block is damaged (then nothing of it is kept).
  int read_levels(int b);
  template <bool kIntra>
  int read_buffered_levels(int b);
  // Updates the DC predictor of block b's plane.
  void set_intra_dc(int b, int size, int bits);
  void put_level(int z, int level);
  void drop_levels();
  // quantizer_scale times each entry of the intra or non-intra matrix.
  const std::int16_t* quant_scales(bool intra);
  std::size_t plane_offset(const FrameStore& store, int plane) const;
  MpegFrame frame_of(const FrameStore& store) const;

  struct QuantScales {
    int quantizer_scale = -1;  // what `scale` was worked out for
    std::array<std::int16_t, 64> scale{};
  };
  std::array<QuantScales, 2> quant_scales_;  // non-intra, intra
  // How many levels the block being read has.
  int coded_levels_ = 0;
  // The levels of the block being read (see VideoKernels).
  std::array<std::int16_t, 64> levels_ = [] {
    std::array<std::int16_t, 64> all;
    all.fill(VideoKernels::kUncoded);
    return all;
  }();
};

// Writes the picture as 4-byte pixels (red, green, blue; the fourth byte is
// left as it is) into rows `stride` bytes apart. False, and nothing written,
// when `dest` is smaller than height rows or stride is below 4 * width.
bool frame_to_rgba(const MpegFrame& frame, std::span<std::uint8_t> dest, std::size_t stride);
bool frame_to_rgba(const MpegFrame& frame, std::span<std::uint8_t> dest, std::size_t stride,
                   const VideoKernels& kernels);

}  // namespace torvane
