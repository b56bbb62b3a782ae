/*
 * Checks that DelphiProgram reads the RCDATA resources and Delphi-style class tables of a 32-bit
 * PE image, and that load_form merges a form with the nearest ancestor form it can load. One
 * program is assembled and linked with the mingw tools and checked against wrestool's listing. The
 * others come from PeBuilder, whose layout offsets let the tests damage headers, section tables
 * and resource directories in place. Loading must then either fail or keep exactly the sound
 * parts, within a CPU-time bound. The last tests walk cyclic class trees, ancestors whose forms do
 * not read, and merges deeper than the nesting cap.
 */
#include "winfiles/delphi.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>

#include "support/bytes.h"
#include "support/cpu_clock.h"
#include "support/dfm_writer.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace torvane {
namespace {

using test::PeBuilder;
using test::PeClass;
using test::PeFile;
using test::PeResource;

std::vector<std::uint8_t> to_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Names come in the iteration order of prog.resources, and the expected vectors below are written
// in that order.
std::vector<std::string> resource_names(const DelphiProgram& prog) {
  std::vector<std::string> names;
  for (const auto& [name, span] : prog.resources) names.push_back(name);
  return names;
}

// Only the direct children, so a grandchild that find() reaches does not appear here.
std::vector<std::string> child_names(const DfmObject& o) {
  std::vector<std::string> names;
  for (const auto& c : o.children) names.push_back(c.name);
  return names;
}

// ---- A program linked by the mingw binutils -----------------------------------

struct ClassSpec {
  // A parent name that matches no other entry, the empty one included, leaves the parent slot
  // zero.
  std::string name;
  std::string parent;
};

// Delphi-style virtual-method tables in assembler: for each class its name
// as a ShortString and an 80-byte block whose first dword points 76 bytes
// past itself (the table address T); T - 44 holds the name's address and
// T - 36 the address of the parent's first dword.
std::string vmt_assembly(const std::vector<ClassSpec>& classes) {
  // _start gives ld an entry point; the class data goes in .data, aligned to four bytes.
  std::string s = ".text\n.globl _start\n_start: ret\n.data\n.align 4\n.long 0\n";
  // Each name is a ShortString: one length byte, then the characters with no terminator, so a name
  // must stay under 256 characters.
  for (std::size_t i = 0; i < classes.size(); ++i)
    s += fmt::format("name{}: .byte {}\n .ascii \"{}\"\n", i, classes[i].name.size(), classes[i].name);
  for (std::size_t i = 0; i < classes.size(); ++i) {
    // "0" is the null parent pointer; otherwise the slot holds the address of the parent's block,
    // whose first dword points at the parent's table. With the list in mingw_program, TdlgQuit's
    // parent TdlgMiddle is entry 2, so its slot holds block2. If two entries share the parent's
    // name, the later one wins.
    std::string parent = "0";
    for (std::size_t k = 0; k < classes.size(); ++k)
      if (classes[k].name == classes[i].parent) parent = fmt::format("block{}", k);
    // Inside a block the vmt pointer is at 0, then seven zero dwords, the name at 32, a zero at
    // 36, the parent at 40, eight zero dwords, and the vmt label at 76. So T - 44 = block + 32 and
    // T - 36 = block + 40, and the table's own first dword is zero.
    s += fmt::format(
        ".align 4\nblock{0}:\n .long vmt{0}\n .fill 7,4,0\n .long name{0}\n .long 0\n .long {1}\n .fill 8,4,0\n"
        "vmt{0}: .long 0\n",
        i, parent);
  }
  return s;
}

struct MingwProgram {
  // exe is the linked image; streams maps each .bin file's base name to the bytes written for it,
  // for comparison with what the loader returns.
  std::vector<std::uint8_t> exe;
  std::map<std::string, std::vector<std::uint8_t>> streams;
  // (name, language) of every resource as wrestool lists it, in directory order.
  std::vector<std::pair<std::string, std::string>> listed;
};

// The program is built on the first call, through a static local set by a lambda, and every later
// call returns the same object, so the tools run at most once per process.
const MingwProgram& mingw_program() {
  static const MingwProgram program = [] {
    MingwProgram p;
    test::TempDir dir;
    // Three forms: a plain one, a base with nested children, and an inherited form that overrides
    // Top and btnOk's Tag and adds btnCancel, so merging it into the base can be checked.
    p.streams["main"] = test::form_text_to_binary(
        "object frmMainScreen: TfrmMainScreen\n  Caption = 'Main'\n  object btnNext: TGDIButton\n  end\nend\n");
    p.streams["base"] = test::form_text_to_binary(
        "object dlgBase: TdlgBase\n  Left = 1\n  Top = 2\n  object pnlBack: TPanel\n"
        "    object btnOk: TGDIButton\n      Tag = 7\n    end\n    object lblText: TLabel\n    end\n  end\n"
        "  object imgBack: TImage\n  end\nend\n");
    p.streams["quit"] = test::form_text_to_binary(
        "inherited dlgQuit: TdlgQuit\n  Top = 20\n  inherited btnOk: TGDIButton\n    Tag = 8\n  end\n"
        "  object btnCancel: TGDIButton\n  end\nend\n");
    // These are not form streams: they give resource 42 two languages, and neither may load as a
    // form.
    p.streams["german"] = to_bytes("DEUTSCH");
    p.streams["english"] = to_bytes("ENGLISH!");
    for (const auto& [name, bytes] : p.streams) test::write_file(dir.sub(name + ".bin"), bytes);
    // The listing shows the string names upper-cased, as TDLGBASE. LANGUAGE 0x09, 0x01 gives
    // language 0x409, listed as 1033, and 0x07, 0x01 gives 0x407.
    test::write_text(dir.sub("res.rc"),
                     "TfrmMainScreen RCDATA \"main.bin\"\n"
                     "TdlgBase RCDATA \"base.bin\"\n"
                     "TdlgQuit RCDATA \"quit.bin\"\n"
                     "LANGUAGE 0x07, 0x01\n42 RCDATA \"german.bin\"\n"
                     "LANGUAGE 0x09, 0x01\n42 RCDATA \"english.bin\"\n");
    // TdlgMiddle has a class table but no resource, which makes TdlgBase the nearest form for
    // TdlgQuit. 2Bad begins with a digit and must be left out of the class map.
    test::write_text(dir.sub("start.s"), vmt_assembly({{"TForm", ""},
                                                       {"TdlgBase", "TForm"},
                                                       {"TdlgMiddle", "TdlgBase"},
                                                       {"TdlgQuit", "TdlgMiddle"},
                                                       {"TfrmMainScreen", "TForm"},
                                                       {"2Bad", "TForm"}}));
    // --preprocessor=cat passes the .rc text through unchanged, so no C preprocessor is needed.
    test::run_tool_checked("i686-w64-mingw32-windres", {"--preprocessor=cat", "-O", "coff", "-i", "res.rc", "-o", "res.o"},
                   dir.path());
    test::run_tool_checked("i686-w64-mingw32-as", {"--32", "-o", "start.o", "start.s"}, dir.path());
    // -e _start names the entry symbol, and -m i386pe makes a 32-bit PE, the format the loader
    // reads.
    test::run_tool_checked("i686-w64-mingw32-ld", {"-m", "i386pe", "-e", "_start", "-o", "Menu.exe", "start.o", "res.o"},
                   dir.path());
    p.exe = test::read_file(dir.sub("Menu.exe"));
    // Lines like: --type=10 --name='TDLGBASE' --language=1033 [...]
    std::istringstream listing(test::run_tool_checked("wrestool", {"-l", "Menu.exe"}, dir.path()).out);
    // Each output line describes one resource; a line without a --type= field yields an empty type
    // and is skipped.
    for (std::string line; std::getline(listing, line);) {
      auto field = [&](const std::string& key) {
        auto at = line.find(key);
        if (at == std::string::npos) return std::string{};
        // The value runs from the end of the key to the next space; with no later space, find
        // returns npos and substr takes the rest of the line.
        std::string v = line.substr(at + key.size(), line.find(' ', at) - at - key.size());
        // Drops the single quotes around string names, so 'TDLGBASE' becomes TDLGBASE; numeric ids
        // such as 42 have none.
        if (!v.empty() && v.front() == '\'') v = v.substr(1, v.size() - 2);
        return v;
      };
      // Type 10 is RCDATA, the only type the loader collects.
      if (field("--type=") == "10") p.listed.emplace_back(field("--name="), field("--language="));
    }
    return p;
  }();
  return program;
}

class MingwProgramTest : public testing::Test {
 protected:
  // Each test writes the shared image under MenuData/ in its own temporary directory and loads it
  // through the file path, so every test gets a fresh DelphiProgram.
  void SetUp() override {
    test::write_file(dir_.sub("MenuData/Menu.exe"), mingw_program().exe);
    ASSERT_TRUE(prog_.load(dir_.sub("MenuData/Menu.exe")));
  }
  test::TempDir dir_;
  DelphiProgram prog_;
};

TEST_F(MingwProgramTest, FindsTheResourcesThatWrestoolLists) {
  const auto& p = mingw_program();
  // Compared as sets because wrestool's order and the loader's order need not agree, and "42" is
  // listed once per language.
  std::set<std::string> listed;
  for (const auto& [name, language] : p.listed) listed.insert(name);
  EXPECT_EQ(listed, (std::set<std::string>{"TFRMMAINSCREEN", "TDLGBASE", "TDLGQUIT", "42"}));
  auto ours = resource_names(prog_);
  EXPECT_EQ(std::set<std::string>(ours.begin(), ours.end()), listed);

  // Lookup ignores case: every spelling returns the same bytes.
  for (const char* spelling : {"TFRMMAINSCREEN", "TfrmMainScreen", "tfrmmainscreen"})
    EXPECT_EQ(prog_.form_resource(spelling), p.streams.at("main")) << spelling;
  // Of the two languages of "42" the one later in the directory wins.
  std::string last_language;
  // Keeps the language of the last "42" line, which is the one the loader must keep.
  for (const auto& [name, language] : p.listed)
    if (name == "42") last_language = language;
  ASSERT_FALSE(last_language.empty());
  // 1033 is 0x409, the language given to english.bin.
  EXPECT_EQ(prog_.form_resource("42"), p.streams.at(last_language == "1033" ? "english" : "german"));
  // A class with no resource of its own yields an empty span.
  EXPECT_TRUE(prog_.form_resource("TdlgMiddle").empty());
}

TEST_F(MingwProgramTest, ReadsTheClassTree) {
  // Lookups ignore case but return the parent's name as stored in its ShortString, so "tdlgquit"
  // gives "TdlgMiddle".
  EXPECT_EQ(prog_.parent_class("tdlgquit"), "TdlgMiddle");
  EXPECT_EQ(prog_.parent_class("TDLGMIDDLE"), "TdlgBase");
  EXPECT_EQ(prog_.parent_class("TdlgBase"), "TForm");
  EXPECT_EQ(prog_.parent_class("TfrmMainScreen"), "TForm");
  // TForm's parent slot is zero, which reads as no parent; an unknown class gives the same empty
  // answer.
  EXPECT_EQ(prog_.parent_class("TForm"), "");
  // Class keys are upper-cased; a name starting with a digit is left out, here and in the built
  // program.
  EXPECT_TRUE(prog_.classes.count("TFORM"));
  EXPECT_FALSE(prog_.classes.count("2BAD"));
  EXPECT_EQ(prog_.parent_class("TUnknown"), "");
}

TEST_F(MingwProgramTest, LoadFormMergesIntoTheGrandparentsTree) {
  // The lookup ignores case, while class_name keeps the stored spelling.
  auto main = prog_.load_form("tfrmmainscreen");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->class_name, "TfrmMainScreen");
  EXPECT_EQ(child_names(*main), std::vector<std::string>{"btnNext"});

