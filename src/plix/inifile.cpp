/*
 * Reads, edits and writes INI text held as a list of lines, each with its raw text, the section it
 * sits in and, for key lines, its key and value, so a save writes comments and blank lines back as
 * they were. parse splits bytes into lines and classify carries the current section from one line
 * to the next; load and load_nocase read a file and then parse it. set edits a line in place or
 * inserts one into its section, serialize joins the lines with CR LF, and save_if_changed compares
 * that output with the file to skip writes that would change nothing. Free helpers parse numbers,
 * trim text and split lists; get_int uses parse_int.
 */
#include "plix/inifile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

// Space or a tab through carriage return (\t \n \v \f \r): the blanks parse_int and parse_float
// skip before a number.
bool is_leading_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the UTF-8 byte-order mark EF BB BF starts at `at`.
bool byte_order_mark_at(Bytes bytes, std::size_t at) {
  // The length test comes first so the three reads stay inside the bytes; parse only moves `at` by
  // whole marks, so it never passes the size and the subtraction does not wrap.
  return bytes.size() - at >= 3 && bytes[at] == 0xEF && bytes[at + 1] == 0xBB && bytes[at + 2] == 0xBF;
}

// The text is kept untouched and only a trimmed copy is read. A header with no closing bracket
// takes the rest of the line as its name ("[Race" names "Race"), and the header line belongs to
// the section it opens. Lines starting with ';' and lines with no '=' keep an empty key, and so
// does "=x", which also gets an empty value; find, set and section_keys pass over every such line.
IniLine classify(std::string text, const std::string& current_section, std::string& next_section) {
  IniLine line;
  line.text = std::move(text);
  line.section = current_section;
  std::string work = trim_control(line.text);
  if (work.empty() || work[0] == ';') return line;
  if (work[0] == '[') {
    std::size_t close = work.find(']', 1);
    std::string name = close == std::string::npos ? work.substr(1) : work.substr(1, close - 1);
    next_section = trim_control(name);
    line.section = next_section;
    return line;
  }
  std::size_t eq = work.find('=');
  if (eq == std::string::npos) return line;
  line.key = trim_control(std::string_view(work).substr(0, eq));
  std::string value = trim_control(std::string_view(work).substr(eq + 1));
  // One pair of matching quotes goes: ' "Kel" ' gives Kel, while a lone quote or mismatched quotes
  // stay.
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  line.value = line.key.empty() ? std::string() : std::move(value);
  return line;
}

}  // namespace

void Ini::parse(Bytes bytes) {
  lines.clear();
  std::string section;
  // A byte-order mark before the first line would hide its header. Marks
  // stacked up by editors go too: a saved first line then never starts with
  // one, which would be dropped when the file is read again.
  std::size_t start = 0;
  while (byte_order_mark_at(bytes, start)) start += 3;
  // Each line ends at '\n' and loses its trailing '\r's ("a=1\r\r\n" gives "a=1"). A last line
  // without a newline is still read, and a final '\n' adds no empty line, because start then
  // equals the size.
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::size_t stop = end;
    while (stop > start && (bytes[stop - 1] == '\r' || bytes[stop - 1] == '\n')) --stop;
    std::string text = latin1_to_string(Bytes(bytes.data() + start, stop - start));
    // next starts as the current section, so only a header line changes it.
    std::string next = section;
    lines.push_back(classify(std::move(text), section, next));
    section = next;
    start = end + 1;
  }
}

// The lines are cleared first, so a failed read leaves no lines; the read's error goes back as the
// result.
ReadResult Ini::load(const std::string& path) {
  lines.clear();
  FileRead file = read_whole_file(path, kMaxIniFileBytes);
  if (file) parse(file.bytes);
  return {std::move(file.error)};
}

ReadResult Ini::load_nocase(const std::string& base, std::string_view relative) {
  lines.clear();
  FileRead file = read_file_nocase(base, relative, kMaxIniFileBytes);
  if (file) parse(file.bytes);
  return {std::move(file.error)};
}

