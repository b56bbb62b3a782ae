/*
 * Tests how LanguageTexts loads LANGUAGE.INI files written to a temporary folder. The SETTINGS
 * section's LANGUAGE number picks which text section is read, and TEXT_COUNT bounds the valid
 * indices. text() returns the caller's fallback for any index that has no usable entry.
 */
#include "game/language.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/bytes.h"
#include "support/cpu_clock.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// The texts are loaded while the temporary folder still holds the file, so each test sees only
// what load read from it.
LanguageTexts load(std::string_view ini_text) {
  test::TempDir dir;
  test::write_text(dir.sub("LANGUAGE.INI"), ini_text);
  LanguageTexts t;
  t.load(dir.path());
  return t;
}

TEST(LanguageTexts, ChosenSectionWithGaps) {
  // LANGUAGE=1 picks ENGELS, so 0=Start under NEDERLANDS is never read. Index 5 is past TEXT_COUNT
  // 3, and -1 is negative.
  auto t = load("[SETTINGS]\nLANGUAGE=1\nTEXT_COUNT=3\n[NEDERLANDS]\n0=Start\n[ENGELS]\n1=Go\n");
  EXPECT_EQ(t.text(0, "fallback"), "fallback");
  EXPECT_EQ(t.text(1, "fallback"), "Go");
  EXPECT_EQ(t.text(2, "fallback"), "fallback");
  EXPECT_EQ(t.text(5, "fallback"), "fallback");
  EXPECT_EQ(t.text(-1, "fallback"), "fallback");
}

TEST(LanguageTexts, LanguageNumberAndCount) {
  struct Case {
    const char* settings;
    const char* expect_text0;
  } cases[] = {
      {"LANGUAGE=2\nTEXT_COUNT=1", "Los"},   {"LANGUAGE=3\nTEXT_COUNT=1", "Start"},
      {"LANGUAGE=-1\nTEXT_COUNT=1", "Start"}, {"LANGUAGE=x\nTEXT_COUNT=1", "Start"},
      {"LANGUAGE=2\nTEXT_COUNT=-4", "fb"},    {"LANGUAGE=2", "fb"},
  };
  for (const auto& c : cases) {
    // Language 2 reads DUITS. Language 3, -1 and a non-number all fall back to NEDERLANDS. A
    // negative or missing TEXT_COUNT leaves every index on the fallback, and the 00 key never
    // stands in for 0.
    auto t = load(std::string("[SETTINGS]\n") + c.settings + "\n[NEDERLANDS]\n0=Start\n[DUITS]\n0=Los\n00=no\n");
    EXPECT_EQ(t.text(0, "fb"), c.expect_text0) << c.settings;
  }
}

TEST(LanguageTexts, KeysMustBeThePlainDecimalIndex) {
  // 01 and +2 are not the plain index. Of the two lines for key 2, the first one wins.
  auto t = load("[SETTINGS]\nTEXT_COUNT=3\n[NEDERLANDS]\n01=no\n+2=no\n2=yes\n2=later\n");
  EXPECT_EQ(t.text(1, "fb"), "fb");
  EXPECT_EQ(t.text(2, "fb"), "yes");
}

TEST(LanguageTexts, AbsurdCountAllocatesNothing) {
  const auto start = test::thread_cpu_time();
  // A count of two billion must not cost a slot per index, so the load is timed on thread CPU time
  // and the sparse keys must still read back.
  auto t = load("[SETTINGS]\nTEXT_COUNT=2000000000\n[NEDERLANDS]\n5=five\n1999999999=last\n");
  EXPECT_LT(test::thread_cpu_time() - start, std::chrono::seconds(2));
  EXPECT_EQ(t.text(5, "fb"), "five");
  EXPECT_EQ(t.text(1999999999, "fb"), "last");
  EXPECT_EQ(t.text(6, "fb"), "fb");
}

TEST(LanguageTexts, MissingFileGivesFallbacks) {
  test::TempDir dir;
  LanguageTexts t;
  t.load(dir.path());
  EXPECT_EQ(t.text(0, "fb"), "fb");
}

}  // namespace
}  // namespace torvane