  // TdlgQuit's parent TdlgMiddle has no form of its own: TdlgBase's is used.
  auto quit = prog_.load_form("TdlgQuit");
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->class_name, "TdlgQuit");
  EXPECT_EQ(quit->name, "dlgQuit");
  // Left comes only from TdlgBase's form and survives the merge; Top is overridden by TdlgQuit's
  // 20.
  EXPECT_EQ(quit->props.at("Left").int_value, 1);
  EXPECT_EQ(quit->props.at("Top").int_value, 20);
  // Inherited children keep their place in the base tree and new ones are appended, so btnCancel
  // follows pnlBack and imgBack.
  EXPECT_EQ(child_names(*quit), (std::vector<std::string>{"pnlBack", "imgBack", "btnCancel"}));
  const DfmObject* ok = quit->find("btnOk");
  ASSERT_TRUE(ok);
  // btnOk stays nested under pnlBack, and the inherited version's Tag 8 replaces the base's 7.
  EXPECT_EQ(ok, &quit->children[0].children[0]);
  EXPECT_EQ(ok->props.at("Tag").int_value, 8);

  // load_form needs the class's own resource: TdlgMiddle has none even though an ancestor does,
  // and 42's bytes are not a form stream.
  EXPECT_FALSE(prog_.load_form("TdlgMiddle"));
  EXPECT_FALSE(prog_.load_form("42"));
}