// Every line, the last one too, ends with CR LF, and text goes back through Latin-1.
std::vector<std::uint8_t> Ini::serialize() const {
  std::vector<std::uint8_t> out;
  for (const auto& line : lines) {
    auto bytes = string_to_latin1(line.text);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back('\r');
    out.push_back('\n');
  }
  return out;
}

WriteResult Ini::save(const std::string& path) const { return write_file_atomic(path, serialize()); }

bool Ini::lines_differ_from(Bytes bytes) const {
  Ini file;
  file.parse(bytes);
  // The lines as a save writes them, read back: text Latin-1 cannot hold is
  // written as "?", a line holding a line break as two lines.
  Ini saved;
  saved.parse(serialize());
  // Only the texts are compared; section, key and value follow from them.
  return !std::ranges::equal(file.lines, saved.lines, {}, &IniLine::text, &IniLine::text);
}

// An unreadable file counts as changed.
bool Ini::would_change(const std::string& path) const {
  const FileRead file = read_whole_file(path, kMaxIniFileBytes);
  return !file || lines_differ_from(file.bytes);
}

// A file that already holds these lines is left alone (none). A read failure other than a missing
// file comes back as the result without writing, while a missing file is written.
std::optional<WriteResult> Ini::save_if_changed(const std::string& path) const {
  const FileRead file = read_whole_file(path, kMaxIniFileBytes);
  if (file && !lines_differ_from(file.bytes)) return std::nullopt;
  if (!file && !is_missing_file(file)) return WriteResult{file.error};
  return save(path);
}

// Section and key match in any case; with duplicate keys the first one wins.
const IniLine* Ini::find(std::string_view section, std::string_view key) const {
  for (const auto& line : lines) {
    if (!line.key.empty() && equals_ignore_ascii_case(line.section, section) &&
        equals_ignore_ascii_case(line.key, key)) {
      return &line;
    }
  }
  return nullptr;
}

std::string Ini::get_string(std::string_view section, std::string_view key, std::string_view def) const {
  const IniLine* line = find(section, key);
  return line ? line->value : std::string(def);
}

// A present value that is not a number gives def; "12abc" gives 12, because parse_int stops at the
// first non-digit.
std::int32_t Ini::get_int(std::string_view section, std::string_view key, std::int32_t def) const {
  const IniLine* line = find(section, key);
  if (!line) return def;
  return parse_int(line->value).value_or(def);
}

// A matching key is rewritten as plain key=value, dropping its spacing and quotes, unless its
// value is already equal. Otherwise the new line goes right after the section's last key or header
// line. With neither, a header and the key are appended at the end.
void Ini::set(std::string_view section, std::string_view key, std::string_view value) {
  for (auto& line : lines) {
    if (!line.key.empty() && equals_ignore_ascii_case(line.section, section) &&
        equals_ignore_ascii_case(line.key, key)) {
      if (line.value == value) return;
      line.value = std::string(value);
      line.text = line.key + "=" + std::string(value);
      return;
    }
  }
  std::size_t insert_at = lines.size();
  // The section as the file names it, which may differ in case.
  std::string named(section);
  bool found = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    if (!equals_ignore_ascii_case(line.section, section)) continue;
    std::string trimmed = trim_control(line.text);
    // Blank and comment lines after the section's last entry stay after the new key.
    if (!line.key.empty() || (!trimmed.empty() && trimmed[0] == '[')) {
      insert_at = i + 1;
      named = line.section;
      found = true;
    }
  }
  if (!found) {
    // set("Race", "laps", "3") on a file with no [Race] appends "[Race]" and then "laps=3".
    lines.push_back(IniLine{"[" + named + "]", named, "", ""});
    insert_at = lines.size();
  }
  IniLine line{std::string(key) + "=" + std::string(value), std::move(named), std::string(key), std::string(value)};
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(line));
}

void Ini::set_int(std::string_view section, std::string_view key, std::int32_t value) {
  set(section, key, std::to_string(value));
}

// In file order, duplicates included, each key as the file spells it.
std::vector<std::string> Ini::section_keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (const auto& line : lines) {
    if (!line.key.empty() && equals_ignore_ascii_case(line.section, section)) keys.push_back(line.key);
  }
  return keys;
}

