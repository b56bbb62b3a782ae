#pragma once
// MPEG-1 system streams (ISO/IEC 11172-1): the bit reader, the demultiplexer
// and the MpegDecoder that ties a file to its video and audio decoders.
//
// Entry point:
//   auto mpeg = MpegDecoder::open(path);         // none when unopenable
//   mpeg->demux->audio_packet_type = 0;          // optional: drop a stream
//   while (auto frame = mpeg->decode_video()) { ... }   (media/mpeg_video.h)
//   while (auto samples = mpeg->decode_audio()) { ... } (media/mpeg_audio.h)
//
// The file is streamed through one 128 KiB buffer; it is never read whole.
// Only packs, system headers and the packets of the first video stream
// (0xE0) and of one of the first four audio streams (0xC0..0xC3) are
// decoded; time stamps are not read (times come from counting pictures and
// audio frames). Packets of the stream whose decoder is not reading are
// queued for it. Nothing rewinds: a film is played again by opening it again.
//
// Every read is bounds-checked: a bit read past the buffered data returns 0
// and does not move, so damaged streams end or skip, they never read outside
// the buffers.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

struct DemuxState;

// A binary code tree for variable-length codes. Entry pairs (bit 0, bit 1)
// start at index 0; an entry with next > 0 leads to the pair at that index,
// otherwise its value is the result. Codes missing from the table end on an
// entry with value 0.
//
// `first` is the same tree looked up kFirstBits bits at a time: for each
// value of the next kFirstBits bits, the result and its code length, or
// (length 0) the index of the pair the walk reaches after those bits.
struct VlcTree {
  static constexpr int kFirstBits = 9;
  struct Entry {
    std::int16_t next = 0;
    std::int32_t value = 0;
  };
  struct First {
    std::int32_t value = 0;
    std::int16_t node = 0;
    std::uint8_t length = 0;
  };
  std::vector<Entry> entries;
  std::vector<First> first;
};

struct VlcCode {
  const char* bits;  // "0"/"1" characters, most significant first
  std::int32_t value;
};

// Builds a tree from its codes; the codes must form a prefix-free set.
VlcTree build_vlc_tree(std::span<const VlcCode> codes);

enum class BitSource { kNone, kFile, kMemory, kStream };

// A byte buffer read bit by bit (most significant bit first), refilled from
// its source: a file, a byte array, or one stream of a DemuxState.
// Invariant: bit_index <= 8 * length <= 8 * bytes.size().
struct BitBuffer {
  static constexpr std::size_t kCapacity = 131072;

  BitSource source = BitSource::kNone;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
  std::uint64_t file_left = 0;  // the most bytes the file may still give
  std::uint64_t file_limit = 0;  // the most bytes the file may give in all
  // Why the file's bytes ended before the file did: a read failed (the
  // system's reason), or the file goes on past its limit ("too large: more
  // than N bytes"). Empty while they did not.
  std::string read_error;
  std::vector<std::uint8_t> memory;  // the kMemory source's bytes
  std::uint64_t memory_pos = 0;
  std::shared_ptr<DemuxState> state;  // the kStream source
  int stream = 0;                     // 0 video, 1 audio

  std::vector<std::uint8_t> bytes;  // capacity bytes, zero-filled when made
  std::uint64_t bit_index = 0;
  std::uint64_t length = 0;
  std::uint64_t total_size = 0;  // 0 while the source's size is unknown
  bool has_ended = false;
  bool end_signalled = false;  // the stream source said no more data comes
  bool discard_read_bytes = true;
  bool clear_total_on_write = false;

  BitBuffer();
  // A buffer over a file of at most `limit` bytes; none when it cannot be
  // opened or is larger, and `why` (when given) says why. A file that grows
  // while it is read ends at the limit all the same.
  static std::optional<BitBuffer> for_file(const std::string& path, std::uint64_t limit, std::string* why = nullptr);
  // A buffer over a copy of `data`, read like a file.
  static BitBuffer for_memory(Bytes data);
  // A buffer fed with the payloads of stream 0 (video) or 1 (audio).
  static BitBuffer for_stream(std::shared_ptr<DemuxState> state, int stream);

  std::uint64_t capacity() const { return bytes.size(); }
  std::uint64_t unread_bits() const { return 8 * length - bit_index; }