// ---- Programs made by the PE builder ---------------------------------------------

std::vector<std::uint8_t> small_form(std::string_view class_name, std::string_view name, bool inherited = false) {
  // One object with a single Tag property of int8 value 1; the empty name closes the property list
  // and end() closes the child list. With inherited set, the object is marked inherited, which
  // makes load_form look for an ancestor.
  test::DfmWriter w;
  w.object(class_name, name, inherited).name("Tag").int8(1).name("").end();
  return w.bytes();
}

PeBuilder sample_builder() {
  PeBuilder b;
  // Each resource is (name, id, type, language, bytes). An empty name with id 7 makes a numeric
  // resource, and type 3 is not RCDATA, so ICON must not appear among the loaded names.
  b.resources = {{"TfrmMain", 0, 10, 0x409, small_form("TfrmMain", "frmMain")},
                 {"", 7, 10, 0x409, to_bytes("seven")},
                 {"ICON", 0, 3, 0x409, to_bytes("not rcdata")}};
  b.classes = {{"TForm", ""}, {"TfrmMain", "TForm"}};
  return b;
}

DelphiProgram load(const PeFile& file, bool expect = true) {
  // The program is returned whatever load_bytes answers, so damaged-file tests can still inspect
  // what was kept.
  DelphiProgram prog;
  EXPECT_EQ(prog.load_bytes(file.bytes), expect);
  return prog;
}

