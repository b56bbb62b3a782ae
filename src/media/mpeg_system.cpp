/*
 * Reads MPEG-1 system streams. A BitBuffer gives bit-level reads over a file, over a copy of
 * memory or over one stream of a shared demuxer, and the Demuxer parses pack, system and packet
 * headers from its own BitBuffer. MpegDecoder keeps that Demuxer in a DemuxState shared by its
 * video and audio decoders. When a decoder's stream buffer loads, it pulls packets from the
 * demuxer, writes its own payloads and queues the other stream's, which feed_queued or take_queued
 * hand over later. build_vlc_tree builds the tables that variable-length codes are read with.
 */
#include "media/mpeg_system.h"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "media/mpeg_audio.h"
#include "media/mpeg_video.h"
#include "res/files.h"

namespace torvane {

// Each node is a pair of entries: the one for bit 0, then the one for bit 1. An entry's next is
// the index of its child pair, and 0 or less marks a leaf holding value. Example: the code "10"
// alone sets entries[1].next = 2, grows the table to 4 and puts its value in entries[2].
VlcTree build_vlc_tree(std::span<const VlcCode> codes) {
  VlcTree tree;
  tree.entries.resize(2);
  for (const VlcCode& code : codes) {
    std::size_t node = 0;
    for (const char* p = code.bits; *p != 0; ++p) {
      const std::size_t slot = node + (*p == '1' ? 1 : 0);
      if (p[1] == 0) {
        tree.entries[slot].value = code.value;
        break;
      }
      if (tree.entries[slot].next == 0) {
        tree.entries[slot].next = static_cast<std::int16_t>(tree.entries.size());
        tree.entries.resize(tree.entries.size() + 2);
      }
      node = static_cast<std::size_t>(tree.entries[slot].next);
    }
  }
  // For each kFirstBits-bit prefix, first holds the value and its bit length when a leaf is
  // reached within the prefix. Otherwise it holds length 0 and the node from which the bit-by-bit
  // walk continues. Slots no code reaches count as leaves, since their next is 0.
  tree.first.resize(std::size_t{1} << VlcTree::kFirstBits);
  for (std::size_t prefix = 0; prefix < tree.first.size(); ++prefix) {
    VlcTree::First& f = tree.first[prefix];
    std::size_t index = 0;
    for (int bit = VlcTree::kFirstBits - 1; bit >= 0; --bit) {
      const VlcTree::Entry& e = tree.entries[index + ((prefix >> bit) & 1)];
      if (e.next <= 0) {
        f.value = e.value;
        f.length = static_cast<std::uint8_t>(VlcTree::kFirstBits - bit);
        break;
      }
      index = static_cast<std::size_t>(e.next);
    }
    if (f.length == 0) f.node = static_cast<std::int16_t>(index);
  }
  return tree;
}

// ---------------------------------------------------------------------------
// BitBuffer

BitBuffer::BitBuffer() : bytes(kCapacity, 0) {}

// The file is refused when it cannot be opened or is larger than limit, and why gets the reason.
// file_left caps the bytes load will ever read at limit.
std::optional<BitBuffer> BitBuffer::for_file(const std::string& path, std::uint64_t limit, std::string* why) {
  ReadableFile opened(path);
  const auto refused = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (!opened) return refused(opened.error());
  if (opened.size() > limit) return refused(too_large_reason(opened.size()));
  // The descriptor now belongs to the FILE, so it is closed by hand only when fdopen fails.
  const int fd = opened.release();
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    return refused(std::system_category().message(error));
  }
  BitBuffer b;
  b.source = BitSource::kFile;
  b.file.reset(f);
  b.file_left = limit;
  b.file_limit = limit;
  // total_size stays 0 when seeking cannot find the end; elsewhere 0 is treated as an unknown
  // size.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    b.total_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  }
  std::fseek(f, 0, SEEK_SET);
  return b;
}

BitBuffer BitBuffer::for_memory(Bytes data) {
  BitBuffer b;
  b.source = BitSource::kMemory;
  b.memory.assign(data.begin(), data.end());
  b.total_size = data.size();
  return b;
}

BitBuffer BitBuffer::for_stream(std::shared_ptr<DemuxState> state, int stream) {
  BitBuffer b;
  b.source = BitSource::kStream;
  b.state = std::move(state);
  b.stream = stream;
  // A stream buffer's size is never known ahead. Each write clears total_size and any end signal,
  // since more data has arrived.
  b.clear_total_on_write = true;
  return b;
}