  void load();
  // True when n unread bits are buffered, after loading while the source
  // delivers.
  bool has(std::uint64_t n) { return unread_bits() >= n || load_for(n); }
  std::uint32_t read_bits(int n) {
    if (n <= 0 || n > 32 || !has(static_cast<std::uint64_t>(n))) return 0;
    const std::uint32_t v = peek_bits(n);
    bit_index += static_cast<std::uint64_t>(n);
    return v;
  }
  void skip_bits(std::uint64_t n);
  int skip_bytes(std::uint8_t v);
  void align() { bit_index = (bit_index + 7) & ~std::uint64_t{7}; }
  // True when the next n bits are not all zero; at the end of the data the
  // bits left are read as if zeros followed.
  bool peek_non_zero(int n);
  int next_start_code();
  int find_start_code(int code);
  int has_start_code(int code);
  std::int32_t read_vlc(const VlcTree& tree) {
    // With 8 whole bytes buffered the code is looked up without loading.
    if ((bit_index >> 3) + 8 > length) return read_vlc_slow(tree);
    std::uint32_t bits = peek_bits(32);
    const VlcTree::First& f = tree.first[bits >> (32 - VlcTree::kFirstBits)];
    if (f.length > 0) {
      bit_index += f.length;
      return f.value;
    }
    bit_index += VlcTree::kFirstBits;
    bits <<= VlcTree::kFirstBits;
    std::size_t index = static_cast<std::size_t>(f.node);
    for (;;) {
      const VlcTree::Entry& e = tree.entries[index + (bits >> 31)];
      bits <<= 1;
      ++bit_index;
      if (e.next <= 0) return e.value;
      index = static_cast<std::size_t>(e.next);
    }
  }
  std::size_t write(Bytes data);
  void discard_read();
  void signal_end() {
    total_size = length;
    end_signalled = true;
  }

 private:
  // The next n bits (1..32); bits past `length` read as zeros.
  std::uint32_t peek_bits(int n) const {
    const std::uint64_t pos = bit_index >> 3;
    if (pos + 8 > length) return peek_bits_near_end(n);
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + pos, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return static_cast<std::uint32_t>((word << (bit_index & 7)) >> (64 - n));
  }
  std::uint32_t peek_bits_near_end(int n) const;
  bool load_for(std::uint64_t n);
  std::int32_t read_vlc_slow(const VlcTree& tree);
};

// One packet the demuxer returned: its stream id and its payload, which
// stays in the demuxer's buffer until the next decode call.
struct MpegPacket {
  int type = 0;
  std::uint64_t position = 0;  // byte offset of the payload in the buffer
  std::int64_t length = 0;
};

struct Demuxer {
  BitBuffer buffer;
  int start_code = -1;
  bool has_pack_header = false;
  bool has_system_header = false;
  bool header_done = false;
  int num_audio_streams = 0;
  int num_video_streams = 0;
  MpegPacket current;
  MpegPacket next;  // header read, payload not yet wholly buffered

  explicit Demuxer(BitBuffer b) : buffer(std::move(b)) {}
  bool has_headers();
  // The next packet of the streams read here, or none.
  std::optional<MpegPacket> decode();
  Bytes payload(const MpegPacket& p) const {
    return Bytes(buffer.bytes.data() + p.position, static_cast<std::size_t>(p.length));
  }

 private:
  std::optional<MpegPacket> decode_packet(int type);
  std::optional<MpegPacket> take_pending();
};

// A payload for the stream whose decoder was not reading, or the end marker.
struct QueuedPacket {
  std::vector<std::uint8_t> payload;
  bool end = false;
};

struct DemuxState {
  Demuxer demuxer;
  std::vector<QueuedPacket> video_queue;
  std::vector<QueuedPacket> audio_queue;
  int video_packet_type = 0;  // 0: that stream's packets are dropped
  int audio_packet_type = 0;
  bool video_present = false;
  bool audio_present = false;

  explicit DemuxState(BitBuffer file) : demuxer(std::move(file)) {}
};

struct VideoDecoder;
struct AudioDecoder;
struct MpegFrame;
struct MpegSamples;

struct MpegDecoder {
  double time = 0;
  std::unique_ptr<VideoDecoder> video;
  std::unique_ptr<AudioDecoder> audio;
  std::shared_ptr<DemuxState> demux;
  int audio_stream_index = 0;
  bool has_ended = false;
  bool has_decoders = false;

  MpegDecoder();
  ~MpegDecoder();
  MpegDecoder(MpegDecoder&&) noexcept;
  MpegDecoder& operator=(MpegDecoder&&) noexcept;

  // None only when the file cannot be opened or is larger than a film may
  // be (kMaxFilmFileBytes), and `why` (when given) says why; the stream ends
  // at that size.
  static std::optional<MpegDecoder> open(const std::string& path, std::string* why = nullptr);
  // The same over a copy of bytes held in memory.
  static MpegDecoder open_memory(Bytes data);

  bool init_decoders();
  void take_queued(int stream);
  // The next picture in display order (media/mpeg_video.h); it refers into
  // the decoder and stays valid until the next decode call.
  std::optional<MpegFrame> decode_video();
  // The next audio frame (media/mpeg_audio.h); it lives in the decoder and is
  // overwritten by the next call.
  const MpegSamples* decode_audio();

 private:
  static MpegDecoder from_buffer(BitBuffer buffer);
  // Writes the queued payloads into the buffer in queue order and empties the queue.
  static void feed_queued(std::vector<QueuedPacket>& queue, BitBuffer& target);
  void note_failure();
};

}  // namespace torvane