TEST(PeBuilderTest, WrestoolAgreesWithTheBuilder) {
  test::TempDir dir;
  // The built image must also read correctly in a separate tool, not only in the loader.
  test::write_file(dir.sub("x.exe"), sample_builder().build().bytes);
  std::string listing = test::run_tool_checked("wrestool", {"-l", "x.exe"}, dir.path()).out;
  EXPECT_NE(listing.find("--type=10 --name='TfrmMain' --language=1033"), std::string::npos) << listing;
  EXPECT_NE(listing.find("--type=10 --name=7 --language=1033"), std::string::npos) << listing;
}

TEST(DelphiProgramTest, ReadsResourcesAndClassesOfABuiltProgram) {
  PeBuilder b = sample_builder();
  // Same name, language 0x407, later in the list: its bytes ("later") must win over the first.
  b.resources.push_back({"TfrmMain", 0, 10, 0x407, small_form("TfrmMain", "later")});
  // 9Lives starts with a digit and must be dropped; _Hidden shows that a leading underscore is
  // accepted.
  b.classes.push_back({"9Lives", "TForm"});
  b.classes.push_back({"_Hidden", "TfrmMain"});
  b.classes.push_back({"TLost", "TForm"});
  PeFile file = b.build();
  // TLost's parent slot points at an address no section maps.
  file.put_u32(file.layout.vmt_block_offset.at("TLost") + 40, 0x7FFF0000);
  DelphiProgram prog = load(file);
  // ICON is absent because only type 10 counts, and the string name is upper-cased.
  EXPECT_EQ(resource_names(prog), (std::vector<std::string>{"7", "TFRMMAIN"}));
  EXPECT_EQ(prog.form_resource("7"), to_bytes("seven"));
  EXPECT_EQ(prog.form_resource("tfrmmain"), small_form("TfrmMain", "later"));
  EXPECT_EQ(prog.image_base, 0x400000u);
  // The two sections hold code and resources; the code section starts one page above the image
  // base.
  ASSERT_EQ(prog.sections.size(), 2u);
  EXPECT_EQ(prog.sections[0].address, 0x401000u);
  EXPECT_EQ(prog.parent_class("TFRMMAIN"), "TForm");
  EXPECT_EQ(prog.parent_class("_hidden"), "TfrmMain");
  EXPECT_EQ(prog.parent_class("9Lives"), "");
  EXPECT_EQ(prog.parent_class("TLost"), "");
  // The four are TForm, TfrmMain, _Hidden and TLost; 9Lives is the one left out.
  EXPECT_EQ(prog.classes.size(), 4u);
}

