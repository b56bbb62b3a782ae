#pragma once
// Delphi binary form streams ("TPF0"): one tree of objects (a form and its
// components) with their published properties.
//
// Stream layout (little-endian):
//   "TPF0", then one object:
//   [prefix]   optional byte 0xF0..0xFF: bit 0 = inherited, bit 1 = a child
//              position value follows (read and dropped)
//   class      byte length + Latin-1 bytes
//   name       byte length + Latin-1 bytes
//   props      (byte length + name + value)*, ended by a 0 length
//   children   objects, ended by a 0 byte
// Values are one code byte and its data (see DfmValue::read).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

// Objects, lists and collections nest at most this deep in one stream.
inline constexpr int kDfmMaxDepth = 256;

// The bytes of one stream and the read position (behind "TPF0" at first).
struct DfmReader {
  ByteCursor cursor;
  // Nesting of the object, list or collection being read.
  int depth = 0;

  explicit DfmReader(Bytes stream, std::uint64_t start = 4) : cursor(stream, start) {}
  // The next n bytes; none, with the position unchanged, when fewer are left.
  std::optional<Bytes> take(std::uint64_t n);
  std::optional<std::uint8_t> byte();
  // The next byte without taking it.
  std::optional<std::uint8_t> peek() const;
  // A byte length followed by that many bytes, as Latin-1 text.
  std::optional<std::string> short_text();
};

enum class DfmValueKind { None, Integer, Float, String, Identifier, Boolean, Set, List, Binary, Collection };

struct DfmValue {
  DfmValueKind kind = DfmValueKind::None;
  // String, identifier and binary values (binary: one character per byte).
  std::string text;
  // The members of a set.
  std::vector<std::string> names;
  // The elements of a list; the items of a collection, each a list that
  // alternates an identifier (the property name) and its value.
  std::vector<DfmValue> items;
  // Integers and booleans (1 true, 0 false).
  std::int64_t int_value = 0;
  double float_value = 0.0;

  // One value: a code byte and its data. None when the code is unknown (21
  // or above), the data runs past the end or the nesting is too deep.
  static std::optional<DfmValue> read(DfmReader& reader);
};

struct DfmObject {
  std::string class_name;
  std::string name;
  std::vector<DfmObject> children;
  // Property name (case-sensitive, dotted names are single keys) to value.
  std::map<std::string, DfmValue> props;
  bool inherited = false;

  // One object with its properties and children; none when anything inside
  // fails, including a missing final 0 byte.
  static std::optional<DfmObject> read(DfmReader& reader);

  // Merges a derived object into its ancestor's object in place: the names
  // and properties of `derived` win, inherited children are merged into the
  // object of the same name found in `base`, all others are appended.
  static void merge_inherited(DfmObject& base, DfmObject&& derived);

  // The first object named exactly `name`, depth first in pre-order (this
  // object, then each child's subtree in order); null when there is none.
  const DfmObject* find(std::string_view name) const;
  DfmObject* find(std::string_view name);

  // The number of object levels below and including this one.
  int depth() const;
};

// Reads a whole form stream: "TPF0" and the root object. Bytes after the
// root object are ignored.
std::optional<DfmObject> read_form_stream(Bytes stream);

}  // namespace torvane
