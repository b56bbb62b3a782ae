/*
 * Tests the system-stream layer: the Demuxer that returns typed packets and their payloads, the
 * BitBuffer that reads bits, finds start codes, limits file size and reports its end, and the
 * MpegDecoder that decides from the opening pack and system header which decoders to make.
 * Hand-made streams are built with ByteWriter by appending pack, system_header and packet pieces
 * in order; demux_all drains a Demuxer over the result. The last tests use films made by the
 * fixture helpers to check interleaved decoding and damaged input.
 */
#include "media/mpeg_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media/mpeg_audio.h"
#include "media/mpeg_video.h"
#include "support/bytes.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::ByteWriter;

// Hand-made system streams.
void pack(ByteWriter& w, bool mpeg2 = false) {
  // The mpeg2 flag chooses a different fixed body; the decoder test expects such a stream to be
  // refused.
  w.u32be(0x000001BA);
  if (mpeg2) {
    w.raw(std::vector<std::uint8_t>{0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8});
  } else {
    w.raw(std::vector<std::uint8_t>{0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01});
  }
}

void system_header(ByteWriter& w, int audio_bound, int video_bound) {
  // The length field counts the bytes after it: 3 + 1 + 1 + 1 + 6 = 12.
  w.u32be(0x000001BB).u16be(6 + 6);
  w.raw(std::vector<std::uint8_t>{0x80, 0x00, 0x01});
  // audio_bound goes two bits up with the low bit set, e.g. 1 gives 0x05. video_bound is ORed into
  // 0x20, so 0 gives 0x20. The decoder tests depend on these counts.
  w.u8(static_cast<std::uint8_t>(audio_bound << 2 | 0x01));
  w.u8(static_cast<std::uint8_t>(0x20 | video_bound));
  w.u8(0xFF);
  w.raw(std::vector<std::uint8_t>{0xE0, 0xE0, 0x20, 0xC0, 0xC0, 0x20});
}