TEST(DelphiProgramTest, AddressMappingUsesRawDataOnly) {
  DelphiProgram prog;
  // 0x400 bytes of 0xAB with one 0x11 marker at 0x300, so each read shows which file bytes were
  // mapped.
  prog.bytes = *ByteBuffer::copy_of(std::vector<std::uint8_t>(0x400, 0xAB));
  prog.bytes[0x300] = 0x11;
  // The first section's virtual size reaches past its raw data; the second
  // maps part of that range from elsewhere in the file.
  prog.sections = {{0x1000, 0x800, 0x100, 0x100}, {0x1180, 0x40, 0x300, 0x40}, {0xFFFFFF00, 0xFFFFFFFF, 0x300, 0x400}};
  EXPECT_EQ(prog.file_offset(0x1000), 0x100u);
  EXPECT_EQ(prog.file_offset(0x10FF), 0x1FFu);
  // 0x1100 is inside the first section's virtual size but past its 0x100 raw bytes, so it has no
  // file offset.
  EXPECT_EQ(prog.file_offset(0x1100), std::nullopt);
  // Mapped by the second section: 0x1180 - 0x1180 + 0x300.
  EXPECT_EQ(prog.file_offset(0x1180), 0x300u);
  EXPECT_EQ(prog.file_offset(0x11C0), std::nullopt);
  // 0xFFFFFF10 - 0xFFFFFF00 + 0x300 = 0x310; the range end past 2^32 does not stop the match.
  EXPECT_EQ(prog.file_offset(0xFFFFFF10), 0x310u);
  EXPECT_EQ(prog.file_offset(0xFFF), std::nullopt);
  // Little-endian: byte 0x300 is 0x11 and the next three are 0xAB.
  EXPECT_EQ(prog.u32_at(0x1180), 0xABABAB11u);
  // An unmapped address reads as 0 rather than failing.
  EXPECT_EQ(prog.u32_at(0x1100), 0u);
  // Mapped, but the four bytes run past the end of the file.
  EXPECT_EQ(prog.u32_at(0xFFFFFFFE), 0u);
}

TEST(DelphiProgramTest, ClassScanStopsEightyBytesBeforeTheRawEnd) {
  // With extra 0, the raw data ends exactly 80 bytes after TLast's block starts; 1 and 4 leave
  // more room.
  for (std::uint32_t extra : {0u, 1u, 4u}) {
    PeBuilder b = sample_builder();
    b.classes = {{"TLast", ""}};
    b.code_tail = 0;
    // The probe build locates TLast's block; the second build changes only the code section's raw
    // size.
    PeFile probe = b.build();
    // The block's offset within the code section's raw data. With a block at 0x40, raw sizes 0x90,
    // 0x91 and 0x94 are tried.
    std::uint64_t block = probe.layout.vmt_block_offset.at("TLast") - probe.layout.code_offset;
    b.code_raw_size = static_cast<std::uint32_t>(block + 80 + extra);
    DelphiProgram prog = load(b.build());
    // The class is found only when more than 80 raw bytes lie between its block and the end.
    EXPECT_EQ(prog.classes.count("TLAST"), extra > 0 ? 1u : 0u) << extra;
  }
}

struct DamageCase {
  // Each case holds a damage applied to the sample image and whether load_bytes must succeed. It
  // also holds the resource names that must survive and whether TfrmMain's parent TForm must still
  // be read.
  const char* label;
  std::function<void(PeFile&)> damage;
  bool loads;
  std::vector<std::string> resources;
  bool classes = true;
};

// Truncates the file to the given length.
void cut(PeFile& f, std::uint64_t length) { f.bytes.resize(length); }

