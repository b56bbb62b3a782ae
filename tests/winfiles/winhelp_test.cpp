/*
 * Tests for the WinHelp reader: HelpFile::parse and load turn a help file's bytes into topics
 * (title, joined paragraph text, offset) and a map from context numbers to offsets,
 * read_help_directory and read_internal_file find internal files, and decompress_help_block undoes
 * the LZ77 coding of topic blocks. Each test describes a file through test::WinHelpWriter
 * (records, flags, contexts, directory shape), calls build() for the bytes and checks what the
 * reader returns. Where a test needs record positions, it calls build() once to fill the writer's
 * links, patches record fields with them and builds again.
 */
#include "winfiles/winhelp.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/winhelp_writer.h"

namespace torvane {
namespace {

using test::HelpRecordSpec;
using test::WinHelpWriter;

using TopicText = std::pair<std::string, std::string>;

// Drops the offsets, so a whole parse result compares in one expectation; offsets are checked on
// their own.
std::vector<TopicText> titles_and_texts(const HelpFile& help) {
  std::vector<TopicText> out;
  for (const HelpTopic& t : help.topics) out.emplace_back(t.title, t.text);
  return out;
}

// Returns the HelpFile even when parse's result differs from `expect`, so the caller's later
// checks still run and report. Building here also refreshes the writer's links.
HelpFile parsed(WinHelpWriter& w, bool expect = true) {
  HelpFile help;
  const std::vector<std::uint8_t> bytes = w.build();
  EXPECT_EQ(help.parse(bytes), expect);
  return help;
}

// The third topic holds bytes 0xE9 and 0x80; the expectations below want them back as U+00E9 and
// U+0080, one code point per byte. The numbers 101 to 103 are the topics' context numbers.
const std::vector<test::HelpTopicSpec> kTopics{
    {"Starting a race", {"Pick a track and a car.", "Then press Next."}, 101},
    {"Options", {"Sound, music and keys."}, 102},
    {"Caf\xe9 \x80", {"Latin-1 \xe9\xe8 text"}, 103},
};

TEST(HelpFileTest, ReadsTopicsAndContextsInEveryBlockLayout) {
  struct Case {
    const char* what;
    std::uint16_t minor, flags;
    // Left empty, the writer keeps its own |SYSTEM data; given, these bytes replace it. With minor
    // and flags, they decide the writer's block size and compression.
    std::optional<std::vector<std::uint8_t>> system;
    std::uint32_t block_size;
    bool compressed;
  };
  const std::vector<Case> cases{
      {"3.0 (minor 16)", 16, 4, std::nullopt, 2048, false},
      {"4K uncompressed", 33, 0, std::nullopt, 4096, false},
      {"4K compressed", 33, 4, std::nullopt, 4096, true},
      {"2K compressed", 33, 4 | 8, std::nullopt, 2048, true},
      {"2K uncompressed", 33, 8, std::nullopt, 2048, false},
      {"|SYSTEM of 3 bytes", 16, 0, std::vector<std::uint8_t>{0x6C, 0x03, 0}, 2048, false},
      {"|SYSTEM of 4 bytes, minor 21", 21, 0, std::vector<std::uint8_t>{0x6C, 0x03, 21, 0}, 4096, false},
      {"|SYSTEM of 4 bytes, minor 16", 16, 0, std::vector<std::uint8_t>{0x6C, 0x03, 16, 0}, 2048, false},
  };
  for (const Case& c : cases) {
    WinHelpWriter w = test::help_with_topics(kTopics);
    w.minor = c.minor;
    w.flags = c.flags;
    w.system_data = c.system;
    // The ASSERTs pin the writer's layout for each case, so the parse checks below exercise the
    // layout the case names rather than a default one.
    ASSERT_EQ(w.block_size(), c.block_size) << c.what;
    ASSERT_EQ(w.compressed(), c.compressed) << c.what;
    HelpFile help = parsed(w);
    EXPECT_EQ(titles_and_texts(help),
              (std::vector<TopicText>{{"Starting a race", "Pick a track and a car.\nThen press Next."},
                                      {"Options", "Sound, music and keys."},
                                      {"Caf\u00e9 \u0080", "Latin-1 \u00e9\u00e8 text"}}))
        << c.what;
    // Offsets count the text before each topic in its block.
    ASSERT_EQ(help.topics.size(), 3u);
    EXPECT_EQ(help.topics[0].offset, 0) << c.what;
    // 23 and 16 are the lengths of topic 0's two paragraphs; its title adds nothing.
    EXPECT_EQ(help.topics[1].offset, 23 + 16) << c.what;
    // 22 more is the length of "Sound, music and keys.".
    EXPECT_EQ(help.topics[2].offset, 23 + 16 + 22) << c.what;
    EXPECT_EQ(help.topic_for_context(102), (TopicText{"Options", "Sound, music and keys."})) << c.what;
    // 104 is no context number of kTopics, so the lookup gives nothing.
    EXPECT_FALSE(help.topic_for_context(104)) << c.what;
  }
}

TEST(HelpFileTest, LoadReadsTheFileAndFailsWithoutIt) {
  test::TempDir tmp;
  WinHelpWriter w = test::help_with_topics(kTopics);
  test::write_file(tmp.sub("Menu.hlp"), w.build());
  HelpFile help;
  EXPECT_TRUE(help.load(tmp.sub("Menu.hlp")));
  EXPECT_EQ(help.topics.size(), 3u);
  EXPECT_EQ(help.contexts.size(), 3u);
  EXPECT_FALSE(help.load(tmp.sub("missing.hlp")));
  // A failed load leaves no topics or contexts from the earlier successful one.
  EXPECT_TRUE(help.topics.empty());
  EXPECT_TRUE(help.contexts.empty());
}

TEST(HelpFileTest, TextRecordsJoinAsParagraphsWithoutTheRepeatedTitle) {
  WinHelpWriter w;
  // Types 1, 32 and 35 are text, 2 a topic header with its title, and 7 a type the reader skips.
  // The expected result shows that leading blanks are trimmed, blank paragraphs are dropped, zero
  // bytes disappear from text and titles, and a first paragraph equal to the title is left out.
  w.records = {
      {.type = 1, .text = "before any topic"},
      {.type = 2, .text = "Title"},
      {.type = 32, .text = "Title"},  // the title again as the first paragraph
      {.type = 35, .text = "   First"},
      {.type = 1, .text = "     "},
      {.type = 1, .text = std::string("Sec\0ond", 7), .formatting = std::string("\x01\x02\0\x03", 4)},
      {.type = 1, .text = "Title"},  // later the same text stays
      {.type = 7, .text = "unknown type"},
      {.type = 2, .text = std::string("Se\0cond topic", 13)},
      {.type = 1, .text = "Second topic"},
      {.type = 1, .text = "text"},
  };
  HelpFile help = parsed(w);
  EXPECT_EQ(titles_and_texts(help), (std::vector<TopicText>{{"Title", "First\nSecond\nTitle"},
                                                            {"Second topic", "text"}}));
  // Every text record after the first topic header counts, title repeats
  // and blank ones included; the record before it does not.
  ASSERT_EQ(help.topics.size(), 2u);
  // The lengths are the raw record texts: 5 for the dropped repeated title, 8 for "   First"
  // before trimming, 5 for the blank one, 7 with its zero byte and 5 for the later "Title".
  // "unknown type" adds nothing.
  EXPECT_EQ(help.topics[1].offset, 5 + 8 + 5 + 7 + 5);
}

TEST(HelpFileTest, TopicOffsetsSaturateInsteadOfWrapping) {
  WinHelpWriter w;
  // text_length overrides the length the writer puts in a record, so the lengths can be far larger
  // than the text.
  w.records = {{.type = 2, .text = "A"},
               {.type = 1, .text = "a", .text_length = 2147483647},
               {.type = 1, .text = "b", .text_length = 2147483647},
               {.type = 2, .text = "B"},
               {.type = 1, .text = "c", .text_length = -2147483647 - 1},
               {.type = 1, .text = "d", .text_length = -2147483647 - 1},
               {.type = 1, .text = "e", .text_length = -2147483647 - 1},
               {.type = 2, .text = "C"}};
  HelpFile help = parsed(w);
  ASSERT_EQ(help.topics.size(), 3u);
  // The two lengths of A total 2 × 2147483647, beyond the int32 range, and the offset holds at the
  // largest value.
  EXPECT_EQ(help.topics[1].offset, 2147483647);
  // Three lengths of -2^31 on top of that go below the int32 range, and the offset holds at the
  // smallest value.
  EXPECT_EQ(help.topics[2].offset, -2147483647 - 1);
}

TEST(HelpFileTest, BlocksJoinAtTheirDecompressedSizeAndOffsetsRestartPerBlock) {
  for (bool compressed : {true, false}) {
    WinHelpWriter w;
    w.flags = compressed ? 4 : 0;
    w.records = {{.type = 2, .text = "One"},
                 {.type = 1, .text = "first block"},
                 {.type = 2, .text = "Two", .new_block = true},
                 {.type = 1, .text = "second block"},
                 {.type = 2, .text = "Three"}};
    HelpFile help = parsed(w);
    ASSERT_EQ(help.topics.size(), 3u) << compressed;
    const std::int32_t n = static_cast<std::int32_t>(w.decompressed_block_size());
    // Record 2 starts block 1: joined byte n, link (1 << 14) + 12.
    EXPECT_EQ(w.links[2], (1 << 14) + 12);
    // "Two" opens block 1, which starts at 0x8000; the text of block 0 does not carry over.
    EXPECT_EQ(help.topics[1].offset, 0x8000) << compressed;
    // 12 is the length of "second block", the only text before "Three" in block 1.
    EXPECT_EQ(help.topics[2].offset, 0x8000 + 12) << compressed;
    EXPECT_EQ(help.topics[1].text, "second block") << compressed;
    // 4084 is 4096 less 12, the same 12 that the link adds inside block 1, while links step by 1
    // << 14 in both layouts.
    EXPECT_EQ(n, compressed ? 16384 : 4084);
  }
}

TEST(HelpFileTest, ContextsPickTheTopicAtOrBeforeTheirOffset) {
  WinHelpWriter w;
  // A's text record declares 6000 bytes but holds 200, which puts B at offset 6000.
  w.records = {{.type = 2, .text = "A"}, {.type = 1, .text = std::string(200, 'a'), .text_length = 6000},
               {.type = 2, .text = "B"}, {.type = 1, .text = "b"}};
  // Context 1 appears twice, and -1 is an offset no topic can have.
  w.contexts = {{1, 0}, {2, 4096}, {3, 5000}, {4, 6000 + 5000}, {5, -1}, {6, 6000}, {1, 100}};
  HelpFile help = parsed(w);
  ASSERT_EQ(help.topics.size(), 2u);
  ASSERT_EQ(help.topics[1].offset, 6000);
  struct Case {
    std::int32_t context;
    std::optional<std::string> title;
  };
  for (const Case& c : {Case{1, "A"}, Case{2, "A"}, Case{3, "B"}, Case{4, "B"}, Case{5, std::nullopt},
                        Case{6, "B"}, Case{7, std::nullopt}}) {
    const auto got = help.topic_for_context(c.context);
    // Only titles are compared; context 7 has no entry and context 5 no topic, and both must give
    // nothing.
    EXPECT_EQ(got ? std::optional<std::string>(got->first) : std::nullopt, c.title) << c.context;
  }
  EXPECT_EQ(help.contexts.at(1), 100);  // a later entry replaces an earlier one

  WinHelpWriter no_map = test::help_with_topics(kTopics);
  // Without the context map the topics still parse, but no context number finds a topic.
  no_map.with_context_map = false;
  HelpFile without = parsed(no_map);
  EXPECT_EQ(without.topics.size(), 3u);
  EXPECT_FALSE(without.topic_for_context(101));
}

TEST(HelpDirectoryTest, DescendsIndexPagesAndFollowsChainedLeaves) {
  WinHelpWriter w = test::help_with_topics(kTopics);
  for (int i = 0; i < 12; ++i) w.extra_files["|extra" + std::to_string(i)] = {static_cast<std::uint8_t>(i)};
  // 128-byte pages with four leaf pages and an index page make the reader descend from the index
  // and follow the leaves' chain.
  w.directory_page_size = 128;
  w.directory_leaf_pages = 4;
  w.directory_index_page = true;
  const std::vector<std::uint8_t> bytes = w.build();
  const HelpDirectory dir = read_help_directory(bytes);
  // 15 is the 12 extra files plus the writer's own three.
  EXPECT_EQ(dir.size(), 15u);
  for (const auto& [name, offset] : w.internal_offsets) EXPECT_EQ(dir.at(name), offset) << name;
  EXPECT_EQ(HelpFile::read_internal_file(dir, bytes, "|extra7")->size(), 1u);
  // Names are matched with their case, so "|EXTRA7" is not found.
  EXPECT_FALSE(HelpFile::read_internal_file(dir, bytes, "|EXTRA7"));
  HelpFile help;
  EXPECT_TRUE(help.parse(bytes));
  EXPECT_EQ(help.topics.size(), 3u);
}

TEST(HelpDirectoryTest, InternalFilesNeedTheirHeaderAndStopAtTheFileEnd) {
  test::ByteWriter file;
  // Each internal file starts with a 9-byte header of two u32 and a byte; the reader takes the
  // second u32 as the size. "whole" at 20 says 6; "cut" at 35 says 50 but only "xy" follows. The
  // file is 46 bytes, so 47 and 4000 have no header.
  file.zeros(20).u32(100).u32(6).u8(0).raw("abcdef").u32(1).u32(50).u8(0).raw("xy");
  const HelpDirectory dir{{"whole", 20}, {"cut", 35}, {"header cut", 47}, {"past end", 4000}};
  EXPECT_EQ(HelpFile::read_internal_file(dir, file.bytes(), "whole")->size(), 6u);
  const auto cut = HelpFile::read_internal_file(dir, file.bytes(), "cut");
  ASSERT_TRUE(cut);
  EXPECT_EQ(std::string(cut->begin(), cut->end()), "xy");
  EXPECT_FALSE(HelpFile::read_internal_file(dir, file.bytes(), "header cut"));
  EXPECT_FALSE(HelpFile::read_internal_file(dir, file.bytes(), "past end"));
  EXPECT_FALSE(HelpFile::read_internal_file(dir, file.bytes(), "missing"));
}

TEST(HelpLz77, ReferencesCopyOverlappingAndBeforeTheStartGivesZeros) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    std::size_t limit;
    std::vector<std::uint8_t> out;
  };
  // The cases show a flag byte whose bits, lowest first, mark a literal (0) or a two-byte
  // reference (1). A reference's high four bits plus 3 give the length and its low twelve bits
  // plus 1 the distance back: 0x2000 copies 5 bytes from 1 back, overlapping its own output. Bytes
  // before the output's start read as 0, a reference cut in half ends the output, and `limit` caps
  // it.
  const std::vector<Case> cases{
      {"literals", {0x00, 'a', 'b', 'c'}, 100, {'a', 'b', 'c'}},
      {"overlapping run", {0x02, 'a', 0x00, 0x20}, 100, {'a', 'a', 'a', 'a', 'a', 'a'}},
      {"before the start", {0x01, 0x01, 0x00, 'z'}, 100, {0, 0, 0, 'z'}},
      {"half a reference ends", {0x02, 'q', 0x05}, 100, {'q'}},
      {"longest reference", {0x02, 'x', 0x00, 0xF0}, 100, std::vector<std::uint8_t>(19, 'x')},
      {"second flag byte", {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x00, '9'}, 100,
       {'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
      {"limit", {0x02, 'x', 0x00, 0xF0}, 5, std::vector<std::uint8_t>(5, 'x')},
      {"nothing", {}, 100, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decompress_help_block(c.in, c.limit), c.out) << c.what;

  // The writer's coder round-trips through the reader.
  std::mt19937 rng(3);
  // The fixed seed makes the data the same on each run. Each size uses an alphabet of eight
  // characters, and the bound allows every byte as a literal plus one flag byte per eight items.
  for (std::size_t size : {1u, 17u, 300u, 5000u}) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>("abcab  \n"[rng() % 8]);
    const std::vector<std::uint8_t> packed = test::help_lz77_compress(data);
    EXPECT_LT(packed.size(), size + size / 8 + 2);
    EXPECT_EQ(decompress_help_block(packed, 1 << 20), data) << size;
  }
}

TEST(HelpFileTest, DamagedFilesGiveFewerTopicsOrNone) {
  struct Case {
    const char* what;
    std::function<void(WinHelpWriter&)> change;
    std::function<void(std::vector<std::uint8_t>&, const WinHelpWriter&)> damage;
    std::size_t topics;
  };
  const auto none = [](WinHelpWriter&) {};
  const auto intact = [](std::vector<std::uint8_t>&, const WinHelpWriter&) {};
  const auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Overwrites bytes of the directory, `at` counted from its start.
  const auto patch_directory = [](std::size_t at, std::vector<std::uint8_t> values) {
    return [=](std::vector<std::uint8_t>& b, const WinHelpWriter&) {
      // The directory's offset is the little-endian value at byte 4 of the header.
      const std::size_t dir = b[4] | b[5] << 8 | b[6] << 16;
      std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(dir + at));
    };
  };
  const std::vector<Case> cases{
      {"no |SYSTEM", [](WinHelpWriter& w) { w.with_system = false; }, intact, 0},
      {"no |TOPIC", [](WinHelpWriter& w) { w.with_topic = false; }, intact, 0},
      {"wrong magic", none, [](auto& b, const auto&) { b[0] ^= 1; }, 0},
      {"15 bytes", none, [](auto& b, const auto&) { b.resize(15); }, 0},
      {"directory past the end", none, [&](auto& b, const auto&) { put32(b, 4, 0x7FFFFFF0u); }, 0},
      // Fields outside the file read as 0: its "next page" leads to page 0.
      {"root page past the end", none,
       patch_directory(35, {0xF0}), 3},
      {"entry count far above the page", none,
       patch_directory(47 + 2, {0xFF, 0xFF}), 3},
      {"leaf page without entries", none,
       patch_directory(47 + 2, {0}), 0},
      {"leaf chain loops to itself", none,
       patch_directory(47 + 6, {0, 0}), 3},
      {"first link negative", [](WinHelpWriter& w) { w.first_link = -5; }, intact, 0},
      {"first link past the data", [](WinHelpWriter& w) { w.first_link = 0x7FFF0000; }, intact, 0},
      {"record loops to itself",
       [](WinHelpWriter& w) {
         // This build fills links; the loop below builds again with the patched `next`.
         w.build();
         w.records[1].next = w.links[1];
       },
       intact, 1},
      // From a record met again the walk would only repeat itself.
      {"record links back to the first",
       [](WinHelpWriter& w) {
         w.build();
         w.records[3].next = w.links[0];
       },
       intact, 2},
      {"text start below the header", [](WinHelpWriter& w) { w.records[2].text_start = 20; }, intact, 1},
  };
  for (const Case& c : cases) {
    WinHelpWriter w = test::help_with_topics(kTopics);
    c.change(w);
    std::vector<std::uint8_t> bytes = w.build();
    c.damage(bytes, w);
    HelpFile help;
    // parse succeeds exactly when at least one topic was read.
    EXPECT_EQ(help.parse(bytes), c.topics > 0) << c.what;
    EXPECT_EQ(help.topics.size(), c.topics) << c.what;
  }
  // Cut anywhere: never more topics, never a crash.
  WinHelpWriter w = test::help_with_topics(kTopics);
  const std::vector<std::uint8_t> whole = w.build();
  // Each prefix 7 bytes longer; parse's result is ignored, only the topic count is bounded.
  for (std::size_t size = 0; size < whole.size(); size += 7) {
    HelpFile help;
    help.parse(Bytes(whole.data(), size));
    EXPECT_LE(help.topics.size(), 3u);
  }
}

// Links and record sizes of a hostile file cannot make the topic texts grow
// beyond a small multiple of the file's size.
TEST(HelpFileTest, HostileLinksAndOverlappingRecordsStayWithinTheFileSize) {
  // Two text records linked to each other.
  WinHelpWriter loop;
  loop.flags = 0;
  loop.records = {{.type = 2, .text = "Loop"}, {.type = 1, .text = "first"}, {.type = 1, .text = "second"}};
  loop.build();
  // Record 2's next leads back to record 1, and each text still appears once.
  loop.records[2].next = loop.links[1];
  const std::vector<std::uint8_t> loop_bytes = loop.build();
  HelpFile help;
  ASSERT_TRUE(help.parse(loop_bytes));
  EXPECT_EQ(titles_and_texts(help), (std::vector<TopicText>{{"Loop", "first\nsecond"}}));

  // Text records each claiming the rest of the topic data as their own: the
  // texts would overlap, each holding all the records after it.
  WinHelpWriter overlap;
  overlap.flags = 0;
  overlap.records.push_back({.type = 2, .text = "Overlap"});
  for (int i = 0; i < 150; ++i) overlap.records.push_back({.type = 1, .text = "x"});
  overlap.build();
  // `end` lies 22 bytes past the last record's link, and every text record's size is set to reach
  // that same end.
  const std::int32_t end = overlap.links.back() + 22;
  for (std::size_t i = 1; i < overlap.records.size(); ++i) overlap.records[i].size = end - overlap.links[i];
  const std::vector<std::uint8_t> overlap_bytes = overlap.build();
  ASSERT_TRUE(help.parse(overlap_bytes));
  ASSERT_EQ(help.topics.size(), 1u);
  EXPECT_EQ(help.topics[0].text.substr(0, 1), "x");
  // Though each record claims all the records after it, the text stays no longer than the file.
  EXPECT_LE(help.topics[0].text.size(), overlap_bytes.size());
}

}  // namespace
}  // namespace torvane