// The bytes between a packet's length field and its payload.
struct PacketHeader {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// The default header of packet(): one byte and no time stamp.
const PacketHeader kNoTimeStamp{"NoTimeStamp", {0x0F}};
// Every header here is tried with the same three packets; each name becomes a test name.
const PacketHeader kHeaders[] = {
    kNoTimeStamp,
    {"Pts", {0x21, 0x00, 0x01, 0x00, 0x01}},
    {"PtsDts", {0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01}},
    {"StdBuffer", {0x60, 0x2E, 0x0F}},
    {"StdBufferPts", {0x60, 0x2E, 0x21, 0x00, 0x01, 0x00, 0x01}},
    {"Stuffing", {0xFF, 0xFF, 0xFF, 0x0F}},
    {"StuffingStdPtsDts", {0xFF, 0xFF, 0x60, 0x2E, 0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01}},
};

// The packet code is 0x100 ORed with the stream number. The length field is header plus payload
// plus length_change, so a test can write a length that is too short or that runs past the file.
void packet(ByteWriter& w, int stream, const std::vector<std::uint8_t>& payload,
            const std::vector<std::uint8_t>& header = kNoTimeStamp.bytes, int length_change = 0) {
  w.u32be(0x00000100u | static_cast<std::uint32_t>(stream));
  // Lengths must fit 16 bits: 1 + 10 + 60000 = 60011 does.
  w.u16be(static_cast<std::uint16_t>(static_cast<int>(header.size() + payload.size()) + length_change));
  w.raw(header).raw(payload);
}

std::vector<std::uint8_t> payload_of(int seed, std::size_t size) {
  std::vector<std::uint8_t> p(size);
  // Every byte lies in 2..252, so a payload holds no zero byte and can never contain a start-code
  // prefix. Seed 1, i = 0 gives 31 % 251 + 2 = 33.
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>((seed * 31 + i * 7) % 251 + 2);
  return p;
}

struct Returned {
  int type;
  std::vector<std::uint8_t> payload;
  // The defaulted equality lets whole vectors of results be compared in one EXPECT_EQ.
  bool operator==(const Returned&) const = default;
};

std::vector<Returned> demux_all(const std::vector<std::uint8_t>& bytes) {
  Demuxer demuxer(BitBuffer::for_memory(bytes));
  std::vector<Returned> out;
  while (auto p = demuxer.decode()) {
    const Bytes payload = demuxer.payload(*p);
    // The payload is copied into an owned vector, so each entry keeps its own bytes.
    out.push_back({p->type, {payload.begin(), payload.end()}});
    // The cap ends the loop if a demuxer keeps returning packets.
    if (out.size() > 1000) break;
  }
  return out;
}

class PacketHeaders : public ::testing::TestWithParam<PacketHeader> {};

TEST_P(PacketHeaders, PayloadIsWhatFollowsTheHeader) {
  ByteWriter w;
  pack(w);
  system_header(w, 1, 1);
  const auto video = payload_of(1, 300);
  const auto audio = payload_of(2, 17);
  packet(w, 0xE0, video, GetParam().bytes);
  packet(w, 0xC0, audio, GetParam().bytes);
  packet(w, 0xBD, payload_of(3, 9), GetParam().bytes);
  // The eight zero bytes keep the final code out of the last four bytes, where the BitBuffer test
  // shows a start code is not found.
  w.u32be(0x000001B9).zeros(8);
  EXPECT_EQ(demux_all(w.bytes()),
            (std::vector<Returned>{{0xE0, video}, {0xC0, audio}, {0xBD, payload_of(3, 9)}}));
}

INSTANTIATE_TEST_SUITE_P(Variants, PacketHeaders, ::testing::ValuesIn(kHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the last audio packet may come back. A second video stream, padding, another audio stream,
// an unknown code, a bad time-stamp marker and a length shorter than its header are all passed
// over, and the pack after them resynchronises.
TEST(Demuxer, PassesOverOtherStreamsAndDamagedPackets) {
  ByteWriter w;
  pack(w);
  system_header(w, 1, 1);
  packet(w, 0xE1, payload_of(1, 40));  // second video stream
  packet(w, 0xBE, std::vector<std::uint8_t>(30, 0xFF));  // padding
  packet(w, 0xC4, payload_of(2, 40));  // fifth audio stream
  w.u32be(0x000001B0).u32be(0x12345678);  // a code the demuxer does not know
  packet(w, 0xE0, payload_of(3, 20), {0x1F});  // time-stamp marker 01: invalid
  // The header is 5 bytes and the payload 20, so a change of -22 leaves a length of 3.
  packet(w, 0xE0, payload_of(4, 20), {0x21, 0, 1, 0, 1}, -22);  // length shorter than its header
  pack(w);
  packet(w, 0xC0, payload_of(5, 25));
  w.u32be(0x000001B9).zeros(8);
  EXPECT_EQ(demux_all(w.bytes()), (std::vector<Returned>{{0xC0, payload_of(5, 25)}}));
}

TEST(Demuxer, TruncatedStreamsReturnOnlyWholePackets) {
  ByteWriter w;
  pack(w);
  system_header(w, 1, 1);
  packet(w, 0xE0, payload_of(1, 100));
  // The offset just past the first packet's payload.
  const std::size_t first_end = w.size();
  packet(w, 0xE0, payload_of(2, 100));
  const std::vector<std::uint8_t> whole = w.bytes();
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto returned = demux_all(part);
    // A packet is returned once its payload is wholly there.
    std::size_t expected = cut >= first_end ? 1 : 0;
    if (cut == whole.size()) expected = 2;
    EXPECT_EQ(returned.size(), expected) << "cut at " << cut;
  }
}

TEST(Demuxer, PacketLengthBeyondTheFileIsNotReturned) {
  ByteWriter w;
  pack(w);
  system_header(w, 1, 1);
  packet(w, 0xC0, payload_of(1, 10));
  // The length is 60000 more than the bytes written, so the packet runs past the end of the data.
  packet(w, 0xE0, payload_of(2, 10), kNoTimeStamp.bytes, 60000);
  Demuxer demuxer(BitBuffer::for_memory(w.bytes()));
  ASSERT_TRUE(demuxer.decode().has_value());
  EXPECT_FALSE(demuxer.decode().has_value());
  // A second call after the end still returns nothing.
  EXPECT_FALSE(demuxer.decode().has_value());
  EXPECT_TRUE(demuxer.buffer.has_ended);
}

TEST(MpegDecoder, StreamsThatAreNotMpeg1SystemStreamsGiveNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  ByteWriter mpeg2;
  pack(mpeg2, true);
  system_header(mpeg2, 1, 1);
  packet(mpeg2, 0xE0, payload_of(1, 50));
  ByteWriter no_system_header;
  pack(no_system_header);
  packet(no_system_header, 0xE0, payload_of(1, 50));
  const Case cases[] = {
      {"empty", {}},
      {"text", std::vector<std::uint8_t>(5000, 'x')},
      {"mpeg2 pack", mpeg2.bytes()},
      {"no system header", no_system_header.bytes()},
  };
  for (const Case& c : cases) {
    MpegDecoder mpeg = MpegDecoder::open_memory(c.bytes);
    // Each case is checked both ways: no decoders, no output, yet has_ended stays false.
    EXPECT_FALSE(mpeg.init_decoders()) << c.name;
    EXPECT_FALSE(mpeg.decode_video().has_value()) << c.name;
    EXPECT_EQ(mpeg.decode_audio(), nullptr) << c.name;
    EXPECT_FALSE(mpeg.has_ended) << c.name;
    EXPECT_FALSE(mpeg.video || mpeg.audio) << c.name;
  }
}

TEST(MpegDecoder, MakesOnlyTheDecodersTheSystemHeaderAnnounces) {
  ByteWriter w;
  pack(w);
  // One audio stream announced and no video, so only the audio decoder is made.
  system_header(w, 1, 0);
  packet(w, 0xE0, payload_of(1, 50));
  MpegDecoder mpeg = MpegDecoder::open_memory(w.bytes());
  EXPECT_TRUE(mpeg.init_decoders());
  EXPECT_FALSE(mpeg.video);
  ASSERT_TRUE(mpeg.audio);
  EXPECT_FALSE(mpeg.decode_video().has_value());
  // The only packet is video, which no decoder takes, so audio returns nothing and the decoder
  // ends.
  EXPECT_EQ(mpeg.decode_audio(), nullptr);
  EXPECT_TRUE(mpeg.has_ended);
}

TEST(MpegDecoder, UnopenableFileGivesNone) {
  test::TempDir tmp;
  EXPECT_FALSE(MpegDecoder::open(tmp.sub("missing.mpg")).has_value());
}

// A film larger than any game file is not opened (a sparse one of 64 GiB
// took a minute to scan for its first start code), and a file that grows
// while it plays ends at the bound.
TEST(BitBuffer, AFileEndsAtItsLimit) {
  test::TempDir tmp;
  const std::string path = tmp.sub("film.mpg");
  test::write_file(path, {1, 2, 3, 4, 5, 6, 7, 8});
  // A limit of 7 refuses the 8-byte file; a limit of 12 opens it.
  EXPECT_FALSE(BitBuffer::for_file(path, 7).has_value());
  std::optional<BitBuffer> b = BitBuffer::for_file(path, 12);
  ASSERT_TRUE(b.has_value());
  // After opening, the file grows to 16 bytes, but reads stop after 12.
  test::write_file(path, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(b->read_bits(32), 0x01020304u);
  EXPECT_EQ(b->read_bits(32), 0x05060708u);
  EXPECT_EQ(b->read_bits(32), 0x090A0B0Cu);
  EXPECT_FALSE(b->has(8));
  EXPECT_TRUE(b->has_ended);

  // Resizing makes a sparse 64 GiB file, which open refuses.
  std::filesystem::resize_file(path, std::uint64_t{64} << 30);
  EXPECT_FALSE(MpegDecoder::open(path).has_value());
}

TEST(BitBuffer, ReadsBitsAcrossBytesAndFindsStartCodes) {
  const std::vector<std::uint8_t> bytes = {0xA5, 0x0F, 0x00, 0x00, 0x01, 0xB3, 0x7E, 0x00, 0x00, 0x01, 0xB8};
  BitBuffer b = BitBuffer::for_memory(bytes);
  // 0xA5 0x0F read as 4, 8 and 4 bits gives 0xA, 0x50 and 0xF, which leaves bit_index at the byte
  // after 0x0F.
  EXPECT_EQ(b.read_bits(4), 0xAu);
  EXPECT_EQ(b.read_bits(8), 0x50u);
  EXPECT_EQ(b.read_bits(4), 0xFu);
  EXPECT_EQ(b.has_start_code(0xB3), 0xB3);
  EXPECT_EQ(b.bit_index, 16u);  // has_start_code does not move
  EXPECT_EQ(b.next_start_code(), 0xB3);
  EXPECT_EQ(b.read_bits(8), 0x7Eu);
  // A start code in the last four bytes of the data is not found.
  EXPECT_EQ(b.next_start_code(), -1);
  EXPECT_TRUE(b.has_ended);
  // The four bytes that the scan did not search can still be read directly.
  EXPECT_EQ(b.read_bits(32), 0x1B8u);  // the scan stopped before it
  EXPECT_EQ(b.read_bits(8), 0u);       // nothing left: 0, and no move
  EXPECT_EQ(b.bit_index, 8 * b.length);
}

TEST(BitBuffer, StreamBufferGrowsAndReportsItsEnd) {
  BitBuffer b = test::bit_buffer_for_writing();
  b.clear_total_on_write = true;
  const std::vector<std::uint8_t> big(200000, 0x55);
  // 200000 bytes are accepted at once and the capacity grows to hold them.
  EXPECT_EQ(b.write(big), big.size());
  EXPECT_GE(b.capacity(), big.size());
  // Leaves 8 bits, so 16 are not available, yet the end is not reported until signal_end.
  b.skip_bits(8 * 199999);
  EXPECT_FALSE(b.has(16));
  EXPECT_FALSE(b.has_ended);
  b.signal_end();
  EXPECT_FALSE(b.has(16));
  EXPECT_TRUE(b.has_ended);
  b.write(std::vector<std::uint8_t>{1, 2});  // new data lifts the end
  EXPECT_FALSE(b.has_ended);
  EXPECT_TRUE(b.has(16));
}

// Real films: decoding the two streams alternately must give what decoding
// each alone gives, since the packets of the other stream are queued.
TEST(MpegDecoder, InterleavedDecodingQueuesThePacketsOfTheOtherStream) {
  test::TempDir tmp;
  const std::string path = tmp.sub("film.mpg");
  test::MpegFilmSpec spec;
  spec.seconds = 0.6;
  test::make_mpeg_film(path, spec);

  std::vector<std::vector<std::uint8_t>> frames_alone;
  std::vector<float> sound_alone;
  {
    auto mpeg = MpegDecoder::open(path);
    ASSERT_TRUE(mpeg);
    // Counts queued audio packets that carry a payload, leaving out end markers.
    auto queued_payloads = [&] {
      return std::count_if(mpeg->demux->audio_queue.begin(), mpeg->demux->audio_queue.end(),
                           [](const QueuedPacket& p) { return !p.end; });
    };
    const auto queued_when_opened = queued_payloads();
    // The count checked after the loop shows that decoding all the video queued no further audio
    // payload.
    mpeg->demux->audio_packet_type = 0;  // audio packets are dropped from now on
    while (auto f = mpeg->decode_video()) frames_alone.emplace_back(f->y.bytes.begin(), f->y.bytes.end());
    EXPECT_EQ(queued_payloads(), queued_when_opened);
  }
  {
    auto mpeg = MpegDecoder::open(path);
    ASSERT_TRUE(mpeg);
    mpeg->demux->video_packet_type = 0;
    while (const MpegSamples* s = mpeg->decode_audio()) sound_alone.insert(sound_alone.end(), s->interleaved.begin(), s->interleaved.end());
  }
  // The lone runs set the reference: 15 pictures and more than 20 blocks of 2304 samples.
  ASSERT_EQ(frames_alone.size(), 15u);
  ASSERT_GT(sound_alone.size(), 2304u * 20);

  auto mpeg = MpegDecoder::open(path);
  ASSERT_TRUE(mpeg);
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<float> sound;
  bool video_done = false;
  bool audio_done = false;
  // Audio is asked for twice per picture; each stream stops once it returns nothing, and the loop
  // ends when both have.
  while (!video_done || !audio_done) {
    // Sound runs ahead of the pictures, as a player's would.
    for (int i = 0; i < 2 && !audio_done; ++i) {
      const MpegSamples* s = mpeg->decode_audio();
      if (s == nullptr) {
        audio_done = true;
      } else {
        sound.insert(sound.end(), s->interleaved.begin(), s->interleaved.end());
      }
    }
    if (!video_done) {
      auto f = mpeg->decode_video();
      if (!f) {
        video_done = true;
      } else {
        frames.emplace_back(f->y.bytes.begin(), f->y.bytes.end());
      }
    }
  }
  EXPECT_TRUE(frames == frames_alone);
  EXPECT_TRUE(sound == sound_alone);
  EXPECT_TRUE(mpeg->has_ended);
}

// Damaged real films decode what they can and end.
TEST(MpegDecoder, DamagedFilmsEndCleanly) {
  test::TempDir tmp;
  const std::string path = tmp.sub("film.mpg");
  test::make_mpeg_film(path, test::MpegFilmSpec{});
  const std::vector<std::uint8_t> whole = test::read_file(path);

  struct Damage {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Damage> cases;
  // Cuts range from 20 bytes to 3 bytes short of the end.
  for (std::size_t cut : {std::size_t{20}, whole.size() / 3, whole.size() / 2 + 1, whole.size() - 3}) {
    cases.push_back({"truncated", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))});
  }
  for (std::size_t step : {std::size_t{97}, std::size_t{1009}, std::size_t{7919}}) {
    std::vector<std::uint8_t> flipped = whole;
    // From offset 64, every step-th byte is XORed with 0x5A + i, taken mod 256.
    for (std::size_t i = 64; i < flipped.size(); i += step) flipped[i] ^= static_cast<std::uint8_t>(0x5A + i);
    cases.push_back({"bytes flipped", flipped});
  }
  {
    std::vector<std::uint8_t> zeroed = whole;
    // The second quarter of the file is zeroed.
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(whole.size() / 4),
              zeroed.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2), 0);
    cases.push_back({"zeroed middle", zeroed});
  }
  for (const Damage& d : cases) {
    MpegDecoder mpeg = MpegDecoder::open_memory(d.bytes);
    int frames = 0;
    int sounds = 0;
    // At most 400 rounds. The loop stops at the first round in which neither stream gives
    // anything.
    for (int i = 0; i < 400; ++i) {
      const bool picture = mpeg.decode_video().has_value();
      const bool sound = mpeg.decode_audio() != nullptr;
      frames += picture;
      sounds += sound;
      if (!picture && !sound) break;
    }
    EXPECT_LE(frames, 10) << d.name;
    EXPECT_LE(sounds, 20) << d.name;
    // Only the 20-byte cut is exempt from having to end.
    EXPECT_TRUE(mpeg.has_ended || d.bytes.size() < 100) << d.name;
  }
}

}  // namespace
}  // namespace torvane