// The names of an undamaged sample image, in the loader's order.
const std::vector<std::string> kAll{"7", "TFRMMAIN"};

// 63 bytes cannot hold e_lfanew at offset 60. 248 = 4 signature + 20 file header + 224 optional
// header, so e_lfanew + 247 is one byte short. e_lfanew + 136 is the resource directory's RVA, at
// optional-header offset 112. Damage that stops the resource directory from being found fails the
// load but keeps classes true. In "root pointing back at itself", the type-10 entry's subdirectory
// offset becomes 0, the root itself.
const DamageCase kDamage[] = {
    {"63 bytes", [](PeFile& f) { cut(f, 63); }, false, {}, false},
    {"ZM", [](PeFile& f) { f.bytes[0] = 'Z', f.bytes[1] = 'M'; }, false, {}, false},
    {"PE header one byte short", [](PeFile& f) { cut(f, f.layout.e_lfanew + 247); }, false, {}, false},
    {"no PE signature", [](PeFile& f) { f.bytes[f.layout.e_lfanew + 1] = 'X'; }, false, {}, false},
    {"e_lfanew near 2^32", [](PeFile& f) { f.put_u32(60, 0xFFFFFFF0); }, false, {}, false},
    {"resource RVA 0", [](PeFile& f) { f.put_u32(f.layout.e_lfanew + 136, 0); }, false, {}, true},
    {"resource RVA unmapped", [](PeFile& f) { f.put_u32(f.layout.e_lfanew + 136, 0x7FFF0000); }, false, {}, true},
    {"section table cut by the end of the file",
     [](PeFile& f) {
       // Move the table to the end: the code section's header whole, then
       // half of the resource section's.
       std::vector<std::uint8_t> table(f.bytes.begin() + static_cast<std::ptrdiff_t>(f.layout.section_table),
                                       f.bytes.begin() + static_cast<std::ptrdiff_t>(f.layout.section_table + 60));
       // SizeOfOptionalHeader at e_lfanew + 20 places the table at e_lfanew + 24 + size. Setting
       // it to the file size minus that moves the table to the end, where the 60 copied bytes are
       // one 40-byte header and 20 bytes of the next.
       f.put_u16(f.layout.e_lfanew + 20, static_cast<std::uint16_t>(f.bytes.size() - f.layout.e_lfanew - 24));
       f.bytes.insert(f.bytes.end(), table.begin(), table.end());
     },
     false, {}, true},
    {"section count far above the table", [](PeFile& f) { f.put_u16(f.layout.e_lfanew + 6, 0xFFFF); }, true, kAll},
    {"raw sizes near 2^32",
     [](PeFile& f) {
       // +16 is the resource section's SizeOfRawData and +8 its VirtualSize. Adding these to an
       // offset or address overflows 32 bits, yet every resource must still load.
       f.put_u32(f.layout.rsrc_header + 16, 0xFFFFFFF0);
       f.put_u32(f.layout.rsrc_header + 8, 0xFFFFFFF0);
     },
     true, kAll},
    {"section address near 2^32",
     [](PeFile& f) {
       f.put_u32(f.layout.code_header + 12, 0xFFC00010);  // + image base wraps to 0x10
       // The code section's addresses now wrap, so the class tables are not found while the
       // resources still load.
       f.put_u32(f.layout.code_header + 8, 0xFFFFFFFF);
     },
     true, kAll, false},
    {"name directory entry counts far past the file",
     [](PeFile& f) {
       // +12 and +14 are the named and numeric entry counts; 65535 of each claims entries far past
       // the file, yet both real resources must still load.
       f.put_u16(f.layout.rcdata_names_dir + 12, 0xFFFF);
       f.put_u16(f.layout.rcdata_names_dir + 14, 0xFFFF);
     },
     true, kAll},
    {"data entry pointing outside the file", [](PeFile& f) { f.put_u32(f.layout.data_entries[1], 0x00FFFFF0); }, true,
     {"TFRMMAIN"}},
    {"data size past the end of the file", [](PeFile& f) { f.put_u32(f.layout.data_entries[1] + 4, 0xFFFFFFFF); },
     true, {"TFRMMAIN"}},
    {"data entry offset far outside",
     [](PeFile& f) { f.put_u32(f.layout.language_dirs[1] + 20, 0x7FFFFFF0); }, true, {"TFRMMAIN"}},
    {"name string outside the file",
     [](PeFile& f) { f.put_u32(f.layout.rcdata_names_dir + 16, 0xFFFFFFF0); }, true, {"", "7"}},
    {"name length past the end of the file",
     [](PeFile& f) {
       // +16 is the first entry's name field, the TfrmMain entry since named entries come first.
       // With its high bit cleared, it is the offset within the resource section of the name's
       // 16-bit length.
       std::uint64_t name = f.layout.rsrc_offset + (f.get_u32(f.layout.rcdata_names_dir + 16) & 0x7FFFFFFF);
       // A length of 0xFFFF runs past the end of the file; the name keeps what is there, starting
       // with TFRMMAIN.
       f.put_u16(name, 0xFFFF);
     },
     true, {"7", "TFRMMAIN"}},
    {"root pointing back at itself", [](PeFile& f) { f.put_u32(f.layout.rcdata_root_entry + 4, 0x80000000u); }, false, {}},
    {"language directory pointing back at the name directory",
     [](PeFile& f) {
       // +20 is the first entry's offset, and the high bit marks a subdirectory, here the name
       // directory itself. TfrmMain's lookup must end without looping, and only "7" stays.
       f.put_u32(f.layout.rcdata_names_dir + 20,
                 0x80000000u | static_cast<std::uint32_t>(f.layout.rcdata_names_dir - f.layout.rsrc_offset));
     },
     true, {"7"}},
};

