/*
 * Builds a WinHelp file in memory from a WinHelpWriter's settings. build() places every record at
 * a position in one joined buffer made of decompressed-block-sized pieces, and derives each
 * record's link and each topic header's offset from that position. It then cuts the buffer into
 * "|TOPIC" blocks (LZ77-compressed when the flags ask), gathers the internal files and writes them
 * after a 16-byte header. A directory of leaf pages listing each internal file's offset follows
 * them. The directory offset and file size in the header are patched last; links, topic_offsets
 * and internal_offsets stay on the writer for tests to read.
 */
#include "support/winhelp_writer.h"

#include <algorithm>
#include <stdexcept>

#include "support/bytes.h"

namespace torvane::test {

namespace {

// Each topic block starts with three u32 words, written at the top of the block loop in build().
constexpr std::uint32_t kBlockHeader = 12;
// Five i32 fields (size, text length, -1, next, text start) plus the type byte: 5 * 4 + 1 = 21
// bytes.
constexpr std::uint32_t kRecordHeader = 21;

std::vector<std::uint8_t> internal_file(const std::vector<std::uint8_t>& data) {
  ByteWriter w;
  // Both size words of an internal file's header hold the data length, then a zero flag byte.
  w.u32(static_cast<std::uint32_t>(data.size())).u32(static_cast<std::uint32_t>(data.size())).u8(0).raw(data);
  return w.bytes();
}

std::vector<std::uint8_t> record_bytes(const HelpRecordSpec& r, std::int32_t next) {
  ByteWriter w;
  // For example, 4 formatting bytes give a default text start of 25.
  const auto text_start = static_cast<std::int32_t>(kRecordHeader + r.formatting.size());
  w.i32(r.size.value_or(text_start + static_cast<std::int32_t>(r.text.size())));
  w.i32(r.text_length.value_or(static_cast<std::int32_t>(r.text.size())));
  w.i32(-1).i32(next).i32(r.text_start.value_or(text_start)).u8(r.type).raw(r.formatting).raw(r.text);
  return w.bytes();
}

bool is_text(std::uint8_t type) { return type == 1 || type == 32 || type == 35; }

}  // namespace

// Each round writes a flag byte, then up to eight items. A reference takes two bytes: the low 8
// bits of distance-1, then (length-3) << 4 | the high 4 bits of distance-1. For example, distance
// 300 and length 5 give 0x2B, 0x21.
std::vector<std::uint8_t> help_lz77_compress(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const std::size_t flag_at = out.size();
    out.push_back(0);
    for (int bit = 0; bit < 8 && pos < data.size(); ++bit) {
      std::size_t best_len = 0, best_dist = 0;
      const std::size_t max_len = std::min<std::size_t>(18, data.size() - pos);
      // Every distance up to 4096 is tried. Only a strictly longer match replaces the best, so
      // ties keep the shortest distance. A distance below the length matches against bytes of the
      // match itself.
      for (std::size_t dist = 1; dist <= std::min<std::size_t>(4096, pos); ++dist) {
        std::size_t len = 0;
        while (len < max_len && data[pos + len] == data[pos + len - dist]) ++len;
        if (len > best_len) best_len = len, best_dist = dist;
      }
      // Runs shorter than 3 go out as a literal byte with the flag bit left 0.
      if (best_len >= 3) {
        out[flag_at] = static_cast<std::uint8_t>(out[flag_at] | 1 << bit);
        out.push_back(static_cast<std::uint8_t>((best_dist - 1) & 0xFF));
        out.push_back(static_cast<std::uint8_t>((best_len - 3) << 4 | (best_dist - 1) >> 8));
        pos += best_len;
      } else {
        out.push_back(data[pos++]);
      }
    }
  }
  return out;
}

std::uint32_t WinHelpWriter::block_size() const {
  // Files of minor version 16 or lower always use 2048-byte blocks; newer ones use 2048 only with
  // flag 8.
  if (minor <= 16) return 2048;
  return (flags & 8) != 0 ? 2048 : 4096;
}

bool WinHelpWriter::compressed() const { return minor > 16 && (flags & 4) != 0; }

std::uint32_t WinHelpWriter::decompressed_block_size() const {
  // A compressed block holds 16384 bytes once decompressed; an uncompressed one holds its block
  // size less the 12-byte header, e.g. 4096 - 12 = 4084.
  return compressed() ? 16384 : block_size() - kBlockHeader;
}