// Drops the bytes already read wholly and keeps the bit offset within the current byte. Example:
// bit_index 19 with length 10 moves bytes 2..9 to the front, leaving length 8 and bit_index 3.
void BitBuffer::discard_read() {
  const std::uint64_t p = bit_index >> 3;
  if (p == 0) return;
  if (p >= length) {
    bit_index = 0;
    // Everything buffered has been read, so the buffer empties.
    if (total_size != 0) total_size = total_size > length ? total_size - length : 0;
    length = 0;
    return;
  }
  std::memmove(bytes.data(), bytes.data() + p, static_cast<std::size_t>(length - p));
  length -= p;
  bit_index &= 7;
  // total_size always counts from the start of the buffer.
  if (total_size != 0) total_size = total_size > p ? total_size - p : 0;
}

void BitBuffer::load() {
  switch (source) {
    case BitSource::kNone:
      return;
    case BitSource::kFile:
    case BitSource::kMemory: {
      if (discard_read_bytes) discard_read();
      // A look-ahead (discarding off) may need more than one buffer of data;
      // the buffer then grows, at most to what the source still holds.
      if (length == capacity() && !discard_read_bytes && length < total_size) {
        bytes.resize(static_cast<std::size_t>(std::min(2 * capacity(), total_size)), 0);
      }
      const std::uint64_t free_space = capacity() - length;
      if (free_space == 0) return;  // nothing to do; the source has not ended
      std::uint64_t got = 0;
      if (source == BitSource::kFile) {
        // file_left reaching 0 means limit bytes were read. If the file still has a byte after
        // that, it is recorded as too large.
        const std::uint64_t want = std::min(free_space, file_left);
        while (got < want) {
          const std::size_t n =
              std::fread(bytes.data() + length + got, 1, static_cast<std::size_t>(want - got), file.get());
          if (n == 0) break;
          got += n;
        }
        file_left -= got;
        if (got < want && std::ferror(file.get()) && read_error.empty()) {
          read_error = std::system_category().message(errno);
        } else if (want == 0 && read_error.empty() && std::fgetc(file.get()) != EOF) {
          read_error = fmt::format("too large: more than {} bytes", file_limit);
        }
      } else {
        ByteCursor cursor(memory, memory_pos);
        const Bytes chunk = cursor.bytes(std::min(free_space, cursor.remaining()));
        if (!chunk.empty()) std::memcpy(bytes.data() + length, chunk.data(), chunk.size());
        got = chunk.size();
        memory_pos += got;
      }
      length += got;
      // Only a load that adds nothing marks the end; a full buffer returned earlier without
      // reaching here.
      if (got == 0) has_ended = true;
      return;
    }
    case BitSource::kStream: {
      if (discard_read_bytes) discard_read();
      // Both streams' buffers share this demuxer. The loop reads packets until one of its own type
      // arrives. It queues the other stream's packets only while that stream is present and drops
      // every other packet.
      std::shared_ptr<DemuxState> st = state;
      const bool video = stream == 0;
      const int own = video ? st->video_packet_type : st->audio_packet_type;
      const int other = video ? st->audio_packet_type : st->video_packet_type;
      const bool other_present = video ? st->audio_present : st->video_present;
      std::vector<QueuedPacket>& other_queue = video ? st->audio_queue : st->video_queue;
      for (;;) {
        const std::optional<MpegPacket> packet = st->demuxer.decode();
        if (!packet) {
          if (st->demuxer.buffer.has_ended) {
            signal_end();
            // The other stream learns of the end through an end marker in its queue.
            if (other_present) other_queue.push_back(QueuedPacket{{}, true});
          }
          return;
        }
        if (own != 0 && packet->type == own) {
          if (packet->length == 0) continue;
          write(st->demuxer.payload(*packet));
          return;
        }
        if (other != 0 && packet->type == other && other_present) {
          const Bytes payload = st->demuxer.payload(*packet);
          other_queue.push_back(QueuedPacket{{payload.begin(), payload.end()}, false});
        }
      }
    }
  }
}

// Returns whether n unread bits are available. It stops loading once a load neither adds unread
// bits nor grows length.
bool BitBuffer::load_for(std::uint64_t n) {
  // Keep loading while the source delivers: a stream source adds one packet
  // per load, and a packet may be small.
  for (;;) {
    const std::uint64_t before = unread_bits();
    const std::uint64_t before_length = length;
    load();
    if (unread_bits() >= n) return true;
    if (unread_bits() <= before && length <= before_length) break;
  }
  // has_ended is set only when all of a known or signalled size is buffered.
  if ((total_size != 0 || end_signalled) && length == total_size) has_ended = true;
  return false;
}

