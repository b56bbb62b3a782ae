/*
 * Tests read_form_stream, which turns a binary form stream into a DfmObject tree, and DfmObject's
 * find and merge_inherited. Free Pascal's converter serves as the oracle. Each text form is
 * converted to binary, read, and printed back by a local printer that copies Free Pascal's text
 * layout, then compared with Free Pascal's own text of the same stream. DfmWriter builds streams
 * the converter cannot: other value codes, prefix bytes, malformed or cut input, and nesting at
 * and past kDfmMaxDepth. The last tests build trees in code to check pre-order search and the
 * merge of an inherited form into its base.
 */
#include "winfiles/dfm.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support/dfm_writer.h"
#include "support/tools.h"

namespace torvane {
namespace {

using test::DfmWriter;

// Shorthand used by every test; an empty optional means the stream was rejected.
std::optional<DfmObject> read(const std::vector<std::uint8_t>& stream) { return read_form_stream(stream); }

// ---- Printing a tree the way Free Pascal's ObjectBinaryToText does ----------

// Decodes the UTF-8 of our texts into code points.
std::vector<std::uint32_t> code_points(const std::string& text) {
  // Assumes well-formed UTF-8, since the lead byte alone fixes the length: 1 below 0x80, up to 4
  // from 0xF0. Example: C3 A9 has n = 2, so cp = (0xC3 & 0x1F) << 6 | (0xA9 & 0x3F) = 0xC0 | 0x29
  // = 0xE9.
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<std::uint8_t>(text[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// Printable characters in quotes, every other one as #code.
std::string pascal_string(const std::string& text) {
  std::string out;
  // quoted tracks whether a quote is open, and each switch between printable and other code points
  // emits one quote. So "a\tb" becomes 'a'#9'b' and é becomes #233.
  bool quoted = false;
  for (std::uint32_t cp : code_points(text)) {
    bool printable = cp >= 32 && cp < 127;
    if (printable != quoted) {
      out += '\'';
      quoted = printable;
    }
    if (!printable) out += fmt::format("#{}", cp);
    else if (cp == '\'') out += "''";
    else out += static_cast<char>(cp);
  }
  // Closes a run still open at the end.
  if (quoted) out += '\'';
  return out.empty() ? "''" : out;
}

// Free Pascal prints extended values as sign, d.dddd...(20 digits)E+dddd.
std::string pascal_float(double v) {
  // fmt prints 20 decimals and a two-digit exponent, e.g. 1.5 as 1.50000000000000000000E+00. The
  // rebuild pads the exponent to four digits after its sign and puts a space before a positive
  // mantissa, giving " 1.50000000000000000000E+0000".
  std::string s = fmt::format("{:.20E}", v);
  auto e = s.find('E');
  int exponent = std::stoi(s.substr(e + 1));
  std::string mantissa = s.substr(0, e);
  if (mantissa[0] != '-') mantissa = " " + mantissa;
  return fmt::format("{}E{}{:04}", mantissa, exponent < 0 ? '-' : '+', std::abs(exponent));
}

// Declared ahead because print_props calls it, and collections print their items through
// print_props.
void print_value(std::ostream& out, const DfmValue& v, int indent);

void print_props(std::ostream& out, const std::vector<std::pair<std::string, const DfmValue*>>& props, int indent) {
  // One "name = value" line per pair at the given indent; the pairs hold pointers so object
  // properties and collection items can share this.
  for (const auto& [name, value] : props) {
    out << std::string(static_cast<std::size_t>(indent), ' ') << name << " = ";
    print_value(out, *value, indent);
    out << "\n";
  }
}

void print_value(std::ostream& out, const DfmValue& v, int indent) {
  // pad is the indent of the line holding the value; nested lines sit two deeper and the closing
  // bracket returns to pad.
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  switch (v.kind) {
    case DfmValueKind::None: out << "nil"; break;
    case DfmValueKind::Integer: out << v.int_value; break;
    case DfmValueKind::Float: out << pascal_float(v.float_value); break;
    case DfmValueKind::String: out << pascal_string(v.text); break;
    case DfmValueKind::Identifier: out << v.text; break;
    case DfmValueKind::Boolean: out << (v.int_value ? "True" : "False"); break;
    case DfmValueKind::Set: {
      out << "[";
      // Set members are joined by ", ", so an empty set prints as [].
      for (std::size_t i = 0; i < v.names.size(); ++i) out << (i ? ", " : "") << v.names[i];
      out << "]";
      break;
    }
    case DfmValueKind::List:
      out << "(\n";
      for (const auto& item : v.items) {
        // Each list item goes on its own line two deeper, and nested lists indent further.
        out << pad << "  ";
        print_value(out, item, indent + 2);
        out << "\n";
      }
      out << pad << ")";
      break;
    case DfmValueKind::Binary: {
      out << "{\n";
      std::string hex;
      // The reader keeps binary data as text; each decoded code point prints as two hex digits,
      // broken into lines of 64, so 52 bytes give one line of 64 digits and one of 40.
      for (std::uint32_t cp : code_points(v.text)) hex += fmt::format("{:02X}", cp);
      for (std::size_t i = 0; i < hex.size(); i += 64) out << pad << "  " << hex.substr(i, 64) << "\n";
      out << pad << "}";
      break;
    }
    case DfmValueKind::Collection:
      out << "<";
      for (const auto& item : v.items) {
        // Each item starts on a new line and the closing > follows the last end directly, so an
        // empty collection prints as <>.
        out << "\n" << pad << "  item\n";
        std::vector<std::pair<std::string, const DfmValue*>> props;
        // An item is a flat list alternating name and value, so two properties take four entries;
        // the i + 1 bound skips an odd trailing entry.
        for (std::size_t i = 0; i + 1 < item.items.size(); i += 2) props.emplace_back(item.items[i].text, &item.items[i + 1]);
        print_props(out, props, indent + 4);
        out << pad << "  end";
      }
      out << ">";
      break;
  }
}

void print_object(std::ostream& out, const DfmObject& o, int indent) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  out << pad << (o.inherited ? "inherited " : "object ");
  // An object with no name prints just its class, as "object TTimer".
  out << (o.name.empty() ? o.class_name : o.name + ": " + o.class_name) << "\n";
  std::vector<std::pair<std::string, const DfmValue*>> props;
  // props is iterated in key order, which is why the cases name properties in byte order.
  for (const auto& [name, value] : o.props) props.emplace_back(name, &value);
  print_props(out, props, indent + 2);
  // Children print after all properties, two deeper, in stored order.
  for (const auto& child : o.children) print_object(out, child, indent + 2);
  out << pad << "end\n";
}

std::string canonical(const DfmObject& o) {
  // The whole tree as one string from indent 0, for comparison with Free Pascal's text.
  std::ostringstream out;
  print_object(out, o, 0);
  return out.str();
}

// Free Pascal's text with trailing blanks removed and the child positions
// ("[2]" after an object's class), which the reader drops, taken out.
std::string normalise_pascal_text(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  // Matches an object, inherited or inline line that ends in a bracketed number, and keeps
  // everything before the bracket.
  static const std::regex position(R"(^(\s*(object|inherited|inline) .*)\[\d+\]$)");
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    out += std::regex_replace(line, position, "$1") + "\n";
  }
  return out;
}

// ---- Free Pascal as the oracle -------------------------------------------------

struct TextFormCase {
  // label names the case, and text is the form in Delphi text syntax given to the converter.
  const char* label;
  std::string text;
  // A piece of Free Pascal's text and what the reader makes of it instead.
  std::string pascal_piece = {};
  // When pascal_piece is set, its first occurrence in Free Pascal's text is replaced by
  // reader_piece before comparing. In "wide strings" the reader turns #1234 into ? while #233
  // survives.
  std::string reader_piece = {};
};

// Property names are in byte order so that the sorted property map prints in
// stream order.
const TextFormCase kTextForms[] = {
    {"integers of every width", "object Form1: TForm\n  A8 = 10\n  B8 = -128\n  C16 = 1000\n  D16 = -32768\n"
                                "  E32 = 100000\n  F32 = -2147483648\n  G64 = 10000000000\n  H64 = -9000000000000000000\n"
                                "  Zero = 0\nend\n"},
    {"short and long strings",
     "object Form1: TForm\n  Caption = 'It''s here'\n  Ctl = 'a'#9'b'#0\n  Empty = ''\n  Long = '" + std::string(300, 'x') +
         "'\nend\n"},
    {"wide strings", "object Form1: TForm\n  Accent = 'caf'#233\n  Wide = 'x'#1234'y'\nend\n", "'x'#1234'y'", "'x?y'"},
    {"identifiers, booleans and nil", "object Form1: TForm\n  Align = alClient\n  No = False\n  P = nil\n  Yes = True\nend\n"},
    {"sets", "object Form1: TForm\n  Anchors = [akLeft, akTop]\n  Empty = []\n  One = [fsBold]\nend\n"},
    {"lists", "object Form1: TForm\n  Lines = (\n    'one'\n    2\n    ( 3 4 )\n    True)\nend\n"},
    {"binary data", "object Form1: TForm\n  Data = {" + std::string(100, 'A') + "0102}\n  Small = {00FF}\nend\n"},
    {"collections", "object Form1: TForm\n  Columns = <\n    item\n      Caption = 'a'\n      Width = 40\n    end\n"
                    "    item\n      List = ( 1 )\n      Sub = <\n        item\n          X = 1\n        end>\n    end>\n"
                    "  None = <>\nend\n"},
    {"extended floats", "object Form1: TForm\n  A = 1.5\n  B = -0.25\n  C = 1000.125\n  D = 0.0\n  E = 3.0e10\nend\n"},
    {"nested children", "object Form1: TForm\n  Left = 1\n  object Panel1: TPanel\n    Top = 2\n"
                        "    object Button1: TButton\n      Caption = 'Go'\n    end\n  end\n  object Label1: TLabel\n  end\n"
                        "  object TTimer\n  end\nend\n"},
    {"inherited form with a child position", "inherited dlgQuit: TdlgQuit\n  Caption = 'Quit'\n"
                                             "  inherited Panel1: TPanel [1]\n    Tag = 3\n  end\n"
                                             "  object Extra: TButton\n  end\nend\n"},
};

// Makes gtest print each case by its label.
void PrintTo(const TextFormCase& c, std::ostream* out) { *out << c.label; }

class TextFormTest : public testing::TestWithParam<TextFormCase> {};

TEST_P(TextFormTest, ReadsWhatFreePascalWrites) {
  const auto& c = GetParam();
  // Free Pascal writes the binary stream and converts that same stream back to text, so both sides
  // see identical bytes.
  auto stream = test::form_text_to_binary(c.text);
  auto object = read(stream);
  ASSERT_TRUE(object) << c.label;
  std::string expected = normalise_pascal_text(test::form_binary_to_text(stream));
  if (!c.pascal_piece.empty()) {
    // A missing piece means Free Pascal printed something else, and the case stops there.
    auto at = expected.find(c.pascal_piece);
    ASSERT_NE(at, std::string::npos) << expected;
    expected.replace(at, c.pascal_piece.size(), c.reader_piece);
  }
  EXPECT_EQ(canonical(*object), expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(FreePascal, TextFormTest, testing::ValuesIn(kTextForms));

TEST(DfmReaderTest, FreePascalStreamsCutShortFail) {
  // kTextForms[9] is "nested children". Every proper prefix, the empty one included, must be
  // rejected rather than give a partial tree; the full stream is never tried here.
  auto stream = test::form_text_to_binary(kTextForms[9].text);
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    std::vector<std::uint8_t> part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(read(part)) << "cut at " << cut;
  }
}

// ---- Hand-written streams ------------------------------------------------------

DfmWriter form_with_value() { return std::move(DfmWriter().object("TForm", "Form1").name("V")); }

// A rejected stream, or one without V, records a failure and returns a default DfmValue, so the
// caller's checks fail instead of at() throwing.
DfmValue single_value(const DfmWriter& w) {
  auto object = read(w.bytes());
  EXPECT_TRUE(object);
  if (!object || !object->props.count("V")) return {};
  return object->props.at("V");
}

TEST(DfmReaderTest, CodesNoConverterWrites) {
  // Each case is one value written after V, with the kind expected, its number for Float and
  // Integer kinds, and the text expected for every kind.
  struct Case {
    const char* label;
    DfmWriter writer;
    DfmValueKind kind;
    double number;
    std::string text;
  };
  std::vector<Case> cases;
  auto add = [&](const char* label, DfmWriter w, DfmValueKind kind, double number, std::string text = {}) {
    // Closes the property list and the object before the writer is stored, so each case is a
    // complete stream.
    w.name("").end();
    cases.push_back({label, std::move(w), kind, number, std::move(text)});
  };
  add("single", std::move(form_with_value().single(1.5f)), DfmValueKind::Float, 1.5);
  // Currency is a scaled integer: -12345 reads as -1.2345, a scale of 10000.
  add("currency", std::move(form_with_value().currency(-12345)), DfmValueKind::Float, -1.2345);
  add("date", std::move(form_with_value().date(36526.25)), DfmValueKind::Float, 36526.25);
  // Exponent 0xBFFF is the sign bit over the biased exponent 0x3FFF, and mantissa 0xC000... is
  // binary 1.1, so the value is -1.5.
  add("negative extended", std::move(form_with_value().extended(0xC000000000000000ull, 0xBFFF)), DfmValueKind::Float,
      -1.5);
  // A zero mantissa reads as 0.0, here even with an all-ones exponent.
  add("extended with zero mantissa", std::move(form_with_value().extended(0, 0x7FFF)), DfmValueKind::Float, 0.0);
  // The reader keeps each byte as one character: C3 and A9 become U+00C3 and U+00A9, stored in
  // UTF-8 as C3 83 C2 A9.
  add("UTF-8 string, one character per byte", std::move(form_with_value().utf8_string("\xC3\xA9")),
      DfmValueKind::String, 0, "\xC3\x83\xC2\xA9");
  // 16-bit units above 0xFF become ?, so A, 0x100, 0xE9 and 0xFFFF give "A?é?".
  add("16-bit string", std::move(form_with_value().wide_string({'A', 0x100, 0xE9, 0xFFFF})), DfmValueKind::String, 0,
      "A?\xC3\xA9?");
  add("long string", std::move(form_with_value().long_string("abc")), DfmValueKind::String, 0, "abc");
  add("int64", std::move(form_with_value().int64(-5)), DfmValueKind::Integer, -5);
  // null carries no payload and reads as the None kind.
  add("null", std::move(form_with_value().null()), DfmValueKind::None, 0);
  for (const auto& c : cases) {
    DfmValue v = single_value(c.writer);
    EXPECT_EQ(v.kind, c.kind) << c.label;
    // Floats are compared within a few ulps; the text check runs for every kind, so numeric values
    // must leave text empty.
    if (c.kind == DfmValueKind::Float) {
      EXPECT_DOUBLE_EQ(v.float_value, c.number) << c.label;
    }
    if (c.kind == DfmValueKind::Integer) {
      EXPECT_EQ(v.int_value, static_cast<std::int64_t>(c.number)) << c.label;
    }
    EXPECT_EQ(v.text, c.text) << c.label;
  }
}

TEST(DfmReaderTest, CollectionOrderValuesAreDropped) {
  // With codes 3 and 4, each item carries an order value (7, then 300) of that code. The items
  // must read the same as the plain ones, so the values are dropped.
  auto collection = [](int order_code) {
    DfmWriter w = form_with_value();
    w.collection().item(order_code, 7).name("Width").int8(40).name("Caption").string("a").end();
    w.item(order_code, 300).name("Width").int8(1).end().end();
    w.name("").end();
    return single_value(w);
  };
  DfmValue plain = collection(0);
  ASSERT_EQ(plain.kind, DfmValueKind::Collection);
  ASSERT_EQ(plain.items.size(), 2u);
  // Two properties make four entries: an Identifier name, then its value, twice.
  ASSERT_EQ(plain.items[0].items.size(), 4u);
  EXPECT_EQ(plain.items[0].items[0].kind, DfmValueKind::Identifier);
  EXPECT_EQ(plain.items[0].items[0].text, "Width");
  EXPECT_EQ(plain.items[0].items[1].int_value, 40);
  EXPECT_EQ(plain.items[0].items[2].text, "Caption");
  EXPECT_EQ(plain.items[0].items[3].text, "a");
  for (int code : {3, 4}) {
    DfmValue ordered = collection(code);
    ASSERT_EQ(ordered.items.size(), 2u) << code;
    for (std::size_t i = 0; i < 2; ++i) {
      ASSERT_EQ(ordered.items[i].items.size(), plain.items[i].items.size());
      for (std::size_t k = 0; k < plain.items[i].items.size(); ++k) {
        // Compared entry by entry: names through text, numbers through int_value.
        EXPECT_EQ(ordered.items[i].items[k].text, plain.items[i].items[k].text);
        EXPECT_EQ(ordered.items[i].items[k].int_value, plain.items[i].items[k].int_value);
      }
    }
  }
}

TEST(DfmReaderTest, DuplicatePropertyKeepsTheSecondValue) {
  DfmWriter w;
  // Left appears twice with different value kinds; the later one replaces the earlier, kind
  // included, and Top between them is kept.
  w.object("TForm", "Form1").name("Left").int8(1).name("Top").int8(5).name("Left").string("two").name("").end();
  auto object = read(w.bytes());
  ASSERT_TRUE(object);
  EXPECT_EQ(object->props.at("Left").kind, DfmValueKind::String);
  EXPECT_EQ(object->props.at("Left").text, "two");
  EXPECT_EQ(object->props.at("Top").int_value, 5);
}

TEST(DfmReaderTest, PrefixBytes) {
  DfmWriter w;
  // The 0xF2 prefix carries a child position, here the value 3 after code 2, without the inherited
  // mark; the reader skips the position.
  w.object("TForm", "Form1", true).name("").byte(0xF2).byte(2).byte(3).name("TButton").name("B1").name("");
  w.end().object("TLabel", "L1", true, 4).name("").end().end();
  auto object = read(w.bytes());
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->inherited);
  ASSERT_EQ(object->children.size(), 2u);
  // A position prefix alone does not make a child inherited.
  EXPECT_FALSE(object->children[0].inherited);
  EXPECT_EQ(object->children[0].name, "B1");
  EXPECT_TRUE(object->children[1].inherited);
  EXPECT_EQ(object->children[1].class_name, "TLabel");
}

// Streams that must fail whole, each with a short label.
TEST(DfmReaderTest, MalformedStreamsFail) {
  // Every case must make read return nothing at all, never a partial object.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
  auto add = [&](std::string label, const DfmWriter& w) { cases.emplace_back(std::move(label), w.bytes()); };
  add("only the signature", DfmWriter());
  add("no signature", DfmWriter(false).object("TForm", "F").name("").end());
  // Codes the reader rejects as values are tried as a property value, a list item, inside a
  // collection item, in a grandchild's property and as a child position. Each nesting path must
  // refuse them.
  for (int code : {21, 22, 0x7F, 0xF0, 0xFF}) {
    add(fmt::format("code {} as a property", code), form_with_value().byte(static_cast<std::uint8_t>(code)).name("").end());
    add(fmt::format("code {} in a list", code),
        form_with_value().list().int8(1).byte(static_cast<std::uint8_t>(code)).end().name("").end());
    add(fmt::format("code {} in a collection item", code),
        form_with_value().collection().item().name("X").byte(static_cast<std::uint8_t>(code)).end().end().name("").end());
    add(fmt::format("code {} in a grandchild", code),
        DfmWriter().object("TForm", "F").name("").object("TPanel", "P").name("").object("TButton", "B").name("W")
            .byte(static_cast<std::uint8_t>(code)).name("").end().end().end());
    add(fmt::format("code {} as a child position", code),
        DfmWriter().object("TForm", "F").name("").byte(0xF2).byte(static_cast<std::uint8_t>(code)).name("TB")
            .name("B").name("").end().end());
  }
  // The property list ends, but the child list has no closing 0.
  add("missing final 0", DfmWriter().object("TForm", "F").name("A").int8(1).name(""));
  add("missing final 0 of a child", DfmWriter().object("TForm", "F").name("").object("TB", "B").name("").end());
  add("missing end of properties", DfmWriter().object("TForm", "F").name("A").int8(1));
  add("unterminated list", form_with_value().list().int8(1));
  // Code 11 starts a set of names; without the empty name that ends it, the stream runs out.
  add("unterminated set", form_with_value().byte(11).name("a"));
  // 5, the code of an extended value, may not open a collection item.
  add("collection item starting with 5", form_with_value().collection().byte(5).end().name("").end());
  // After an order value the item's property list must follow; code 2 in its place fails.
  add("order value not followed by 1", form_with_value().collection().int8(1).byte(2).end().end().name("").end());
  // These codes carry a 32-bit length: 0xFFFFFFFF reads as negative, and 0x7FFFFFFF promises far
  // more than the one byte that follows.
  for (int code : {10, 12, 18, 20}) {
    add(fmt::format("negative length for code {}", code),
        form_with_value().byte(static_cast<std::uint8_t>(code)).u32(0xFFFFFFFF).name("").end());
    add(fmt::format("length past the end for code {}", code),
        form_with_value().byte(static_cast<std::uint8_t>(code)).u32(0x7FFFFFFF).byte('a').name("").end());
  }
  // An extended value needs 10 bytes; only 4 follow.
  add("cut extended", form_with_value().byte(5).u32(0));
  for (const auto& [label, stream] : cases) EXPECT_FALSE(read(stream)) << label;
}

TEST(DfmReaderTest, NestingIsCappedAt256Levels) {
  auto nested_objects = [](int levels) {
    DfmWriter w;
    // Each level is an object with an empty property list, nested inside the previous one.
    for (int i = 0; i < levels; ++i) w.object("TPanel", fmt::format("P{}", i)).name("");
    for (int i = 0; i < levels; ++i) w.end();
    return w;
  };
  auto deep = read(nested_objects(kDfmMaxDepth).bytes());
  ASSERT_TRUE(deep);
  // The deepest object counts as level kDfmMaxDepth; one more level fails.
  EXPECT_EQ(deep->depth(), kDfmMaxDepth);
  ASSERT_TRUE(deep->find("P255"));
  EXPECT_FALSE(read(nested_objects(kDfmMaxDepth + 1).bytes()));

  // Lists and collections count as levels too; a hostile stream of 100000
  // opening bytes fails without exhausting the stack.
  for (std::uint8_t opener : {std::uint8_t{1}, std::uint8_t{14}}) {
    DfmWriter w = form_with_value();
    for (int i = 0; i < 100000; ++i) {
      // Each pass adds an opener that is never closed: code 1 alone, or 14 followed by item start
      // 1 and a property name.
      w.byte(opener);
      if (opener == 14) w.byte(1).name("X");
    }
    EXPECT_FALSE(read(w.bytes())) << int{opener};
  }
  DfmWriter lists = form_with_value();
  // The root object is one level, so kDfmMaxDepth - 1 nested lists reach exactly the cap and must
  // still read.
  for (int i = 0; i < kDfmMaxDepth - 1; ++i) lists.list();
  for (int i = 0; i < kDfmMaxDepth - 1; ++i) lists.end();
  lists.name("").end();
  EXPECT_TRUE(read(lists.bytes()));
}

// ---- Finding and merging ----------------------------------------------------

DfmObject make(std::string class_name, std::string name, std::vector<DfmObject> children = {}, bool inherited = false) {
  // Builds an object with no properties; the children are moved in.
  DfmObject o;
  o.class_name = std::move(class_name);
  o.name = std::move(name);
  o.children = std::move(children);
  o.inherited = inherited;
  return o;
}

// An Integer-kind value for filling props.
DfmValue integer(std::int64_t v) {
  DfmValue value;
  value.kind = DfmValueKind::Integer;
  value.int_value = v;
  return value;
}

TEST(DfmObjectTest, FindSearchesDepthFirstInPreOrder) {
  // Two objects are named Go: one under Panel, and one direct child given Which = 2. Pre-order
  // reaches the nested one first.
  DfmObject root = make("TForm", "Form", {make("TPanel", "Panel", {make("TButton", "Go")}), make("TButton", "Go")});
  root.children[1].props["Which"] = integer(2);
  EXPECT_EQ(root.find("Form"), &root);
  EXPECT_EQ(root.find("Go"), &root.children[0].children[0]);
  // Names match exactly, case included.
  EXPECT_EQ(root.find("go"), nullptr);
  DfmObject unnamed = make("TForm", "", {make("TButton", "")});
  // An empty name matches the unnamed root before its unnamed child.
  EXPECT_EQ(unnamed.find(""), &unnamed);
}

TEST(DfmObjectTest, MergeInheritedFollowsTheAncestorTree) {
  // The base holds Panel1 with Ok (Tag 7) and Text, then Pic, and has Left 1 and Top 2.
  DfmObject base = make("TdlgBase", "dlgBase",
                        {make("TPanel", "Panel1", {make("TButton", "Ok"), make("TLabel", "Text")}), make("TImage", "Pic")});
  base.props["Left"] = integer(1);
  base.props["Top"] = integer(2);
  base.children[0].children[0].props["Tag"] = integer(7);

  DfmObject ok = make("TButton", "Ok", {}, true);
  ok.props["Tag"] = integer(8);
  ok.props["Width"] = integer(9);
  // The derived form overrides Ok's Tag and adds Width, adds Cancel, and refers to an inherited
  // Missing that the base lacks.
  DfmObject derived = make("TdlgQuit", "dlgQuit",
                           {std::move(ok), make("TButton", "Cancel"), make("TPanel", "Missing", {}, true),
                            make("TForm", "dlgQuit", {}, true), make("TImage", "Pic")},
                           true);
  derived.props["Top"] = integer(20);
  derived.props["Caption"] = integer(3);

  // Merges in place: base becomes the result and derived is consumed.
  DfmObject::merge_inherited(base, std::move(derived));
  EXPECT_EQ(base.class_name, "TdlgQuit");
  EXPECT_EQ(base.name, "dlgQuit");
  // The merged root takes derived's class and name and is no longer marked inherited.
  EXPECT_FALSE(base.inherited);
  EXPECT_EQ(base.props.at("Left").int_value, 1);
  // Derived's properties overwrite the base's where both have one; the rest from either side stay.
  EXPECT_EQ(base.props.at("Top").int_value, 20);
  EXPECT_EQ(base.props.at("Caption").int_value, 3);
  // The inherited "Ok" is merged inside the panel, keeping its place.
  const DfmObject& merged_ok = base.children[0].children[0];
  EXPECT_EQ(merged_ok.name, "Ok");
  EXPECT_EQ(merged_ok.props.at("Tag").int_value, 8);
  EXPECT_EQ(merged_ok.props.at("Width").int_value, 9);
  // Merging Ok into Panel1 adds no child there.
  EXPECT_EQ(base.children[0].children.size(), 2u);
  // New children, inherited ones not found, one named like the form and a
  // second "Pic" that is not marked inherited are appended in order.
  std::vector<std::string> names;
  for (const auto& c : base.children) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Panel1", "Pic", "Cancel", "Missing", "dlgQuit", "Pic"}));
}

}  // namespace
}  // namespace torvane