// Makes gtest print a case by its label.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.label; }

class DamagedProgramTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedProgramTest, LoadsWhatIsSoundOrFails) {
  const auto& c = GetParam();
  PeFile file = sample_builder().build();
  c.damage(file);
  // The CPU-time bound catches runaway loops that damaged offsets could cause.
  const auto start = test::thread_cpu_time();
  DelphiProgram prog;
  // A copy exactly as long as the file, so that ASan sees any read past it.
  EXPECT_EQ(prog.load_bytes(std::vector<std::uint8_t>(file.bytes)), c.loads);
  EXPECT_LT(test::thread_cpu_time() - start, std::chrono::seconds(5));
  std::vector<std::string> names = resource_names(prog);
  std::vector<std::string> expected = c.resources;
  // A name that cannot be read is empty, or keeps what is there.
  if (std::string(c.label) == "name length past the end of the file") {
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "7");
    EXPECT_EQ(names[1].rfind("TFRMMAIN", 0), 0u);
  } else {
    EXPECT_EQ(names, expected);
  }
  // classes says whether the class tables must still be read after the damage.
  EXPECT_EQ(prog.parent_class("TfrmMain") == "TForm", c.classes);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedProgramTest, testing::ValuesIn(kDamage));

TEST(DelphiProgramTest, ManyNamesForOneLargeResourceShareTheFilesBytes) {
  PeBuilder b;
  // One 1 MiB resource, then 3000 empty ones named N0000 to N2999.
  b.resources.push_back({"BIG", 0, 10, 0x409, std::vector<std::uint8_t>(1 << 20, 0x5A)});
  for (int i = 0; i < 3000; ++i) b.resources.push_back({fmt::format("N{:04}", i), 0, 10, 0x409, {}});
  PeFile file = b.build();
  // Every name's language directory now points at the big one's data entry.
  const std::uint64_t rsrc = file.layout.rsrc_offset;
  // Directory offsets are relative to the start of the resource section.
  const std::uint32_t big_entry = static_cast<std::uint32_t>(file.layout.data_entries[0] - rsrc);
  // +20 is each language directory's first entry offset; without the high bit it names a data
  // entry.
  for (auto dir : file.layout.language_dirs) file.put_u32(dir + 20, big_entry);
  const auto start = test::thread_cpu_time();
  DelphiProgram prog = load(file);
  // 3001 names of 1 MiB each total about 3 GiB, so each span must be an offset and size into the
  // file's bytes; the offsets below all equal BIG's.
  EXPECT_LT(test::thread_cpu_time() - start, std::chrono::seconds(5));
  EXPECT_EQ(prog.resources.size(), 3001u);
  EXPECT_EQ(prog.resources.at("N2999").size, 1u << 20);
  EXPECT_EQ(prog.resources.at("N2999").offset, prog.resources.at("BIG").offset);
}

