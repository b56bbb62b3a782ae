/*
 * Checks the text helpers: Latin-1 conversion both ways, ASCII-only case folding and comparison,
 * code-point prefixes and lossy UTF-8 repair.
 */
#include "res/text.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

TEST(Text, Latin1RoundTripsEveryByte) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // All 256 bytes map to code points that encode as valid UTF-8 and come back unchanged.
  std::string text = latin1_to_string(Bytes(all));
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_EQ(string_to_latin1(text), all);
}

TEST(Text, CharactersAboveLatin1BecomeQuestionMarks) {
  // U+20AC has no Latin-1 byte, so it becomes '?'.
  EXPECT_EQ(string_to_latin1("a\u20ACb"), (std::vector<std::uint8_t>{'a', '?', 'b'}));
  EXPECT_EQ(string_to_latin1("\xE9"), (std::vector<std::uint8_t>{'?'}));  // a stray byte, not UTF-8
  EXPECT_TRUE(string_to_latin1("").empty());
}

TEST(Text, LowerCasingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(to_ascii_lower("AbC\u00C9z"), "abc\u00C9z");
  EXPECT_TRUE(equals_ignore_ascii_case("MenuRcs.IND", "menurcs.ind"));
  // Only A to Z fold, so é and É differ; the lengths must match as well.
  EXPECT_FALSE(equals_ignore_ascii_case("\u00E9", "\u00C9"));
  EXPECT_FALSE(equals_ignore_ascii_case("ab", "abc"));
}

TEST(Text, FirstCharsCountsCodePoints) {
  // ä is two UTF-8 bytes but counts as one character.
  EXPECT_EQ(first_chars("\u00E4bc", 2), "\u00E4b");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(first_chars("ab", 0), "");
}

TEST(Text, LossyUtf8ReplacesBadSequences) {
  // 0xFF cannot start a UTF-8 sequence, so it becomes U+FFFD.
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\uFFFDb");
  EXPECT_EQ(lossy_utf8("\u00E9"), "\u00E9");
}

}  // namespace
}  // namespace torvane
