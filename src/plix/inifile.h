#pragma once
// INI documents kept as their ordered lines, so that a saved file keeps its
// comments, blank lines and key order. Latin-1 on disk; a byte-order mark
// before the first line, as editors on Windows write one, is skipped when
// read and not written back.
//
// Lookup rule (used by every reader): the first line in file order whose key
// is not empty and whose section and key equal the query ignoring ASCII case.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "res/files.h"

namespace torvane {

// The largest INI file read: the game's are a few kilobytes.
inline constexpr std::uint64_t kMaxIniFileBytes = std::uint64_t{16} << 20;

struct IniLine {
  std::string text;     // the line as read, trailing CR/LF removed
  std::string section;  // "" before the first header
  std::string key;      // trimmed text before the first "=", empty otherwise
  std::string value;    // trimmed text after it, one pair of quotes removed
};

struct Ini {
  std::vector<IniLine> lines;

  // Replaces the lines with the parsed file; when the file cannot be read
  // (or is larger than kMaxIniFileBytes) there are no lines, and the result
  // says why.
  ReadResult load(const std::string& path);
  // The same for the file that read_file_nocase finds below `base`.
  ReadResult load_nocase(const std::string& base, std::string_view relative);
  // Parses bytes already read. Lines end at LF, a CR before it dropped;
  // byte-order marks at the very start are no part of the first line.
  void parse(Bytes bytes);
  // Writes every line, Latin-1, each followed by CR LF, with no byte-order
  // mark. The new content goes to a temporary file that replaces the old one
  // only once it is complete (write_file_atomic: a link of the process's own
  // user or of root is written through).
  WriteResult save(const std::string& path) const;
  std::vector<std::uint8_t> serialize() const;
  // Whether the file's bytes hold other lines than a save writes: another
  // count of lines or another text of one. Line ends (LF or CR LF), the
  // line end after the last line and a byte-order mark do not count.
  bool lines_differ_from(Bytes bytes) const;
  // Whether a save to `path` would change the file: its lines differ, or it
  // cannot be read at all (missing, a folder, ...), so that a first save
  // makes it and a failing one is told. A file that would not change is
  // left as it is, also when it is read-only.
  bool would_change(const std::string& path) const;
  // Saves when a save would change the file (would_change); none when it
  // would not. A file that is there but cannot be read (too large, a
  // folder, no regular file, ...) is left as it is, and the result is why
  // it cannot be read: what it holds is not known, so it is not replaced.
  std::optional<WriteResult> save_if_changed(const std::string& path) const;

  const IniLine* find(std::string_view section, std::string_view key) const;
  std::string get_string(std::string_view section, std::string_view key, std::string_view def) const;
  std::int32_t get_int(std::string_view section, std::string_view key, std::int32_t def) const;
  // The first line of the key gets "key=value"; a line that holds the value
  // already stays as written. A key not there goes after the section's last
  // key or header, the section at the end when it is not there either.
  void set(std::string_view section, std::string_view key, std::string_view value);
  void set_int(std::string_view section, std::string_view key, std::int32_t value);
  std::vector<std::string> section_keys(std::string_view section) const;
};

// The indices i in 0 .. count - 1 for which the document has the key
// "{prefix}{i}" in `section` (i in decimal without leading zeros), in
// increasing order. Walking these instead of 0 .. count - 1 gives the same
// entries for loops that skip missing keys, while a huge count costs nothing.
std::set<std::int64_t> present_indices(const Ini& ini, std::string_view section, std::string_view prefix,
                                       std::int64_t count);

// Lenient integer: blanks, optional sign, digits; none without digits. The
// value saturates in 64 bits and its low 32 bits are the result.
std::optional<std::int32_t> parse_int(std::string_view text);
// Lenient decimal: blanks, sign, digits[.digits][e[sign]digits]; 0.0 without
// mantissa digits.
double parse_float(std::string_view text);
// Removes U+0000..U+0020 at both ends.
std::string trim_control(std::string_view text);
// Removes spaces and tabs at both ends.
std::string trim_blank(std::string_view text);
// The text cut at every separator, each piece trimmed with trim_control;
// empty pieces kept.
std::vector<std::string> split_list(std::string_view text, char separator);
// One step of split_list: the next piece from `pos` on, advancing `pos`; none
// after the last piece.
std::optional<std::string> split_list_next(std::string_view text, char separator, std::size_t& pos);
// parse_int of each non-empty text, 0 for one without digits.
std::vector<std::int32_t> parse_int_list(const std::vector<std::string>& texts);

}  // namespace torvane