// Reads n bits (at most 32) from a 40-bit window over the five bytes at the read position, with
// bytes past length read as 0. Example: offset 3 and n 5 shift the window right by 32, leaving
// bits 3..7 of the first byte.
std::uint32_t BitBuffer::peek_bits_near_end(int n) const {
  const std::uint64_t pos = bit_index >> 3;
  const int offset = static_cast<int>(bit_index & 7);
  std::uint64_t acc = 0;
  for (std::uint64_t i = 0; i < 5; ++i) {
    acc = (acc << 8) | (pos + i < length ? bytes[pos + i] : 0u);
  }
  const std::uint64_t mask = (std::uint64_t{1} << n) - 1;
  return static_cast<std::uint32_t>((acc >> (40 - offset - n)) & mask);
}

void BitBuffer::skip_bits(std::uint64_t n) {
  // Bits past the available data are never skipped: bit_index moves only when has(n) is true.
  if (has(n)) bit_index += n;
}

// Aligns to a byte, then passes and counts the bytes equal to v.
int BitBuffer::skip_bytes(std::uint8_t v) {
  align();
  int count = 0;
  while (has(8) && bytes[bit_index >> 3] == v) {
    bit_index += 8;
    ++count;
  }
  return count;
}

bool BitBuffer::peek_non_zero(int n) {
  if (has(static_cast<std::uint64_t>(n))) return peek_bits(n) != 0;
  // At the end of the data the bits left count, followed by zeros, as if an
  // end code followed.
  return has_ended && unread_bits() > 0 && peek_bits(n) != 0;
}

// Returns the byte after the next 00 00 01 prefix, with bit_index just past that byte. Returns -1
// when 40 bits can no longer be had.
int BitBuffer::next_start_code() {
  align();
  for (;;) {
    if (unread_bits() < 40 && !has(40)) return -1;
    // A start code at a position with 5 bytes buffered from it, found by
    // looking for its 01 byte.
    const std::uint64_t p = bit_index >> 3;
    const std::uint64_t end = length - 4;  // positions p..end-1 have 5 bytes
    const std::uint8_t* data = bytes.data();
    const std::uint8_t* one = data + p + 2;
    auto next_one = [&] {
      return static_cast<const std::uint8_t*>(std::memchr(one, 1, static_cast<std::size_t>(data + end + 2 - one)));
    };
    while ((one = next_one()) != nullptr) {
      // Example: bytes 00 00 01 B3 at p find the 01 at p+2, set bit_index to 8 x (p + 4) and
      // return 0xB3.
      if (one[-1] == 0 && one[-2] == 0) {
        bit_index = 8 * static_cast<std::uint64_t>(one - data) + 16;
        return one[1];
      }
      ++one;
    }
    // No prefix was found. The last four bytes are kept, since a prefix may straddle them and the
    // next load, and only 32 bits remain, so the next pass asks for more data.
    bit_index = 8 * end;
  }
}

int BitBuffer::find_start_code(int code) {
  for (;;) {
    const int found = next_start_code();
    if (found == code || found == -1) return found;
  }
}

// A look-ahead that returns the found code or -1. Discarding is off while it searches, so the
// bytes passed over stay buffered, and the read position is then put back.
int BitBuffer::has_start_code(int code) {
  const std::uint64_t saved_index = bit_index;
  const bool saved_discard = discard_read_bytes;
  discard_read_bytes = false;
  const int found = find_start_code(code);
  bit_index = saved_index;
  discard_read_bytes = saved_discard;
  return found;
}

// Walks from the root one bit per step until an entry with next of 0 or less.
std::int32_t BitBuffer::read_vlc_slow(const VlcTree& tree) {
  std::size_t index = 0;
  for (;;) {
    const VlcTree::Entry& e = tree.entries[index + read_bits(1)];
    if (e.next <= 0) return e.value;
    index = static_cast<std::size_t>(e.next);
  }
}

// Capacity doubles until the data fits after the buffered bytes. has_ended clears, and the whole
// of data is always taken.
std::size_t BitBuffer::write(Bytes data) {
  if (discard_read_bytes) discard_read();
  if (clear_total_on_write) {
    total_size = 0;
    end_signalled = false;
  }
  std::uint64_t cap = capacity();
  while (cap - length < data.size()) cap *= 2;
  if (cap != capacity()) bytes.resize(static_cast<std::size_t>(cap), 0);
  if (!data.empty()) std::memcpy(bytes.data() + length, data.data(), data.size());
  length += data.size();
  has_ended = false;
  return data.size();
}

