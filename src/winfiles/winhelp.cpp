/*
 * Reads a compiled help file into topic titles and texts plus a context map. parse checks the
 * magic, reads the internal directory with read_help_directory, slices the |SYSTEM and |TOPIC
 * internal files, derives the block layout from |SYSTEM, joins the |TOPIC blocks and then lets
 * walk_topics follow record links through the joined data. Each topic's offset is built from its
 * block number and a character count, so topic_for_context can map a |CTXOMAP target to the topic
 * at or before it. Directory pages and topic records are each read at most once and up to a fixed
 * count, so looping links end.
 */
#include "winfiles/winhelp.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "res/files.h"
#include "res/numbers.h"
#include "res/text.h"

namespace torvane {

namespace {

// Compared with the dword at file offset 0.
constexpr std::uint32_t kHelpMagic = 0x00035F3Fu;
// Each internal file starts with a 9-byte header whose dword at +4 is its used size.
constexpr std::uint64_t kInternalHeader = 9;
constexpr std::uint64_t kBlockHeader = 12;
// Record header: block size, text length, 4 skipped bytes, next link, text start, type byte.
constexpr std::uint64_t kRecordHeader = 21;

// The joined topic data: every block's data, decompressed when the file says
// so, cut or padded to the decompressed block size.
std::vector<std::uint8_t> join_topic_blocks(Bytes topic, const HelpBlockLayout& layout) {
  const std::uint64_t n = layout.decompressed_size();
  std::vector<std::uint8_t> joined;
  // Blocks are taken every block_size bytes; a trailing piece shorter than a block header is
  // dropped.
  for (std::uint64_t b = 0; b + kBlockHeader <= topic.size(); b += layout.block_size) {
    // The last block may end early with the topic data.
    const std::uint64_t end = std::min<std::uint64_t>(b + layout.block_size, topic.size());
    Bytes data = topic.subspan(b + kBlockHeader, end - (b + kBlockHeader));
    const std::size_t start = joined.size();
    if (layout.compressed) {
      const std::vector<std::uint8_t> out = decompress_help_block(data, n);
      joined.insert(joined.end(), out.begin(), out.end());
    } else {
      joined.insert(joined.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.size())));
    }
    // Each block takes exactly n bytes of the joined data, so block b starts at b * n.
    joined.resize(start + n, 0);
  }
  return joined;
}

// The joined-data position that a topic link names.
std::int64_t link_position(std::int32_t link, std::uint32_t n) {
  // The high bits name the block and the low 14 bits an offset in it that counts the block header,
  // so link 0x4010 with n = 4096 gives 4096 + 16 - 12 = 4100.
  return (std::int64_t{link} >> 14) * n + (link & 0x3FFF) - static_cast<std::int64_t>(kBlockHeader);
}

// Type 2 starts a topic and gives its title; these three types add text to the latest topic.
bool is_text_record(std::uint8_t type) { return type == 1 || type == 32 || type == 35; }

