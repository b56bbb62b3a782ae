/*
 * Parses binary form streams into DfmObject trees by recursive descent. DfmObject::read reads an
 * object's prefix, names, property pairs and children; DfmValue::read dispatches on a value code
 * byte; the anonymous-namespace helpers read lists, sets, collections and wide strings. All reads
 * share one DfmReader, and DepthGuard raises its depth counter for each object, list and
 * collection, so nesting past kDfmMaxDepth fails instead of recursing further. Truncated data or
 * an unknown code makes the whole read return none. merge_inherited, find and depth work on
 * finished trees, find and depth with explicit stacks.
 */
#include "winfiles/dfm.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "res/text.h"

namespace torvane {

namespace {

// Value codes of the stream format.
enum : std::uint8_t {
  // DfmValue::read accepts exactly these codes, 0 to 20.
  kNull = 0,
  kList = 1,
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,
  kString = 6,
  kIdent = 7,
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,
  kSet = 11,
  kLString = 12,
  kNil = 13,
  kCollection = 14,
  kSingle = 15,
  kCurrency = 16,
  kDate = 17,
  kWString = 18,
  kInt64 = 19,
  kUtf8String = 20,
};

// Enters one nesting level for the lifetime of the guard; ok() is false when
// the level is too deep.
class DepthGuard {
 public:
  // Raised on entry and lowered in the destructor, so every early return restores the counter.
  explicit DepthGuard(DfmReader& reader) : reader_(reader) { ++reader_.depth; }
  ~DepthGuard() { --reader_.depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  // The level being entered counts: the root object is depth 1, and entering a 257th level fails.
  bool ok() const { return reader_.depth <= kDfmMaxDepth; }

 private:
  DfmReader& reader_;
};

std::optional<std::uint64_t> take_u64(DfmReader& reader) {
  auto b = reader.take(8);
  if (!b) return std::nullopt;
  std::uint64_t v = 0;
  // Little-endian: byte 7 is shifted in first, so bytes 01 00 00 00 00 00 00 00 give 1.
  for (int i = 7; i >= 0; --i) v = (v << 8) | (*b)[static_cast<std::size_t>(i)];
  return v;
}

// A u32 length that counts as signed: negative lengths fail.
std::optional<std::uint64_t> take_length(DfmReader& reader) {
  auto b = reader.take(4);
  if (!b) return std::nullopt;
  // Bytes FF FF FF FF read as -1 and fail; 0x7FFFFFFF passes here and fails later in take when the
  // stream is shorter.
  auto v = static_cast<std::int32_t>(read_u32_le(*b));
  if (v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

std::optional<std::string> take_latin1(DfmReader& reader, std::uint64_t n) {
  auto b = reader.take(n);
  if (!b) return std::nullopt;
  return latin1_to_string(*b);
}

DfmValue make_int(std::int64_t v) {
  DfmValue value;
  value.kind = DfmValueKind::Integer;
  value.int_value = v;
  return value;
}

DfmValue make_float(double v) {
  DfmValue value;
  value.kind = DfmValueKind::Float;
  value.float_value = v;
  return value;
}

DfmValue make_text(DfmValueKind kind, std::string text) {
  DfmValue value;
  value.kind = kind;
  value.text = std::move(text);
  return value;
}

// 80-bit extended real: 64-bit mantissa with explicit integer bit, then the
// sign bit and a 15-bit exponent biased by 16383.
double extended_to_double(std::uint64_t mantissa, std::uint16_t sign_exponent) {
  // A zero mantissa gives 0.0 whatever the sign and exponent.
  if (mantissa == 0) return 0.0;
  int exponent = sign_exponent & 0x7FFF;
  // Value = mantissa * 2^(exponent - 16383 - 63); exponent 16383 with mantissa 2^63 gives 1.0.
  double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (sign_exponent & 0x8000) ? -v : v;
}

std::optional<DfmValue> read_wide_string(DfmReader& reader) {
  auto count = take_length(reader);
  if (!count) return std::nullopt;
  // Count and byte size stay in 64 bits: a count near 2^31 cannot wrap.
  auto units = reader.take(*count * 2);
  if (!units) return std::nullopt;
  std::vector<std::uint8_t> latin1;
  latin1.reserve(static_cast<std::size_t>(*count));
  for (std::uint64_t i = 0; i < *count; ++i) {
    std::uint8_t lo = (*units)[i * 2];
    std::uint8_t hi = (*units)[i * 2 + 1];
    // A unit with a nonzero high byte becomes '?', so 0x00E9 keeps byte 0xE9 and 0x20AC gives '?'.
    latin1.push_back(hi == 0 ? lo : static_cast<std::uint8_t>('?'));
  }
  return make_text(DfmValueKind::String, latin1_to_string(Bytes(latin1)));
}

// Set members are read until an empty name; the set is flat, so no depth guard is taken.
std::optional<DfmValue> read_set(DfmReader& reader) {
  DfmValue value;
  value.kind = DfmValueKind::Set;
  for (;;) {
    auto name = reader.short_text();
    if (!name) return std::nullopt;
    if (name->empty()) return value;
    value.names.push_back(std::move(*name));
  }
}

// Elements up to a 0 byte (consumed), one nesting level deeper.
template <class ReadElement>
std::optional<DfmValue> read_until_zero(DfmReader& reader, DfmValueKind kind, ReadElement read_element) {
  // The guard spans the whole loop, so lists and collections nested in the elements count one
  // level deeper.
  DepthGuard guard(reader);
  if (!guard.ok()) return std::nullopt;
  DfmValue value;
  value.kind = kind;
  for (;;) {
    auto next = reader.peek();
    if (!next) return std::nullopt;
    if (*next == kNull) {
      reader.take(1);
      return value;
    }
    // The element reader receives the peeked byte, which is still unread in the stream.
    auto element = read_element(reader, *next);
    if (!element) return std::nullopt;
    value.items.push_back(std::move(*element));
  }
}

// One collection item: [order value] 1 (name value)* 0.
std::optional<DfmValue> read_collection_item(DfmReader& reader, std::uint8_t first) {
  // An integer code starts an order value: DfmValue::read takes the code and its data, and then a
  // list marker must follow.
  if (first == kInt8 || first == kInt16 || first == kInt32) {
    if (!DfmValue::read(reader)) return std::nullopt;  // the order value is dropped
    auto marker = reader.byte();
    if (!marker || *marker != kList) return std::nullopt;
  } else {
    // Here first is kList, as read_collection checks, so only the marker is taken.
    reader.take(1);
  }
  DfmValue item;
  item.kind = DfmValueKind::List;
  for (;;) {
    auto name = reader.short_text();
    if (!name) return std::nullopt;
    if (name->empty()) return item;
    auto value = DfmValue::read(reader);
    if (!value) return std::nullopt;
    // Each property becomes two items, an Identifier holding the name and then its value.
    item.items.push_back(make_text(DfmValueKind::Identifier, std::move(*name)));
    item.items.push_back(std::move(*value));
  }
}

std::optional<DfmValue> read_list(DfmReader& reader) {
  // A kNull element cannot appear in a list, since the 0 byte ends it.
  return read_until_zero(reader, DfmValueKind::List, [](DfmReader& r, std::uint8_t) { return DfmValue::read(r); });
}

std::optional<DfmValue> read_collection(DfmReader& reader) {
  return read_until_zero(reader, DfmValueKind::Collection, [](DfmReader& r, std::uint8_t first) {
    // Any other first byte fails the whole collection.
    if (first != kList && first != kInt8 && first != kInt16 && first != kInt32) return std::optional<DfmValue>{};
    return read_collection_item(r, first);
  });
}

}  // namespace

std::optional<Bytes> DfmReader::take(std::uint64_t n) {
  // The size is checked first, so a refused take leaves the position unchanged.
  if (!cursor.has(n)) return std::nullopt;
  return cursor.bytes(n);
}

std::optional<std::uint8_t> DfmReader::peek() const {
  if (!cursor.has(1)) return std::nullopt;
  return cursor.data()[cursor.pos()];
}

std::optional<std::uint8_t> DfmReader::byte() {
  auto b = take(1);
  if (!b) return std::nullopt;
  return (*b)[0];
}

std::optional<std::string> DfmReader::short_text() {
  auto length = byte();
  // A length byte of 0 gives an empty string, which property lists, sets and collection items use
  // as their end mark.
  if (!length) return std::nullopt;
  return take_latin1(*this, *length);
}

std::optional<DfmValue> DfmValue::read(DfmReader& reader) {
  auto code = reader.byte();
  if (!code) return std::nullopt;
  switch (*code) {
    case kNull:
    // Both codes give a value of kind None.
    case kNil:
      return DfmValue{};
    case kList:
      return read_list(reader);
    case kInt8: {
      auto b = reader.take(1);
      if (!b) return std::nullopt;
      // Sign-extended: byte 0xFF gives -1.
      return make_int(static_cast<std::int8_t>((*b)[0]));
    }
    case kInt16: {
      auto b = reader.take(2);
      if (!b) return std::nullopt;
      return make_int(static_cast<std::int16_t>(read_u16_le(*b)));
    }
    case kInt32: {
      auto b = reader.take(4);
      if (!b) return std::nullopt;
      return make_int(static_cast<std::int32_t>(read_u32_le(*b)));
    }
    case kExtended: {
      auto mantissa = take_u64(reader);
      // The two sign-and-exponent bytes are read only when the mantissa was.
      auto se = mantissa ? reader.take(2) : std::nullopt;
      if (!se) return std::nullopt;
      return make_float(extended_to_double(*mantissa, read_u16_le(*se)));
    }
    case kString:
    case kIdent: {
      auto text = reader.short_text();
      if (!text) return std::nullopt;
      return make_text(*code == kString ? DfmValueKind::String : DfmValueKind::Identifier, std::move(*text));
    }
    case kFalse:
    case kTrue: {
      // Booleans keep 1 or 0 in int_value, with kind Boolean.
      DfmValue value = make_int(*code == kTrue ? 1 : 0);
      value.kind = DfmValueKind::Boolean;
      return value;
    }
    case kBinary:
    case kLString:
    case kUtf8String: {
      auto length = take_length(reader);
      if (!length) return std::nullopt;
      auto text = take_latin1(reader, *length);
      if (!text) return std::nullopt;
      // All three codes are read as a 32-bit length and bytes taken one character per byte.
      return make_text(*code == kBinary ? DfmValueKind::Binary : DfmValueKind::String, std::move(*text));
    }
    case kSet:
      return read_set(reader);
    case kCollection:
      return read_collection(reader);
    case kSingle: {
      auto b = reader.take(4);
      if (!b) return std::nullopt;
      return make_float(read_f32_le(*b));
    }
    case kCurrency: {
      // A fixed-point amount with four decimals.
      auto v = take_u64(reader);
      if (!v) return std::nullopt;
      // The eight bytes are signed: a stored 12345 gives 1.2345.
      return make_float(static_cast<double>(static_cast<std::int64_t>(*v)) / 10000.0);
    }
    case kDate: {
      auto v = take_u64(reader);
      if (!v) return std::nullopt;
      double d;
      // The eight bytes are the bit pattern of a double.
      std::memcpy(&d, &*v, sizeof d);
      return make_float(d);
    }
    case kWString:
      return read_wide_string(reader);
    case kInt64: {
      auto v = take_u64(reader);
      if (!v) return std::nullopt;
      return make_int(static_cast<std::int64_t>(*v));
    }
    default:
      return std::nullopt;
  }
}

std::optional<DfmObject> DfmObject::read(DfmReader& reader) {
  DepthGuard guard(reader);
  if (!guard.ok()) return std::nullopt;
  DfmObject object;
  auto peeked = reader.peek();
  if (!peeked) return std::nullopt;
  std::uint8_t prefix = *peeked;
  // A first byte of 0xF0 or above is taken as the prefix, not as the length of the class name.
  if (prefix >= 0xF0) {
    reader.take(1);
    object.inherited = (prefix & 1) != 0;
    if ((prefix & 2) != 0 && !DfmValue::read(reader)) return std::nullopt;  // child position, dropped
  }
  auto class_name = reader.short_text();
  if (!class_name) return std::nullopt;
  auto name = reader.short_text();
  if (!name) return std::nullopt;
  object.class_name = std::move(*class_name);
  object.name = std::move(*name);
  for (;;) {
    auto prop = reader.short_text();
    if (!prop) return std::nullopt;
    if (prop->empty()) break;
    auto value = DfmValue::read(reader);
    if (!value) return std::nullopt;
    // A property name given twice keeps the last value.
    object.props.insert_or_assign(std::move(*prop), std::move(*value));
  }
  for (;;) {
    auto next = reader.peek();
    if (!next) return std::nullopt;
    // A child starts with a prefix or a nonzero class-name length, so a 0 byte here can only end
    // the child list.
    if (*next == 0) {
      reader.take(1);
      return object;
    }
    // The recursion raises the depth through the child's own guard.
    auto child = DfmObject::read(reader);
    if (!child) return std::nullopt;
    object.children.push_back(std::move(*child));
  }
}

void DfmObject::merge_inherited(DfmObject& base, DfmObject&& derived) {
  // The derived object's class and name replace the base's.
  base.class_name = std::move(derived.class_name);
  base.name = std::move(derived.name);
  for (auto& [key, value] : derived.props) base.props.insert_or_assign(key, std::move(value));
  for (auto& child : derived.children) {
    DfmObject* target = nullptr;
    // base.name already holds the derived name, and find checks base itself first, so this test
    // keeps a child of that name from merging into base; find searches base's whole subtree, not
    // just its direct children.
    if (child.inherited && child.name != base.name) target = base.find(child.name);
    if (target) merge_inherited(*target, std::move(child));
    else base.children.push_back(std::move(child));
  }
}

const DfmObject* DfmObject::find(std::string_view wanted) const {
  // Iterative pre-order walk: deep trees cannot exhaust the stack.
  std::vector<const DfmObject*> stack{this};
  while (!stack.empty()) {
    const DfmObject* object = stack.back();
    stack.pop_back();
    if (object->name == wanted) return object;
    // Children are pushed in reverse, so the first child is popped first and the order stays
    // pre-order.
    for (auto it = object->children.rbegin(); it != object->children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

DfmObject* DfmObject::find(std::string_view wanted) {
  // The non-const overload reuses the const search and drops the const of its result.
  return const_cast<DfmObject*>(std::as_const(*this).find(wanted));
}

int DfmObject::depth() const {
  int deepest = 0;
  // The root counts as level 1, so an object without children has depth 1.
  std::vector<std::pair<const DfmObject*, int>> stack{{this, 1}};
  while (!stack.empty()) {
    auto [object, level] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, level);
    for (const auto& child : object->children) stack.emplace_back(&child, level + 1);
  }
  return deepest;
}

std::optional<DfmObject> read_form_stream(Bytes stream) {
  // The magic must be present; the reader then starts right after it, at offset 4.
  if (stream.size() < 4 || std::memcmp(stream.data(), "TPF0", 4) != 0) return std::nullopt;
  DfmReader reader(stream, 4);
  return DfmObject::read(reader);
}

}  // namespace torvane