namespace {

// The number i when `text` is i written in decimal (no sign, no leading
// zeros) and below `limit`; -1 otherwise.
std::int64_t decimal_index(std::string_view text, std::int64_t limit) {
  // At most ten digits keeps n below 10^10, far inside int64.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return -1;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n < limit ? n : -1;
}

}  // namespace

// Counts only keys of the prefix followed by an index below count: with prefix "Car" and count 4,
// "car2" gives 2, while "Car02", "Car4" and "Car" are skipped. The length test keeps the index
// part non-empty.
std::set<std::int64_t> present_indices(const Ini& ini, std::string_view section, std::string_view prefix,
                                       std::int64_t count) {
  std::set<std::int64_t> out;
  for (const auto& line : ini.lines) {
    if (line.key.size() <= prefix.size() || !equals_ignore_ascii_case(line.section, section) ||
        !equals_ignore_ascii_case(std::string_view(line.key).substr(0, prefix.size()), prefix)) {
      continue;
    }
    const std::int64_t i = decimal_index(std::string_view(line.key).substr(prefix.size()), count);
    if (i >= 0) out.insert(i);
  }
  return out;
}

// Optional blanks and a sign, then digits up to the first non-digit; no digits gives none. The
// result keeps the low 32 bits of the 64-bit value, so 4294967297 gives 1.
std::optional<std::int32_t> parse_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_leading_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t digits_start = i;
  // Accumulate as a negative number so the smallest value fits.
  std::int64_t acc = 0;
  bool overflow = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    int d = text[i] - '0';
    if (!overflow) {
      // This is acc * 10 - d < INT64_MIN rearranged so that nothing overflows; C++ division rounds
      // toward zero, which makes the bound exact.
      if (acc < (std::numeric_limits<std::int64_t>::min() + d) / 10) {
        overflow = true;
      } else {
        acc = acc * 10 - d;
      }
    }
    ++i;
  }
  if (i == digits_start) return std::nullopt;
  std::int64_t value;
  if (overflow) {
    value = negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  } else if (negative) {
    value = acc;
  } else {
    // Only 9223372036854775808 without a minus sign leaves acc at the minimum, and it becomes the
    // maximum.
    value = acc == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -acc;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Reads the longest decimal prefix after blanks; with no mantissa digits the result is 0.0.
double parse_float(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_leading_blank(text[i])) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissa_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return 0.0;
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exp_start = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // An exponent counts only with digits, so "1e" and "1e+" read as 1.
    if (j > exp_start) end = j;
  }
  std::string number(text.substr(start, end - start));
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  // strtod in the "C" locale: our prefix is already a plain decimal number.
  return std::strtod(number.c_str(), nullptr);
}

// Strips bytes 0x20 and below at both ends; bytes above 0x7F are kept.
std::string trim_control(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return std::string(text.substr(b, e - b));
}

// Strips only spaces and tabs.
std::string trim_blank(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

// Each piece is trimmed and pos moves past its separator; after the last piece pos is size + 1,
// which ends the walk. "a, b," gives "a", "b" and "", and empty text gives one empty piece.
std::optional<std::string> split_list_next(std::string_view text, char separator, std::size_t& pos) {
  if (pos > text.size()) return std::nullopt;
  std::size_t end = text.find(separator, pos);
  if (end == std::string_view::npos) end = text.size();
  std::string piece = trim_control(text.substr(pos, end - pos));
  pos = end + 1;
  return piece;
}

std::vector<std::string> split_list(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (auto piece = split_list_next(text, separator, pos)) out.push_back(std::move(*piece));
  return out;
}

// Empty texts are skipped, and a text that is not a number gives 0.
std::vector<std::int32_t> parse_int_list(const std::vector<std::string>& texts) {
  std::vector<std::int32_t> out;
  for (const auto& t : texts) {
    if (t.empty()) continue;
    out.push_back(parse_int(t).value_or(0));
  }
  return out;
}

}  // namespace torvane