// ---------------------------------------------------------------------------
// Demuxer

namespace {
// Stream ids that follow the 00 00 01 prefix; audio packets use kFirstAudio plus a stream index.
constexpr int kPackStart = 0xBA;
constexpr int kSystemHeader = 0xBB;
constexpr int kPrivate1 = 0xBD;
constexpr int kFirstVideo = 0xE0;
constexpr int kFirstAudio = 0xC0;
}  // namespace

// Resumable. When data runs short, start_code keeps the code already found, so the next call reads
// the header without searching again.
bool Demuxer::has_headers() {
  if (header_done) return true;
  while (!has_pack_header) {
    if (start_code != kPackStart && buffer.find_start_code(kPackStart) == -1) return false;
    start_code = kPackStart;
    if (!buffer.has(64)) return false;
    start_code = -1;
    // The first four of the 64 bits must be 0010. Any other value fails with start_code at -1, so
    // the next call searches anew.
    if (buffer.read_bits(4) != 0x2) return false;  // not an MPEG-1 pack
    buffer.skip_bits(60);
    has_pack_header = true;
  }
  while (!has_system_header) {
    if (start_code != kSystemHeader && buffer.find_start_code(kSystemHeader) == -1) return false;
    start_code = kSystemHeader;
    if (!buffer.has(56)) return false;
    start_code = -1;
    // The system header's 16-bit length and the 24 bits after it are passed over. The 6-bit audio
    // count and 5-bit video count are kept, and the 5 bits between them are skipped.
    buffer.skip_bits(16);
    buffer.skip_bits(24);
    num_audio_streams = static_cast<int>(buffer.read_bits(6));
    buffer.skip_bits(5);
    num_video_streams = static_cast<int>(buffer.read_bits(5));
    has_system_header = true;
  }
  header_done = true;
  return true;
}

// A packet becomes current only once its whole payload is buffered; position is the byte index
// where that payload starts.
std::optional<MpegPacket> Demuxer::take_pending() {
  if (!buffer.has(8 * static_cast<std::uint64_t>(next.length))) return std::nullopt;
  current = next;
  current.position = buffer.bit_index >> 3;
  next = MpegPacket{};
  return current;
}

// Reads a packet header after its start code. Returns the packet, none when
// more data is needed (start_code keeps the code) or an invalid marker: a
// packet with type -1, after which the scan goes on.
std::optional<MpegPacket> Demuxer::decode_packet(int type) {
  // Nothing is read until 128 bits are buffered. If fewer are there, start_code keeps type so that
  // decode resumes here.
  if (!buffer.has(128)) {
    start_code = type;
    return std::nullopt;
  }
  start_code = -1;
  // length counts the bytes after this field; each header field read is subtracted, leaving the
  // payload size.
  std::int64_t length = buffer.read_bits(16);
  length -= buffer.skip_bytes(0xFF);
  // 01 starts a field that is passed over: the 2 bits read plus 16 more, whose last 2 are the
  // start of the next four-bit field.
  if (buffer.read_bits(2) == 0x1) {
    buffer.skip_bits(16);
    length -= 2;
  }
  // Either way, this read takes the last two bits of a four-bit field whose first two are already
  // consumed. 10 takes 36 more bits (5 bytes in all), 11 takes 76 (10 bytes) and 00 takes 4 (1
  // byte).
  switch (buffer.read_bits(2)) {
    case 0x2:
      buffer.skip_bits(36);
      length -= 5;
      break;
    case 0x3:
      buffer.skip_bits(76);
      length -= 10;
      break;
    case 0x0:
      buffer.skip_bits(4);
      length -= 1;
      break;
    default:
      return MpegPacket{-1, 0, 0};
  }
  // A header longer than its own packet length is damage: skip the packet.
  if (length < 0) return MpegPacket{-1, 0, 0};
  next = MpegPacket{type, 0, length};
  return take_pending();
}