// Follows the topic links from the first one. The links of a damaged file
// may lead back to a record met before, from where the walk would only
// repeat itself, and records may overlap; so each record is read once, and
// the texts taken from the records together stay within the joined data's
// size, as they do in a sound file.
void walk_topics(const std::vector<std::uint8_t>& joined, std::int32_t first_link, std::uint32_t n,
                 std::vector<HelpTopic>& topics) {
  const auto length = static_cast<std::int64_t>(joined.size());
  std::int64_t pos = link_position(first_link, n);
  std::int64_t c = 0;
  std::int64_t previous_block = -1;
  std::int64_t text_budget = length;
  std::unordered_set<std::int64_t> visited;
  for (int count = 0; count < kHelpMaxTopicRecords; ++count) {
    // The whole 21-byte header must lie inside the joined data.
    if (pos < 0 || pos + static_cast<std::int64_t>(kRecordHeader) > length) break;
    if (!visited.insert(pos).second) break;
    ByteCursor header(joined, static_cast<std::uint64_t>(pos));
    const std::int32_t block_size = header.i32le();
    const std::int32_t text_length = header.i32le();
    header.skip(4);
    const std::int32_t next = header.i32le();
    const std::int32_t text_start = header.i32le();
    const std::uint8_t type = header.u8();
    // A record must have a positive size, a text start past its header and an end inside the
    // joined data.
    if (block_size <= 0 || text_start < static_cast<std::int32_t>(kRecordHeader) || pos + block_size > length) break;

    const std::int64_t block = pos / n;
    // c counts text characters within the current block and restarts with each new block.
    if (block != previous_block) c = 0;
    previous_block = block;

    // Text records before the first topic have nowhere to go and are not read.
    const bool takes_text = type == 2 || (is_text_record(type) && !topics.empty());
    std::string bytes;
    if (takes_text && text_start < block_size) {
      // The text budget starts at the joined size, and a record that would take it below 0 ends
      // the walk.
      text_budget -= block_size - text_start;
      if (text_budget < 0) break;
      ByteCursor record(joined, static_cast<std::uint64_t>(pos + text_start));
      for (std::uint8_t b : record.bytes(static_cast<std::uint64_t>(block_size - text_start))) {
        // NUL bytes are dropped from the text.
        if (b != 0) bytes.push_back(static_cast<char>(b));
      }
    }
    if (type == 2) {
      // Block 2 with c = 10 gives offset 2 * 0x8000 + 10 = 65546, clamped into the i32 range.
      topics.push_back({latin1_to_string(bytes), "", clamp_to_i32(block * 0x8000 + c)});
    } else if (is_text_record(type) && !topics.empty()) {
      HelpTopic& topic = topics.back();
      // Leading spaces are removed; a text of spaces only becomes empty.
      const std::string text = latin1_to_string(std::string_view(bytes).substr(std::min(bytes.find_first_not_of(' '), bytes.size())));
      // A first text that repeats the title is not added.
      if (!text.empty() && !(topic.text.empty() && text == topic.title)) {
        if (!topic.text.empty()) topic.text.push_back('\n');
        topic.text += text;
      }
      // c advances by the record's stated text length, even when no text was added.
      c += text_length;
    }

    // A link of 0 or below ends the chain.
    if (next <= 0) break;
    pos = link_position(next, n);
  }
}

}  // namespace

HelpDirectory read_help_directory(Bytes file) {
  HelpDirectory directory;
  // The directory's offset is the dword at file offset 4.
  const std::uint64_t dir = u32le_at(file, 4);
  const std::uint64_t page_size = u16le_at(file, dir + 13);
  // Pages start 47 bytes after the directory header's offset.
  const auto page_start = [&](std::uint32_t page) { return dir + 47 + page * page_size; };
  std::uint32_t page = u16le_at(file, dir + 35);
  const int levels = u16le_at(file, dir + 41);
  // Each index level is left through the page number at +4 of the current page, down to the first
  // leaf.
  for (int level = 1; level < levels; ++level) page = u16le_at(file, page_start(page) + 4);

  // A leaf page met again would only repeat what was read.
  std::set<std::uint32_t> visited;
  // Leaves are chained through the page number at +6; 0xFFFF ends the chain.
  for (int pages = 0; pages < kHelpMaxDirectoryPages && page != 0xFFFF && visited.insert(page).second; ++pages) {
    const std::uint64_t start = page_start(page);
    const std::uint64_t page_end = std::min<std::uint64_t>(start + page_size, file.size());
    const std::uint16_t count = u16le_at(file, start + 2);
    // Entries start at +8, and the entry count is at +2.
    std::uint64_t at = start + 8;
    for (std::uint16_t i = 0; i < count && at < page_end; ++i) {
      // The name ends at its NUL, or at the end of the page.
      ByteCursor entry(file.first(page_end), at);
      Bytes name = entry.until_zero(page_end - at);
      if (!entry.ok()) name = file.subspan(at, page_end - at);
      // The name is followed by a NUL and a 4-byte file offset; a name met twice keeps the last
      // offset.
      directory[std::string(name.begin(), name.end())] = u32le_at(file, at + name.size() + 1);
      // Skips the name, its NUL and the 4-byte offset.
      at += name.size() + 5;
    }
    page = u16le_at(file, start + 6);
  }
  return directory;
}

std::optional<Bytes> HelpFile::read_internal_file(const HelpDirectory& directory, Bytes file, std::string_view name) {
  const auto it = directory.find(std::string(name));
  if (it == directory.end()) return std::nullopt;
  const std::uint64_t offset = it->second;
  if (!range_fits(offset, kInternalHeader, file.size())) return std::nullopt;
  const std::uint64_t used = u32le_at(file, offset + 4);
  const std::uint64_t start = offset + kInternalHeader;
  // The used size is cut to the bytes left in the file after the header.
  return file.subspan(start, std::min<std::uint64_t>(used, file.size() - start));
}

