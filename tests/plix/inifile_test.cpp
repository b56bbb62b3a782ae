#include "plix/inifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/ini_text.h"

namespace torvane {
namespace {

using test::ini_of;

std::string serialized(const Ini& ini) {
  auto b = ini.serialize();
  return std::string(b.begin(), b.end());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Ini, ClassifiesLines) {
  Ini ini = ini_of(
      "top=1\n"
      "; comment=no\n"
      "[  Cars  ] trailing words\n"
      "  Name =  'Fast car'  \n"
      "Speed = 12 ; top speed\n"
      "=nokey\n"
      "plain words\n"
      "[open header\n"
      "a=\"x'\n"
      "b=\"\"\n"
      "c=\"\n");
  ASSERT_EQ(ini.lines.size(), 11u);
  EXPECT_EQ(ini.lines[0].section, "");
  EXPECT_EQ(ini.lines[0].key, "top");
  EXPECT_EQ(ini.lines[1].key, "");
  EXPECT_EQ(ini.lines[2].section, "Cars");
  EXPECT_EQ(ini.lines[2].key, "");
  EXPECT_EQ(ini.get_string("cars", "name", "?"), "Fast car");
  EXPECT_EQ(ini.get_string("CARS", "speed", "?"), "12 ; top speed");
  EXPECT_EQ(ini.get_int("cars", "speed", 0), 12);
  EXPECT_EQ(parse_float(ini.get_string("cars", "speed", "")), 12.0);
  EXPECT_EQ(ini.lines[5].key, "");
  EXPECT_EQ(ini.lines[6].key, "");
  EXPECT_EQ(ini.lines[7].section, "open header");
  EXPECT_EQ(ini.get_string("open header", "a", "?"), "\"x'");
  EXPECT_EQ(ini.get_string("open header", "b", "?"), "");
  EXPECT_EQ(ini.get_string("open header", "c", "?"), "\"");
}

TEST(Ini, LineEndsAndSectionsSpreadOverTheFile) {
  Ini crlf = ini_of("[A]\r\nk=1\r\n");
  Ini lf = ini_of("[A]\nk=1\n");
  ASSERT_EQ(crlf.lines.size(), 2u);
  EXPECT_EQ(crlf.lines[1].text, lf.lines[1].text);
  EXPECT_EQ(ini_of("x=1\r\r\n").lines[0].text, "x=1");
  EXPECT_EQ(ini_of("a\rb\n").lines.size(), 1u);  // a lone CR is no line break
  EXPECT_TRUE(ini_of("").lines.empty());
  EXPECT_EQ(ini_of("\n").lines.size(), 1u);
  Ini spread = ini_of("[S]\na=1\n[T]\nb=2\n[s]\nc=3\n");
  EXPECT_EQ(spread.get_int("S", "c", 0), 3);
  EXPECT_EQ(spread.section_keys("s"), (std::vector<std::string>{"a", "c"}));
}

TEST(Ini, FirstMatchingLineDecides) {
  Ini ini = ini_of("[S]\nk=\nk=3\n");
  EXPECT_EQ(ini.get_int("S", "k", 7), 7);
  EXPECT_EQ(ini.get_string("S", "k", "d"), "");
  EXPECT_EQ(ini.get_string("S", "missing", "d"), "d");
  EXPECT_EQ(ini.get_string("T", "k", "d"), "d");
}

TEST(Ini, SetRewritesInsertsOrAppends) {
  Ini ini = ini_of("[A]\n  Key = old ; note\nx=1\n\n; end of A\n[B]\ny=2\n");
  ini.set("a", "KEY", "new");
  ini.set("A", "fresh", "v");
  ini.set("C", "z", "9");
  ini.set_int("B", "n", -12);
  EXPECT_EQ(serialized(ini),
            "[A]\r\nKey=new\r\nx=1\r\nfresh=v\r\n\r\n; end of A\r\n[B]\r\ny=2\r\nn=-12\r\n[C]\r\nz=9\r\n");
  Ini empty;
  empty.set("S", "k", "v");
  EXPECT_EQ(serialized(empty), "[S]\r\nk=v\r\n");
  EXPECT_EQ(empty.get_string("s", "K", ""), "v");
}

TEST(Ini, SetLeavesTheDocumentAsItReadsBack) {
  // A key added to a section asked for in another case belongs to the
  // section as the file names it, as it does once saved and read again.
  Ini ini = ini_of("[Sound]\nOn=1\n[Music]\n");
  ini.set("SOUND", "Volume", "80");
  ini.set("music", "Track", "2");
  ini.set("Extra", "k", "v");
  const Ini again = ini_of(serialized(ini));
  ASSERT_EQ(again.lines.size(), ini.lines.size());
  for (std::size_t i = 0; i < ini.lines.size(); ++i) {
    EXPECT_EQ(ini.lines[i].text, again.lines[i].text) << i;
    EXPECT_EQ(ini.lines[i].section, again.lines[i].section) << i;
    EXPECT_EQ(ini.lines[i].key, again.lines[i].key) << i;
    EXPECT_EQ(ini.lines[i].value, again.lines[i].value) << i;
  }
  EXPECT_EQ(ini.lines[2].section, "Sound");
  EXPECT_EQ(ini.lines[4].section, "Music");
}

TEST(Ini, LoadThenSaveKeepsTheBytes) {
  test::TempDir dir;
  std::string text = "; comment\r\n[Section]\r\n  key = 'quoted value'  \r\nplain\r\n\r\n=x\r\nlatin=\xE9\r\n";
  test::write_text(dir.sub("in.ini"), text);
  Ini ini;
  ASSERT_TRUE(ini.load(dir.sub("in.ini")));
  EXPECT_EQ(ini.get_string("section", "latin", ""), "\u00E9");
  ASSERT_TRUE(ini.save(dir.sub("out.ini")));
  EXPECT_EQ(test::read_text(dir.sub("out.ini")), text);
}

TEST(Ini, LoadOfAMissingFileGivesAnEmptyDocument) {
  Ini ini = ini_of("a=1\n");
  EXPECT_FALSE(ini.load("/no/such/file.ini"));
  EXPECT_TRUE(ini.lines.empty());
  EXPECT_EQ(ini.get_int("", "a", 5), 5);
}

// A file larger than any INI file is refused unread, with the reason, and
// gives an empty document; one just within the bound is read.
TEST(Ini, LoadRefusesAFileLargerThanAnyIniFile) {
  test::TempDir dir;
  const std::string path = dir.sub("static.ini");
  test::write_text(path, "[GENERAL]\na=1\n");
  std::filesystem::resize_file(path, kMaxIniFileBytes);
  Ini ini;
  ASSERT_TRUE(ini.load(path));
  EXPECT_EQ(ini.get_int("GENERAL", "a", 5), 1);
  std::filesystem::resize_file(path, kMaxIniFileBytes + 1);
  EXPECT_EQ(ini.load(path).error, "too large: 16777217 bytes");
  EXPECT_TRUE(ini.lines.empty());
  EXPECT_EQ(ini.load_nocase(dir.path(), "STATIC.INI").error, "too large: 16777217 bytes");
  EXPECT_EQ(ini.load_nocase(dir.path(), "other.ini").error, "No such file or directory");
}

TEST(Ini, FailedSaveKeepsTheOldFile) {
  test::TempDir dir;
  std::string path = dir.sub("menu.ini");
  test::write_text(path, "[HIGHSCORES]\r\nT0=1\r\n");
  Ini ini = ini_of("[X]\ny=1\n");
  // A folder in the way of the temporary file's rename target makes the save fail.
  EXPECT_FALSE(ini.save(dir.sub("missing/menu.ini")));
  EXPECT_EQ(test::read_text(path), "[HIGHSCORES]\r\nT0=1\r\n");
}

// A byte-order mark at the start of a file, as editors on Windows write one,
// is no part of its first line: the header or key after it counts, and a
// save writes the lines without it. Inside the file it is text like any
// other.
TEST(Ini, ALeadingByteOrderMarkIsNoPartOfTheFirstLine) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::string value;  // "-": no such key
    std::string saved;
  };
  const Case cases[] = {
      {"before a header", bom + "[GENERAL]\r\nCURRENTPLAYER=2\r\n", "general", "CURRENTPLAYER", "2",
       "[GENERAL]\r\nCURRENTPLAYER=2\r\n"},
      {"before a key", bom + "top=1\n[A]\n", "", "top", "1", "top=1\r\n[A]\r\n"},
      {"alone", bom, "", "top", "-", ""},
      {"twice", bom + bom + "[A]\nk=v", "A", "k", "v", "[A]\r\nk=v\r\n"},
      // Not at the start: the second header is no header.
      {"inside the file", "[A]\nk=x" + bom + "y\n" + bom + "[B]\nj=1\n", "A", "j", "1",
       "[A]\r\nk=x" + bom + "y\r\n" + bom + "[B]\r\nj=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ini ini = ini_of(c.file);
    EXPECT_EQ(ini.get_string(c.section, c.key, "-"), c.value);
    EXPECT_EQ(serialized(ini), c.saved);
  }
  EXPECT_EQ(ini_of("[A]\nk=x" + bom + "y\n").get_string("A", "k", ""), "x\u00EF\u00BB\u00BFy");
}

// A file that differs from what a save writes only in its line ends, in the
// line end after its last line or in a byte-order mark holds the same lines.
TEST(Ini, OnlyAnotherLineMakesTheLinesDiffer) {
  const Ini ini = ini_of("; players\r\n[GENERAL]\r\nCURRENTPLAYER=2\r\n");
  struct Case {
    std::string file;
    bool differ;
  };
  const Case cases[] = {
      {"; players\r\n[GENERAL]\r\nCURRENTPLAYER=2\r\n", false},
      {"; players\n[GENERAL]\nCURRENTPLAYER=2\n", false},
      {"; players\r\n[GENERAL]\nCURRENTPLAYER=2", false},
      {"\xEF\xBB\xBF; players\r\n[GENERAL]\r\nCURRENTPLAYER=2\r\n", false},
      {"\xEF\xBB\xBF; players\n[GENERAL]\nCURRENTPLAYER=2", false},
      {"; players\r\n[GENERAL]\r\nCURRENTPLAYER=3\r\n", true},
      {"; Players\r\n[GENERAL]\r\nCURRENTPLAYER=2\r\n", true},
      {"; players\r\n[GENERAL]\r\nCURRENTPLAYER = 2\r\n", true},
      {"; players\r\n[GENERAL]\r\nCURRENTPLAYER=2\r\n\r\n", true},
      {"[GENERAL]\r\nCURRENTPLAYER=2\r\n", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    EXPECT_EQ(ini.lines_differ_from(bytes_of(c.file)), c.differ);
  }
  // What a save writes is compared: text it cannot write in Latin-1 is
  // written as "?".
  Ini euro = ini_of("name=E\n");
  euro.set("", "name", "\u20AC");
  EXPECT_FALSE(euro.lines_differ_from(bytes_of("name=?\r\n")));
}

// A save would change a file that cannot be read, so that it is made or its
// failure told.
TEST(Ini, ASaveWouldChangeAFileThatCannotBeRead) {
  test::TempDir dir;
  const Ini ini = ini_of("[GENERAL]\r\nCURRENTPLAYER=2\r\n");
  test::write_text(dir.sub("lf.ini"), "[GENERAL]\nCURRENTPLAYER=2");
  test::write_text(dir.sub("other.ini"), "[GENERAL]\nCURRENTPLAYER=1");
  std::filesystem::create_directory(dir.sub("folder.ini"));
  EXPECT_FALSE(ini.would_change(dir.sub("lf.ini")));
  EXPECT_TRUE(ini.would_change(dir.sub("other.ini")));
  EXPECT_TRUE(ini.would_change(dir.sub("missing.ini")));
  EXPECT_TRUE(ini.would_change(dir.sub("folder.ini")));
}

// A save that would change a file that is there but cannot be read leaves
// the file as it is and says why: what it holds is not known. A missing file
// is made, and a file that holds the lines already is not written.
TEST(Ini, ASaveLeavesAFileThatCannotBeReadAsItIs) {
  test::TempDir dir;
  const Ini ini = ini_of("[GENERAL]\r\nCURRENTPLAYER=2\r\n");
  const std::string saved = "[GENERAL]\r\nCURRENTPLAYER=2\r\n";
  test::write_text(dir.sub("lf.ini"), "[GENERAL]\nCURRENTPLAYER=2");
  test::write_text(dir.sub("other.ini"), "[GENERAL]\nCURRENTPLAYER=1");
  std::filesystem::create_directory(dir.sub("folder.ini"));
  test::write_text(dir.sub("large.ini"), "[GENERAL]\nCURRENTPLAYER=1");
  std::filesystem::resize_file(dir.sub("large.ini"), std::uint64_t{64} << 30);

  EXPECT_FALSE(ini.save_if_changed(dir.sub("lf.ini")));
  EXPECT_EQ(test::read_text(dir.sub("lf.ini")), "[GENERAL]\nCURRENTPLAYER=2");
  for (const char* name : {"other.ini", "missing.ini"}) {
    SCOPED_TRACE(name);
    const auto result = ini.save_if_changed(dir.sub(name));
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result) << result->error;
    EXPECT_EQ(test::read_text(dir.sub(name)), saved);
  }
  const auto folder = ini.save_if_changed(dir.sub("folder.ini"));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->error, "Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(dir.sub("folder.ini")));
  const auto large = ini.save_if_changed(dir.sub("large.ini"));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->error, "too large: 68719476736 bytes");
  EXPECT_EQ(std::filesystem::file_size(dir.sub("large.ini")), std::uint64_t{64} << 30);
}