// Returns the next video, private 1 or audio (C0 to C3) packet once its payload is buffered. First
// it skips the previous packet's payload, which was left in the buffer for the caller.
std::optional<MpegPacket> Demuxer::decode() {
  if (!has_headers()) return std::nullopt;
  if (current.length > 0) {
    if (!buffer.has(8 * static_cast<std::uint64_t>(current.length))) return std::nullopt;
    buffer.skip_bits(8 * static_cast<std::uint64_t>(current.length));
    current.length = 0;
  }
  // A header that was already read, waiting for its payload.
  if (next.type != 0) return take_pending();
  int code = start_code;
  for (;;) {
    if (code == -1) {
      code = buffer.next_start_code();
      if (code == -1) return std::nullopt;
    }
    // Any other start code is passed over, and the scan resumes after it.
    const bool wanted = code == kFirstVideo || code == kPrivate1 || (code >= kFirstAudio && code <= kFirstAudio + 3);
    if (wanted) {
      std::optional<MpegPacket> packet = decode_packet(code);
      if (!packet || packet->type != -1) return packet;
    }
    code = -1;
  }
}

// ---------------------------------------------------------------------------
// MpegDecoder

MpegDecoder::MpegDecoder() = default;
MpegDecoder::~MpegDecoder() = default;
MpegDecoder::MpegDecoder(MpegDecoder&&) noexcept = default;
MpegDecoder& MpegDecoder::operator=(MpegDecoder&&) noexcept = default;

// The result of has_headers is not checked. init_decoders tries again and returns false while the
// headers are incomplete, leaving has_decoders unset.
MpegDecoder MpegDecoder::from_buffer(BitBuffer buffer) {
  MpegDecoder d;
  d.demux = std::make_shared<DemuxState>(std::move(buffer));
  d.demux->demuxer.has_headers();
  d.init_decoders();
  return d;
}

// Files larger than kMaxFilmFileBytes are refused, and why gets the reason.
std::optional<MpegDecoder> MpegDecoder::open(const std::string& path, std::string* why) {
  std::optional<BitBuffer> buffer = BitBuffer::for_file(path, kMaxFilmFileBytes, why);
  if (!buffer) return std::nullopt;
  return from_buffer(std::move(*buffer));
}

MpegDecoder MpegDecoder::open_memory(Bytes data) { return from_buffer(BitBuffer::for_memory(data)); }

bool MpegDecoder::init_decoders() {
  if (has_decoders) return true;
  Demuxer& demuxer = demux->demuxer;
  if (!demuxer.has_headers()) return false;
  // Both streams are routed before either decoder reads, so that the packets
  // one decoder's first reads pass over are queued for the other.
  const bool want_video = demuxer.num_video_streams > 0;
  const bool want_audio = demuxer.num_audio_streams > 0;
  if (want_video) {
    demux->video_packet_type = kFirstVideo;
    demux->video_present = true;
  }
  if (want_audio) {
    // Of the audio streams, only the one at audio_stream_index is routed.
    demux->audio_packet_type = kFirstAudio + audio_stream_index;
    demux->audio_present = true;
  }
  if (want_video && !video) {
    video = std::make_unique<VideoDecoder>(BitBuffer::for_stream(demux, 0));
    // The sequence header (code 0xB3) is decoded only when the search finds it.
    video->start_code = video->buffer.find_start_code(0xB3);
    if (video->start_code == 0xB3) video->decode_sequence_header();
  }
  if (want_audio && !audio) {
    // The audio packets the video decoder passed over come before those the
    // audio decoder's first read takes from the file.
    BitBuffer buffer = BitBuffer::for_stream(demux, 1);
    feed_queued(demux->audio_queue, buffer);
    audio = std::make_unique<AudioDecoder>(std::move(buffer));
  }
  has_decoders = true;
  return true;
}

// Swaps the queue into a local vector first, so the queue is left empty. Payloads are written in
// order, and an end marker becomes signal_end.
void MpegDecoder::feed_queued(std::vector<QueuedPacket>& queue, BitBuffer& target) {
  std::vector<QueuedPacket> taken;
  std::swap(taken, queue);
  for (const QueuedPacket& p : taken) {
    if (p.end) {
      target.signal_end();
    } else {
      target.write(p.payload);
    }
  }
}

// When no decoder exists for the stream, its queued packets are dropped.
void MpegDecoder::take_queued(int stream) {
  std::vector<QueuedPacket>& queue = stream == 0 ? demux->video_queue : demux->audio_queue;
  BitBuffer* target = nullptr;
  if (stream == 0 && video) target = &video->buffer;
  if (stream == 1 && audio) target = &audio->buffer;
  if (target == nullptr) {
    queue.clear();
    return;
  }
  feed_queued(queue, *target);
}

void MpegDecoder::note_failure() {
  // A failure counts as the end only once the demuxer's input has ended; otherwise has_ended is
  // left as it is.
  if (demux->demuxer.buffer.has_ended) has_ended = true;
}

}  // namespace torvane