HelpBlockLayout help_block_layout(Bytes system) {
  HelpBlockLayout layout;
  if (system.size() < 4) return layout;
  const std::uint16_t minor = u16le_at(system, 2);
  if (system.size() < 12) {
    // A short |SYSTEM chooses the block size from the minor version alone.
    layout.block_size = minor < 17 ? 2048 : 4096;
    return layout;
  }
  // Minor versions up to 16 keep the layout's default values.
  if (minor <= 16) return layout;
  const std::uint16_t flags = u16le_at(system, 10);
  // Flag bit 8 selects 2048-byte blocks, flag bit 4 compression.
  layout.block_size = (flags & 8) != 0 ? 2048 : 4096;
  layout.compressed = (flags & 4) != 0;
  return layout;
}

std::vector<std::uint8_t> decompress_help_block(Bytes data, std::size_t limit) {
  std::vector<std::uint8_t> out;
  ByteCursor in(data);
  // Each flags byte governs up to 8 items, bit 0 first: a clear bit is one literal byte, a set bit
  // a 2-byte back reference.
  while (!in.at_end() && out.size() < limit) {
    const std::uint8_t flags = in.u8();
    for (int bit = 0; bit < 8 && !in.at_end() && out.size() < limit; ++bit) {
      if ((flags >> bit & 1) == 0) {
        out.push_back(in.u8());
        continue;
      }
      // A reference cut by the end of the data ends the output there.
      if (!in.has(2)) return out;
      const std::uint8_t b0 = in.u8();
      const std::uint8_t b1 = in.u8();
      const std::size_t length = (b1 >> 4) + 3u;
      // b0 = 0x05 and b1 = 0x21 give length 2 + 3 = 5 and distance 0x105 + 1 = 262.
      const std::size_t distance = ((b1 & 0x0Fu) << 8 | b0) + 1u;
      for (std::size_t k = 0; k < length && out.size() < limit; ++k) {
        // A distance reaching before the output's start yields 0 bytes; a distance shorter than
        // the length repeats bytes just written.
        out.push_back(out.size() >= distance ? out[out.size() - distance] : 0);
      }
    }
  }
  return out;
}

bool HelpFile::load(const std::string& path) {
  // The tables are cleared first, so a failed read leaves them empty.
  topics.clear();
  contexts.clear();
  const FileRead file = read_whole_file(path, kMaxHelpFileBytes);
  if (!file) return false;
  return parse(file.bytes);
}

bool HelpFile::parse(Bytes file) {
  topics.clear();
  contexts.clear();
  if (file.size() < 16 || u32le_at(file, 0) != kHelpMagic) return false;
  const HelpDirectory directory = read_help_directory(file);
  const std::optional<Bytes> system = read_internal_file(directory, file, "|SYSTEM");
  const std::optional<Bytes> topic = read_internal_file(directory, file, "|TOPIC");
  if (!system || !topic) return false;

  const HelpBlockLayout layout = help_block_layout(*system);
  const std::vector<std::uint8_t> joined = join_topic_blocks(*topic, layout);
  // The first topic link is the dword at +4 of |TOPIC.
  walk_topics(joined, static_cast<std::int32_t>(u32le_at(*topic, 4)), layout.decompressed_size(), topics);

  if (const std::optional<Bytes> map = read_internal_file(directory, file, "|CTXOMAP")) {
    const std::uint16_t count = u16le_at(*map, 0);
    // |CTXOMAP holds a count word followed by 8-byte pairs: a context id, then its target offset.
    for (std::uint32_t i = 0; i < count; ++i) {
      contexts[static_cast<std::int32_t>(u32le_at(*map, 2 + 8 * std::uint64_t{i}))] =
          static_cast<std::int32_t>(u32le_at(*map, 6 + 8 * std::uint64_t{i}));
    }
  }
  // Success needs at least one topic; the context map is optional.
  return !topics.empty();
}

std::optional<std::pair<std::string, std::string>> HelpFile::topic_for_context(std::int32_t context) const {
  const auto it = contexts.find(context);
  if (it == contexts.end() || topics.empty()) return std::nullopt;
  const std::int32_t target = it->second;
  const HelpTopic* candidate = nullptr;
  for (const HelpTopic& t : topics) {
    // The last topic in walk order whose offset is at or before the target wins.
    if (t.offset <= target) candidate = &t;
  }
  if (candidate == nullptr) return std::nullopt;
  const HelpTopic* answer = candidate;
  // A target more than 4096 past that topic moves to the first topic with a larger offset:
  // candidate offset 100 with target 5000 gives the next one.
  if (std::int64_t{target} - candidate->offset > 4096) {
    const auto later = std::find_if(topics.begin(), topics.end(),
                                    [&](const HelpTopic& t) { return t.offset > candidate->offset; });
    if (later != topics.end()) answer = &*later;
  }
  return std::pair{answer->title, answer->text};
}

}  // namespace torvane