// A key set to the value it holds keeps its line as the user wrote it.
TEST(Ini, SetToTheValueHeldKeepsTheLine) {
  Ini ini = ini_of("[GENERAL]\n CurrentPlayer = '2' \n");
  ini.set_int("general", "CURRENTPLAYER", 2);
  EXPECT_EQ(serialized(ini), "[GENERAL]\r\n CurrentPlayer = '2' \r\n");
  ini.set_int("general", "CURRENTPLAYER", 3);
  EXPECT_EQ(serialized(ini), "[GENERAL]\r\nCurrentPlayer=3\r\n");
}

TEST(ParseInt, LenientReading) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expect;
  } cases[] = {
      {" -0042abc", -42},
      {" -12abc", -12},
      {"\t\n\v\f\r 7 ; c", 7},
      {"+5", 5},
      {"3.9", 3},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"abc", std::nullopt},
      {"2147483648", std::numeric_limits<std::int32_t>::min()},
      {"4294967297", 1},
      {"99999999999", static_cast<std::int32_t>(99999999999LL & 0xFFFFFFFF)},
      {"99999999999999999999", -1},
      {"-99999999999999999999", 0},
      {"9223372036854775807", -1},
      {"-9223372036854775808", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_int(c.text), c.expect) << '"' << c.text << '"';
}

TEST(ParseFloat, LenientReading) {
  struct Case {
    const char* text;
    double expect;
  } cases[] = {
      {" +3.5e2xyz", 350.0}, {"e5", 0.0},   {".", 0.0},   {"7.", 7.0},  {".5", 0.5},  {"-.5", -0.5},
      {"2e", 2.0},           {"2e+", 2.0},  {"1,5", 1.0}, {"inf", 0.0}, {"nan", 0.0}, {"   ", 0.0},
      {"-1.25E-1", -0.125},  {"0x10", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_float(c.text), c.expect) << '"' << c.text << '"';
}

TEST(SplitList, KeepsEmptyPiecesAndTrims) {
  EXPECT_EQ(split_list(" a, b ,,c,", ','), (std::vector<std::string>{"a", "b", "", "c", ""}));
  EXPECT_EQ(split_list("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(parse_int_list({"1", "", "x", " -3"}), (std::vector<std::int32_t>{1, 0, -3}));
  EXPECT_EQ(trim_blank("\t a b \n"), "a b \n");
  EXPECT_EQ(trim_control("\x01 a \x1F"), "a");
}

}  // namespace
}  // namespace torvane