TEST(DelphiProgramTest, LoadFromAMissingFileFails) {
  test::TempDir dir;
  DelphiProgram prog;
  // MenuData is never created, so the path does not exist.
  EXPECT_FALSE(prog.load(dir.sub("MenuData/Menu.exe")));
}

// ---- The ancestor walk ---------------------------------------------------------

TEST(LoadFormTest, EndsOnACyclicClassTree) {
  PeBuilder b;
  // Every form is marked inherited, so load_form follows the class chain for each.
  b.resources = {{"TA", 0, 10, 0x409, small_form("TA", "a", true)},
                 {"TB", 0, 10, 0x409, small_form("TB", "b", true)},
                 {"TSelf", 0, 10, 0x409, small_form("TSelf", "self", true)}};
  // TA and TB are each other's parent and TSelf is its own, so an ancestor walk that never stopped
  // would loop.
  b.classes = {{"TA", "TB"}, {"TB", "TA"}, {"TSelf", "TSelf"}};
  DelphiProgram prog = load(b.build());
  ASSERT_EQ(prog.parent_class("TA"), "TB");
  // The walk stops on the cycle and TA's own form comes back.
  auto a = prog.load_form("TA");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->class_name, "TA");
  EXPECT_EQ(a->name, "a");
  auto self = prog.load_form("TSelf");
  ASSERT_TRUE(self);
  EXPECT_EQ(self->name, "self");
  // Still marked inherited, so nothing was merged into TSelf's form.
  EXPECT_TRUE(self->inherited);
}

TEST(LoadFormTest, WithoutALoadableAncestorTheFormStaysAsRead) {
  PeBuilder b;
  test::DfmWriter broken;
  // 21 is a value code the reader rejects, so TBase's form never loads.
  broken.object("TBase", "base").name("X").byte(21).name("").end();
  test::DfmWriter child;
  // An inherited TChild whose only child is an inherited TButton named b, neither with properties.
  child.object("TChild", "child", true).name("").object("TButton", "b", true).name("").end().end();
  b.resources = {{"TChild", 0, 10, 0x409, child.bytes()}, {"TBase", 0, 10, 0x409, broken.bytes()},
                 {"TNoSig", 0, 10, 0x409, to_bytes("TPF")}};
  b.classes = {{"TBase", ""}, {"TChild", "TBase"}};
  DelphiProgram prog = load(b.build());
  EXPECT_FALSE(prog.load_form("TBase"));
  EXPECT_FALSE(prog.load_form("TNoSig"));
  auto form = prog.load_form("tchild");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->class_name, "TChild");
  // TBase is TChild's only ancestor and its form fails, so TChild's form is returned unmerged:
  // still inherited, with one child.
  EXPECT_TRUE(form->inherited);
  EXPECT_EQ(child_names(*form), std::vector<std::string>{"b"});
}

TEST(LoadFormTest, AMergeDeeperThanTheNestingCapFails) {
  test::DfmWriter base;
  // kDfmMaxDepth nested panels, P0 down to P255, the deepest nesting the reader accepts.
  for (int i = 0; i < kDfmMaxDepth; ++i) base.object("TPanel", fmt::format("P{}", i)).name("");
  for (int i = 0; i < kDfmMaxDepth; ++i) base.end();
  test::DfmWriter derived;
  // The derived form is only three levels deep, but P255 is the base's deepest panel, so merging
  // puts "deeper" one level past the cap.
  derived.object("TDerived", "d", true).name("").object("TPanel", "P255", true).name("");
  derived.object("TButton", "deeper").name("").end().end().end();
  PeBuilder b;
  b.resources = {{"TBase", 0, 10, 0x409, base.bytes()}, {"TDerived", 0, 10, 0x409, derived.bytes()}};
  b.classes = {{"TBase", ""}, {"TDerived", "TBase"}};
  DelphiProgram prog = load(b.build());
  EXPECT_TRUE(prog.load_form("TBase"));
  // The base alone loads; only the merged tree exceeds the cap, and load_form then fails.
  EXPECT_FALSE(prog.load_form("TDerived"));
}

}  // namespace
}  // namespace torvane