std::vector<std::uint8_t> WinHelpWriter::build() {
  const std::uint32_t n = decompressed_block_size();

  // Lay the records out in the joined topic data.
  std::vector<std::uint32_t> positions;
  std::uint32_t q = 0;
  for (const HelpRecordSpec& r : records) {
    // new_block rounds q up to the next multiple of n. For example, with n = 16384 and q = 100, q
    // becomes 16384; other records may straddle a block boundary.
    if (r.new_block && q % n != 0) q += n - q % n;
    positions.push_back(q);
    q += kRecordHeader + static_cast<std::uint32_t>(r.formatting.size() + r.text.size());
  }
  links.clear();
  // Link = block * 0x4000 + offset within the block + 12. For example, n = 4084 and p = 5000 give
  // block 1, offset 916, link 0x4000 + 928 = 17312.
  for (std::uint32_t p : positions) links.push_back(static_cast<std::int32_t>((p / n) * 0x4000 + p % n + kBlockHeader));

  std::vector<std::uint8_t> joined(q, 0);
  // One entry more than the blocks the data covers, so an empty record list still has
  // block_fill[0] for the single block written below.
  std::vector<std::uint32_t> block_fill((q + n - 1) / n + 1, 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // An explicit `next` wins; otherwise it is the following record's link, or -1 for the last
    // record.
    const std::int32_t next = records[i].next.value_or(i + 1 < records.size() ? links[i + 1] : -1);
    const std::vector<std::uint8_t> bytes = record_bytes(records[i], next);
    std::copy(bytes.begin(), bytes.end(), joined.begin() + positions[i]);
    // block_fill[b] ends as the highest byte offset written in block b plus one; gaps left by
    // new_block padding stay zero.
    for (std::uint32_t at = positions[i]; at < positions[i] + bytes.size(); ++at) {
      block_fill[at / n] = std::max(block_fill[at / n], at % n + 1);
    }
  }

  // The reader's topic offsets: block number * 0x8000 + the text lengths
  // met since the block began.
  topic_offsets.assign(records.size(), 0);
  std::int64_t c = 0, previous_block = -1;
  bool topic_seen = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int64_t block = positions[i] / n;
    // c counts the text lengths seen since the current block began, across topic boundaries within
    // the block.
    if (block != previous_block) c = 0;
    previous_block = block;
    if (records[i].type == 2) {
      topic_offsets[i] = static_cast<std::int32_t>(block * 0x8000 + c);
      topic_seen = true;
    } else if (is_text(records[i].type) && topic_seen) {
      c += records[i].text_length.value_or(static_cast<std::int32_t>(records[i].text.size()));
    }
  }

  // "|TOPIC": the blocks.
  ByteWriter topic;
  // At least one block is written even when there are no records.
  const std::uint32_t blocks = std::max<std::uint32_t>(1, (q + n - 1) / n);
  for (std::uint32_t b = 0; b < blocks; ++b) {
    // With no records the default first link is -1, written as 0xFFFFFFFF.
    const auto first = static_cast<std::uint32_t>(first_link.value_or(links.empty() ? -1 : links[0]));
    topic.u32(0xFFFFFFFFu).u32(b == 0 ? first : 0xFFFFFFFFu).u32(0xFFFFFFFFu);
    const bool last = b + 1 == blocks;
    // Uncompressed blocks other than the last copy all n bytes, so the next block's data starts at
    // its boundary. Compressed blocks and the last block copy only up to their fill.
    const std::uint32_t used = compressed() || last ? block_fill[b] : n;
    std::vector<std::uint8_t> chunk(joined.begin() + b * n, joined.begin() + b * n + used);
    if (compressed()) chunk = help_lz77_compress(chunk);
    // An oversized chunk throws rather than being cut.
    if (chunk.size() > block_size() - kBlockHeader) throw std::runtime_error("topic block overflows");
    topic.raw(chunk);
    // Every block but the last is zero-padded to the full block size.
    if (!last) topic.zeros(block_size() - kBlockHeader - chunk.size());
  }

  // The built-in names are assigned after copying extra_files, so they replace any entry of the
  // same name. std::map keeps the files in name order for the directory.
  std::map<std::string, std::vector<std::uint8_t>> files = extra_files;
  if (with_system) {
    // Default data: the u16 words 0x036C, minor and 1, a zero u32, then flags, 12 bytes in all.
    files["|SYSTEM"] = system_data.value_or(ByteWriter().u16(0x036C).u16(minor).u16(1).u32(0).u16(flags).bytes());
  }
  if (with_topic) files["|TOPIC"] = topic.bytes();
  if (with_context_map) {
    ByteWriter map;
    // A single u16 count covers both lists. topic_offsets.at() throws for an index past the
    // records, and a non-header record's offset is 0.
    map.u16(static_cast<std::uint16_t>(contexts.size() + context_topics.size()));
    for (auto [context, offset] : contexts) map.i32(context).i32(offset);
    for (auto [context, index] : context_topics) map.i32(context).i32(topic_offsets.at(index));
    files["|CTXOMAP"] = map.bytes();
  }

  // The file: header, internal files, directory.
  ByteWriter out;
  // Magic, directory offset, 0xFFFFFFFF and file size; the two placeholders at bytes 4 and 12 are
  // patched at the end.
  out.u32(0x00035F3F).u32(0).u32(0xFFFFFFFFu).u32(0);
  internal_offsets.clear();
  for (const auto& [name, data] : files) {
    internal_offsets[name] = static_cast<std::uint32_t>(out.size());
    out.raw(internal_file(data));
  }

  // At least one leaf page is written even if directory_leaf_pages is zero or negative.
  const int leaves = std::max(1, directory_leaf_pages);
  const int first_leaf = directory_index_page ? 1 : 0;
  std::vector<std::vector<std::uint8_t>> pages;
  if (directory_index_page) {
    pages.push_back(ByteWriter().u16(0).u16(0).u16(static_cast<std::uint16_t>(first_leaf)).bytes());
  }
  auto it = internal_offsets.begin();
  for (int leaf = 0; leaf < leaves; ++leaf) {
    const std::size_t remaining = internal_offsets.size() - static_cast<std::size_t>(std::distance(internal_offsets.begin(), it));
    // Ceiling of the remaining entries over the leaves left, so earlier leaves take the extras.
    // For example, 5 files over 2 leaves give 3 then 2.
    const std::size_t count = (remaining + static_cast<std::size_t>(leaves - leaf) - 1) / static_cast<std::size_t>(leaves - leaf);
    ByteWriter page;
    const bool last = leaf + 1 == leaves;
    page.u16(0).u16(static_cast<std::uint16_t>(count)).u16(0xFFFF);
    // The next leaf's page number is shifted by one when an index page comes first; the last leaf
    // writes 0xFFFF.
    page.u16(last ? 0xFFFF : static_cast<std::uint16_t>(first_leaf + leaf + 1));
    // Each entry is the file name, a NUL, then its header offset.
    for (std::size_t i = 0; i < count; ++i, ++it) page.raw(it->first).u8(0).u32(it->second);
    pages.push_back(page.bytes());
  }
  ByteWriter dir;
  // 38 bytes of directory header precede the pages.
  const auto total = static_cast<std::uint32_t>(38 + pages.size() * directory_page_size);
  dir.u32(total).u32(total).u8(4);
  dir.u16(0x293B).u16(0x0402).u16(directory_page_size).fixed("z4", 16).u16(0).u16(0).u16(0).u16(0xFFFF);
  // Page count, then level count: 2 with an index page, else 1.
  dir.u16(static_cast<std::uint16_t>(pages.size())).u16(directory_index_page ? 2 : 1);
  dir.u32(static_cast<std::uint32_t>(internal_offsets.size()));
  for (const auto& page : pages) {
    // Too many entries for one page throws instead of overrunning it.
    if (page.size() > directory_page_size) throw std::runtime_error("directory page overflows");
    dir.raw(page).zeros(directory_page_size - page.size());
  }
  const auto dir_offset = static_cast<std::uint32_t>(out.size());
  out.raw(dir.bytes());
  out.put_u32(4, dir_offset);
  out.put_u32(12, static_cast<std::uint32_t>(out.size()));
  return out.bytes();
}

// Each topic's header index is recorded before its records are pushed, so the context maps to that
// header's topic offset. The flags are 4 (compressed) or 0, which with the default minor 33 means
// 4096-byte uncompressed blocks.
WinHelpWriter help_with_topics(const std::vector<HelpTopicSpec>& topics, bool compressed) {
  WinHelpWriter w;
  w.flags = compressed ? 4 : 0;
  for (const HelpTopicSpec& t : topics) {
    w.context_topics.emplace_back(t.context, w.records.size());
    w.records.push_back({.type = 2, .text = t.title});
    for (const std::string& p : t.paragraphs) w.records.push_back({.type = 1, .text = p});
  }
  return w;
}

}  // namespace torvane::test
