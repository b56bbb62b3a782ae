#pragma once
// Builds Windows Help files (".hlp") in code: the file header, internal
// files, the directory B-tree (one or more leaf pages, optionally under an
// index page), "|SYSTEM", "|TOPIC" with linked topic records in blocks that
// are optionally LZ77-compressed, and "|CTXOMAP". Every field a reader looks
// at can be set or damaged by a test.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvane::test {

// One topic link record. Texts are bytes (Latin-1).
struct HelpRecordSpec {
  std::uint8_t type = 1;  // 2 topic header; 1, 32, 35 text
  std::string text;
  std::optional<std::int32_t> text_length;  // default: the text's size
  std::string formatting;                   // bytes between the header and the text
  std::optional<std::int32_t> text_start;   // default: 21 + the formatting's size
  std::optional<std::int32_t> size;         // the record's length field; default: its bytes
  std::optional<std::int32_t> next;         // default: the next record's link, -1 for the last
  bool new_block = false;                   // start at the beginning of a new topic block
};

// The greedy LZ77 coder of WinHelp topic blocks: a flag byte per eight
// items (bit set = a reference of distance 1..4096 and length 3..18).
std::vector<std::uint8_t> help_lz77_compress(const std::vector<std::uint8_t>& data);

struct WinHelpWriter {
  // "|SYSTEM": minor version and flags (4 compressed, 8 2K blocks).
  std::uint16_t minor = 33;
  std::uint16_t flags = 4;
  // Raw "|SYSTEM" data in place of the 12-byte header made from the above.
  std::optional<std::vector<std::uint8_t>> system_data;
  bool with_system = true;
  bool with_topic = true;

  std::vector<HelpRecordSpec> records;
  // The first topic link in block 0's header; default: record 0's link.
  std::optional<std::int32_t> first_link;

  bool with_context_map = true;
  std::vector<std::pair<std::int32_t, std::int32_t>> contexts;  // context number, topic offset
  // Context number and the index (in `records`) of a topic header whose
  // offset the context maps to, resolved by build().
  std::vector<std::pair<std::int32_t, std::size_t>> context_topics;
  std::map<std::string, std::vector<std::uint8_t>> extra_files;

  std::uint16_t directory_page_size = 1024;
  int directory_leaf_pages = 1;   // entries spread over this many chained leaves
  bool directory_index_page = false;  // a root index page above the leaves

  std::uint32_t block_size() const;
  bool compressed() const;
  // The joined-data size of every block.
  std::uint32_t decompressed_block_size() const;

  // The whole file. Also fills `links` (record i's topic link),
  // `topic_offsets` (record i's topic offset, for topic headers) and
  // `internal_offsets` (file offset of each internal file's header).
  std::vector<std::uint8_t> build();
  std::vector<std::int32_t> links;
  std::vector<std::int32_t> topic_offsets;
  std::map<std::string, std::uint32_t> internal_offsets;
};

// A typical help file: topics of a title and paragraphs, the context
// numbers mapped to each topic's offset.
struct HelpTopicSpec {
  std::string title;
  std::vector<std::string> paragraphs;
  std::int32_t context = 0;
};
WinHelpWriter help_with_topics(const std::vector<HelpTopicSpec>& topics, bool compressed = true);

}  // namespace torvane::test
