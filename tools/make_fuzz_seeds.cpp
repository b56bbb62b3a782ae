// Writes a seed corpus for every fuzz target, so that a short run starts
// from valid files and gets past their headers:
//
//   make_fuzz_seeds <folder>
//
// writes <folder>/<target>/<seed> for each target of fuzz/. The seeds come
// from the writers of tests/support and, for the formats the program reads
// from real encoders, from ffmpeg, ImageMagick and sox. Exits non-zero when
// a seed cannot be made.

#include <fmt/core.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/paths.h"
#include "game/police.h"
#include "glyphs/font.h"
#include "menu/savegame.h"
#include "res/discimage.h"
#include "res/text.h"
#include "support/acs_writer.h"
#include "support/bonus_writer.h"
#include "support/bytes.h"
#include "support/car_writer.h"
#include "support/demo_menu.h"
#include "support/demo_race.h"
#include "support/dfm_writer.h"
#include "support/film_writer.h"
#include "support/font_oracle.h"
#include "support/font_writer.h"
#include "support/game_folder.h"
#include "support/iso_builder.h"
#include "support/media_writers.h"
#include "support/mpeg_fixtures.h"
#include "support/overlay_writer.h"
#include "support/path_writer.h"
#include "support/pe_builder.h"
#include "support/police_writer.h"
#include "support/race_fixture.h"
#include "support/shell.h"
#include "support/stage_writer.h"
#include "support/temp_dir.h"
#include "support/winhelp_writer.h"

namespace fs = std::filesystem;
using namespace torvane;
using namespace torvane::test;

namespace {

using Seeds = std::map<std::string, std::vector<std::uint8_t>>;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The parts with a zero byte between each two. (ByteWriter keeps GCC's
// -O3 bounds warnings away from vectors grown in place.)
std::vector<std::uint8_t> zero_joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  ByteWriter out;
  for (const auto& part : parts) {
    if (&part != parts.begin()) out.u8(0);
    out.raw(part);
  }
  return out.bytes();
}

// The bytes a shell command writes into `file` inside a fresh folder.
std::vector<std::uint8_t> made_by(const std::string& command, const std::string& file) {
  TempDir dir;
  if (run_shell("cd " + shell_quote(dir.path()) + " && (" + command + ") >/dev/null 2>&1") != 0) {
    throw std::runtime_error("failed: " + command);
  }
  return read_file(dir.sub(file));
}

// A 16x12 picture of colour bands with a soft edge.
std::vector<std::uint32_t> band_pixels() {
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < 12; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) pixels.push_back(0xFF000000u | (x * 16) | (y * 20) << 8 | ((x ^ y) * 9) << 16);
  }
  return pixels;
}

// ImageMagick's conversion of the band picture into `format`:x.`extension`.
std::vector<std::uint8_t> imagemagick_picture(const std::string& options, const std::string& format,
                                              const std::string& extension) {
  TempDir dir;
  write_file(dir.sub("in.tga"), tga_bytes(16, 12, band_pixels(), 32));
  const std::string out = dir.sub("x." + extension);
  if (run_shell("convert " + shell_quote(dir.sub("in.tga")) + " " + options + " " + format + ":" + shell_quote(out) +
                " >/dev/null 2>&1") != 0) {
    throw std::runtime_error("convert failed for " + format);
  }
  return read_file(out);
}

std::vector<std::uint8_t> mpeg_film(const MpegFilmSpec& spec, const std::string& name) {
  TempDir dir;
  make_mpeg_film(dir.sub(name), spec);
  return read_file(dir.sub(name));
}

// Every file below a folder that a fixture wrote, by its name in lower case.
std::map<std::string, std::vector<std::uint8_t>> files_below(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[to_ascii_lower(entry.path().filename().string())] = read_file(entry.path().string());
  }
  return files;
}

// The file of that lower-case name among a fixture folder's files.
const std::vector<std::uint8_t>& file_among(const std::map<std::string, std::vector<std::uint8_t>>& files,
                                            const std::string& lower_case_name, const char* fixture) {
  const auto it = files.find(lower_case_name);
  if (it == files.end()) throw std::runtime_error(std::string("the ") + fixture + " has no " + lower_case_name);
  return it->second;
}

// The archive target's input: the index's length, a hole's length (the data
// file goes on that far, sparse), the index and the data file's bytes.
std::vector<std::uint8_t> archive_input(const std::vector<std::uint8_t>& index, const std::vector<std::uint8_t>& data,
                                        std::uint64_t hole) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(index.size()));
  for (int i = 0; i < 5; ++i) w.u8(static_cast<std::uint8_t>(hole >> (8 * i)));
  w.raw(index).raw(data);
  return w.bytes();
}

// The race fixture's folder: a ring stage, cars, traffic and the race's INIs.
const std::vector<std::uint8_t>& race_file(const std::string& lower_case_name) {
  static const auto files = [] {
    TempDir dir;
    GameFolder folder(dir.sub("game"));
    add_race_files(folder, {.solid_trees = true, .car_models = true, .traffic_cars = 2});
    folder.write();
    return files_below(folder.root());
  }();
  return file_among(files, lower_case_name, "race fixture");
}

// The synthetic demo game: the menu's files and the demo race with its
// anim types, stage objects INI and sound INIs.
const std::vector<std::uint8_t>& demo_file(const std::string& lower_case_name) {
  static const auto files = [] {
    TempDir dir;
    GameFolder folder(dir.sub("game"));
    add_demo_race(folder);
    add_synthetic_menu(folder);
    folder.write();
    return files_below(folder.root());
  }();
  return file_among(files, lower_case_name, "demo game");
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  ByteWriter out;
  for (const auto& part : parts) out.raw(part);
  return out.bytes();
}

const SyntheticStage& ring_stage() {
  static const SyntheticStage stage = [] {
    TempDir dir;
    GameFolder folder(dir.sub("game"));
    return add_ring_stage(folder, 1, {.chunks = 6, .radius = 100.0f});
  }();
  return stage;
}

std::vector<std::uint8_t> small_font_bytes() { return truetype_bytes(small_font()); }
std::vector<std::uint8_t> composite_font_bytes() { return truetype_bytes(small_composite_font()); }
std::vector<std::uint8_t> cubic_font_bytes() { return truetype_bytes(small_cubic_font()); }
std::vector<std::uint8_t> collection_font_bytes() { return as_collection(composite_font_bytes()); }

// A form with a button, a word-wrapped label, an edit and a panel holding a check box,
// as the menu's forms are laid out; a stream starts with "TPF0", an object
// alone does not.
std::vector<std::uint8_t> sample_form(bool stream) {
  DfmWriter w(stream);
  w.object("TfrmSample", "frmSample").name("ClientWidth").int16(320).name("ClientHeight").int16(200);
  w.name("Caption").string("Sample").name("");
  w.object("TGDIButton", "Button1").name("Left").int16(10).name("Top").int16(20).name("Width").int16(40);
  w.name("Height").int16(20).name("Caption").string("OK").name("").end();
  w.object("TLabel", "lblName").name("Left").int16(60).name("Top").int16(20).name("Caption").string("Name");
  w.name("Font.Height").int8(-11).name("Width").int16(50).name("WordWrap").boolean(true).name("").end();
  w.object("TEdit", "edtName").name("Left").int16(60).name("Top").int16(40).name("Width").int16(80);
  w.name("Text").string("abc").name("").end();
  w.object("TPanel", "Panel1").name("Left").int16(0).name("Top").int16(100).name("Visible").boolean(true).name("");
  w.object("TGDICheckBox", "chkSound").name("Checked").boolean(true).name("Tag").int32(7).name("").end();
  w.end();
  w.end();
  return w.bytes();
}

// A menu program with the form above, the font form "TData" and a class
// chain.
std::vector<std::uint8_t> menu_program(const std::vector<std::uint8_t>& font) {
  DfmWriter data;
  data.object("TData", "Data").name("");
  data.object("TFontHolder", "MenuFont1").name("Data");
  std::string prefixed = std::string("\x01\x02\x03\x04", 4) + std::string(font.begin(), font.end());
  data.binary(prefixed).name("").end();
  data.end();
  PeBuilder b;
  b.resources = {{"TDATA", 0, 10, 0x409, data.bytes()}, {"TFRMSAMPLE", 0, 10, 0x409, sample_form(true)}};
  b.classes = {{"TForm", ""}, {"TData", "TForm"}, {"TfrmCoolDialog", "TForm"}, {"TfrmSample", "TfrmCoolDialog"}};
  return b.build().bytes;
}

// A menu program whose forms inherit: "TfrmDerived" (a "TfrmSample")
// changes the caption and a button inside the panel and adds a label;
// "TfrmGrand" inherits through a class without a form of its own.
std::vector<std::uint8_t> inheriting_program() {
  DfmWriter derived;
  derived.object("TfrmDerived", "frmDerived", true).name("Caption").string("Derived").name("");
  derived.object("TGDICheckBox", "chkSound", true).name("Checked").boolean(false).name("").end();
  derived.object("TGDIButton", "Button1", true).name("Left").int16(99).name("").end();
  derived.object("TLabel", "lblNew").name("Caption").string("New").name("WordWrap").boolean(true).name("").end();
  derived.end();
  DfmWriter grand;
  grand.object("TfrmGrand", "frmGrand", true).name("ClientWidth").int16(200).name("");
  grand.object("TLabel", "lblNew", true).name("Caption").string("Grand").name("").end();
  grand.end();
  PeBuilder b;
  b.resources = {{"TFRMSAMPLE", 0, 10, 0x409, sample_form(true)},
                 {"TFRMDERIVED", 0, 10, 0x409, derived.bytes()},
                 {"TFRMGRAND", 0, 10, 0x409, grand.bytes()}};
  b.classes = {{"TForm", ""},
               {"TfrmCoolDialog", "TForm"},
               {"TfrmSample", "TfrmCoolDialog"},
               {"TfrmDerived", "TfrmSample"},
               {"TfrmBare", "TfrmDerived"},
               {"TfrmGrand", "TfrmBare"}};
  return b.build().bytes;
}

// "language.ini": English chosen, texts with gaps, keys that are no index
// (leading zeros, signs, letters, too long), an index past the count and a
// key given twice.
constexpr std::string_view kLanguageIni =
    "[SETTINGS]\r\nLANGUAGE=1\r\nTEXT_COUNT=8\r\n"
    "[NEDERLANDS]\r\n0=Start\r\n1=Ronde\r\n"
    "[ENGELS]\r\n0=Start\r\n2=Lap %d\r\n02=leading zero\r\n+3=sign\r\n3a=letter\r\n"
    "12345678901=too long\r\n4=\r\n5=First\r\n5=Second\r\n7=Last\r\n8=past the count\r\n"
    "[engels]\r\n6=other case\r\n"
    "[DUITS]\r\n0=Anfang\r\n";

// An "anmtypes.ini" with frame entries of one piece, of a duration below 2
// and of no number, names in several cases, and a type without a section.
std::string anim_types_ini() {
  return anmtypes_text({AnimType{.names = {"Flag", "pole", ""}, .frames = {{0, 400}, {1, 0}, {2, -7}}},
                        AnimType{.names = {"FLAG"}, .frames = {{3, 1}}}}) +
         "Frame1=5\r\nFrame2=x,500\r\nFrame01=9,9\r\n[general]\r\nNrAnims=3\r\n";
}

// An objects INI whose entries give a new anim, one that an anim list
// already has, one of too few fields, and paths of both kinds; with the anim
// list those entries meet.
constexpr std::string_view kObjectsIni =
    "[config]\r\ncount=2\r\n0=Tree\r\n1=\r\n[Tree]\r\ncount=2\r\n0=tree.msh, tree.tga\r\n1=tree2.msh\r\n"
    "[objects]\r\ncount=5\r\n0=models\\Rock.msh, textures/Rock.tga, 0, 0, Rock\r\n"
    "1=other.msh, other.tga, 0, 0, TREE\r\n2=short.msh, short.tga, 0\r\n3=dir/, , 1, 2, Empty, extra\r\n"
    "04=skipped.msh, s.tga, 0, 0, Skipped\r\n[Sounds]\r\n1=birds.wav,2\r\n";

// A "Vlugo.ini" with [MAPS] lines for stages 0 (sixteen fields), 1 (the
// ring's) and -1 (fourteen fields: refused).
std::string vlugo_maps_ini() {
  return "[MAPS]\r\n0=01, Ring00 ,Road,Wall,Grass,Kerb,a,b,Test Ring,3,10000,255,0,x,7,extra\r\n1=" +
         maps_value(ring_stage().stage) + "\r\n-1=1,a,b,c,d,e,f,g,h,1,2,3,4,5\r\n";
}

// "CAR_CFG.INI" with cars whose positions lines are whole, short and
// partly not numbers.
std::string car_positions_cfg() {
  CarCfgWriter w;
  w.car("league0", {.name = "Whole", .positions_key = 0, .vdyns_index = 0});
  w.car("league0", {.name = "Short", .positions_key = 1, .vdyns_index = 0});
  w.car("league0", {.name = "Odd", .positions_key = 2, .vdyns_index = 0});
  w.wheels(0, "7.5, 0, 13, 7.5, 0, -15").lights(0, "6, 8, 20, 6, 8, -20");
  w.wheels(1, "1, 2, 3, 4, 5").lights(1, "1, 2, 3");
  w.wheels(2, "x, 1e999, -2.5, 3, 4, 5, 6").lights(2, "1e40, 2, 3, 4, 5, 6");
  return w.text();
}

// Sound settings: entries of too few fields and odd volumes, a car section
// with equal engine speeds, and music keys of letters, signs and repeats.
constexpr std::string_view kSoundIni =
    "[SndTypes]\r\n0=HORN,horn.wav,x,50\r\n1=horn,HORN2.WAV,x,1e999\r\n2=short,short.wav,x\r\n"
    "3=loud,loud.wav,x,-300,more\r\n";
constexpr std::string_view kCarSndIni =
    "[Car1]\r\nGearA=Rev.WAV\r\nStat=idle\r\nStart=\r\nMinRpm=3000\r\nMaxRpm=3000\r\n";
constexpr std::string_view kVlugoSoundIni =
    "[SOUND]\r\nON=1\r\nSFXVOLUME=250\r\nMUSICVOLUME=-20\r\n"
    "[MUSIC]\r\n1=Song.wav\r\n01=again\r\nx=letters\r\n-2=sign\r\n2=song2\r\n";

// Templates of the menu's texts: a time with every flag, width, precision
// and the conversions that give nothing; names and numbers filled in.
constexpr std::string_view kTemplatesIni =
    "[FORMAT]\r\nTIME=%+05d|%-4i|% .3d|%%|%x|%5.0d|%hhd|%#3d|%.99999999999d|%\r\n"
    "[MENUSTRINGS]\r\n4=Delete %s (%s)?\r\n6=Key %s@is used twice\r\n13=%s credits\r\n14=Finish %s\r\n"
    "[ordinalnumbers]\r\n4=4th\r\n";

// "static.ini" with two tracks, two characters, both race lists and the
// garage items.
constexpr std::string_view kStaticIni =
    "[GENERAL]\r\nTRACKCOUNT=2\r\nCHARCOUNT=2\r\n"
    "[TRACK0]\r\nNAME=Harbour\r\nTYPE=circuit\r\nSTORY=A story\r\nWINTEXT=Won\r\nQUALIFYTEXT=Qualified\r\n"
    "LOSETEXT=Lost\r\nINDEXINGAME=4\r\nNRLAPS=3\r\nQUALIFYPOSITION=1,2,3\r\nCHASE=0,45\r\n"
    "[TRACK1]\r\nNAME=Hills\r\nINDEXINGAME=2\r\nNRLAPS=2\r\n"
    "[CHAR0]\r\nNAME=Vera\r\nSTORY=Fast\r\nWINRACETEXT=W\r\nLOCKEDTEXT=L\r\nINDEXINGAME=6\r\n"
    "ACCELL=5\r\nSPEED=4\r\nHANDLING=2\r\nBRAKES=1\r\n"
    "[CHAR1]\r\nNAME=Otto\r\nINDEXINGAME=1\r\n"
    "[QUICKRACE]\r\nTRACKIX=0,1\r\nCHARIX=0,1\r\nDEFAULTCHAR=1\r\nDOWNLOADCHARIX=1\r\nLOCKEDCHARIX=0\r\n"
    "DOWNLOADSECTION=EXTRACAR\r\n"
    "[TOURRACE]\r\nTRACKIX=1,0\r\nCHARIX=1\r\nDEFAULTCHAR=1\r\n"
    "[TUNEUPS]\r\nSPECS0=Engine,1000,1,0,0,0\r\nTEXT0=More power\r\nSPECS1=Tyres,500,0,0,0,1\r\n";

// "damage.ini" with limits, a damageable car and its parts, and models.
constexpr std::string_view kDamageIni =
    "[Damage Limits]\r\nmin=20\r\nmax=40\r\n"
    "[Damageable Cars]\r\ncount=2\r\n0=Bolide,900,950,Lvl0,Lvl1\r\n1=Racer,800,850,Lvl0\r\n"
    "[Damageable Car Objects]\r\n0=Lvl0,bumper,1,2,3,4,5,6,7,8,9,300,500,0\r\n1=Lvl1,door,1,2,3,4,5,6,7,8,9,300,500,1\r\n"
    "[Damage Models]\r\ncount=2\r\n0=Car1,100,200,300,400,bolide\r\n1=Car2,1,2,3,4,racer,0\r\n";

// "game.ini" with the drawing, effects and dashboard settings and portraits.
constexpr std::string_view kGameIniOptions =
    "[GFX OPTIONS]\r\nalpha_blending=1\r\nfinish_flag=0\r\ndisable_overlay=0\r\noverlay_detail=2\r\n"
    "particles=1\r\nclouds=0\r\nskidmarks=1\r\nfade_skmarks=1\r\ndashboard=3\r\n"
    "[Portraits]\r\n0=face0.tga\r\n1=face1.tga\r\n2=face2.tga\r\n";

// "behavior.ini" with every key of the supercop's behaviour, each unlike
// its default: in [Default] and again in the section that stage 0 names, in
// other cases, with a value without digits, blanks and signs; stage 3
// names [Default] in lower case.
constexpr std::string_view kBehaviorIni =
    "[Default]\r\nFrontVisibilityRange=20\r\nRearVisibilityRange=6\r\nCheat=-1\r\nCheatThreshHoldDistance=15\r\n"
    "CheatReplaceDistance=7\r\n"
    "[Track 0 Behaviors]\r\nSupercop0=Mean\r\n"
    "[Track 3 Behaviors]\r\nSupercop0=default\r\n"
    "[MEAN]\r\nrearvisibilityrange=3\r\nCHEAT=2\r\ncheatthreshholddistance=x\r\nCheatReplaceDistance= -5 \r\n";

// The keys only in the section that stage 3 names, with a sign, quotes,
// digits before letters, a key given twice and a Cheat without digits over
// a [Default] one of 00; stage 0 names a section that is not there.
constexpr std::string_view kBehaviorNamedIni =
    "[track 3 behaviors]\r\nSUPERCOP0=Sly\r\n"
    "[Sly]\r\nFrontVisibilityRange=+30\r\nRearVisibilityRange=\"11\"\r\nCheat=none\r\n"
    "CheatThreshHoldDistance=25m\r\nCheatReplaceDistance=9\r\nCheatReplaceDistance=1\r\n"
    "[Track 0 Behaviors]\r\nSupercop0=Missing\r\n"
    "[Default]\r\nCheat=00\r\nRearVisibilityRange=\r\n";

constexpr std::string_view kRadio =
    "[GENERAL]\ninitwaittime=2\nchars_per_line=20\n"
    "[SAMPLES]\n0=beep\n1=warn\n"
    "[CATEGORIES]\n0=call_for_backup\n1=attack\n"
    "[SYSTEM]\n0=NEWMESSAGE,0,0\n1=goleft,3,2\n2=copalert,2,1\n"
    "[PLAYERS]\n0=Kwibo\n1=zorbel\n"
    "[KWIBO]\ntitle=Inspector\novl_photo=OVL_PHOTO_KWIBO\npriority=2\n"
    "0=WARN1,[0],10,1,0,3.5,8,Look out, he is#coming@ fast!\n1=BACKUP2,[0,1],10,1,0,2,8,Second\n"
    "[ZORBEL]\n0=BOSS,[1],10,0,0,2,8,Boss talks\n";

constexpr std::string_view kScript =
    "# a test script\nwait 5\nkey escape\nhold 10\ntext Hello\nclick 320 240\nshot a.png\nglshot b.png\nquit\n";

// A character with voice and balloon blocks, a raw and a compressed
// picture, and two animations, one with a branch and an overlay.
AcsCharacterSpec seed_character() {
  AcsCharacterSpec s{.width = 6, .height = 4, .transparent = 0, .voice = true, .voice_extra = true, .balloon = true};
  for (int i = 0; i < 4; ++i) {
    s.palette.push_back({static_cast<std::uint8_t>(60 * i), static_cast<std::uint8_t>(255 - 60 * i),
                         static_cast<std::uint8_t>(30 * i)});
  }
  for (int p = 0; p < 2; ++p) {
    AcsPictureSpec picture{.width = 6, .height = 4, .compressed = p == 1};
    for (int i = 0; i < 24; ++i) picture.indices.push_back(static_cast<std::uint8_t>(i * (p + 1) % 4));
    s.pictures.push_back(picture);
  }
  s.animations = {{"Showing", {{.images = {0}, .duration = 50, .overlays = {true}}, {.images = {1}, .branches = {{0, 30}}}}},
                  {"IdlingLevel1", {{.images = {1, 0}}}}};
  return s;
}

// The first video chunk ("00dc") of an AVI.
std::vector<std::uint8_t> first_video_chunk(const std::vector<std::uint8_t>& avi) {
  for (std::size_t at = 12; at + 8 <= avi.size(); ++at) {
    if (avi[at] == '0' && avi[at + 1] == '0' && avi[at + 2] == 'd' && avi[at + 3] == 'c') {
      const std::size_t size = avi[at + 4] | avi[at + 5] << 8 | avi[at + 6] << 16 | std::size_t{avi[at + 7]} << 24;
      if (at + 8 + size <= avi.size() && size > 0) {
        return {avi.begin() + static_cast<std::ptrdiff_t>(at + 8),
                avi.begin() + static_cast<std::ptrdiff_t>(at + 8 + size)};
      }
    }
  }
  throw std::runtime_error("no video chunk in the AVI");
}

// The image from sector 16 on, after the fuzz target's flags byte.
std::vector<std::uint8_t> disc_input(std::uint8_t flags, const std::vector<std::uint8_t>& iso) {
  return ByteWriter().u8(flags).raw(std::vector<std::uint8_t>(iso.begin() + 16 * kDiscSectorBytes, iso.end())).bytes();
}

// The glyph target's outline input: the pixel size and the font's em, the
// sub-pixel shift, the bitmap window in the glyph's box, then the vertices
// of a glyph of the font.
std::vector<std::uint8_t> outline_input(const std::vector<std::uint8_t>& font_bytes, std::uint32_t code_point, float px,
                                        std::uint16_t left, std::uint16_t top) {
  auto font = TrueTypeFont::open(font_bytes);
  if (!font) throw std::runtime_error("cannot open the font");
  const GlyphOutline outline = font->glyph_outline(font->glyph_index(code_point));
  ByteWriter w;
  w.u8(1).u16(static_cast<std::uint16_t>(px * 64)).u16(static_cast<std::uint16_t>(font->ascender() - font->descender()));
  w.u8(96).u16(left).u16(top).u8(255).u8(255).u8(2);
  for (const FontVertex& v : outline.vertices) {
    w.u8(v.type).u16(static_cast<std::uint16_t>(v.x)).u16(static_cast<std::uint16_t>(v.y));
    w.u16(static_cast<std::uint16_t>(v.cx)).u16(static_cast<std::uint16_t>(v.cy));
    w.u16(static_cast<std::uint16_t>(v.cx1)).u16(static_cast<std::uint16_t>(v.cy1));
  }
  return w.bytes();
}

std::vector<std::uint8_t> with_first_byte(std::uint8_t first, const std::vector<std::uint8_t>& rest) {
  return ByteWriter().u8(first).raw(rest).bytes();
}

// The road target's input: the .rmp's length in two bytes, a flags byte,
// then the .rmp and the .pmp.
std::vector<std::uint8_t> road_input(const std::vector<RoadChunk>& chunks, std::int32_t version) {
  const std::vector<std::uint8_t> rmp = rmp_bytes(chunks, version);
  return ByteWriter().u16(static_cast<std::uint16_t>(rmp.size())).u8(1).raw(rmp).raw(pmp_bytes(chunks)).bytes();
}

std::vector<std::uint8_t> save_game_input(std::size_t tour_chars) {
  SaveGame game;
  game.name = "Player";
  game.progress.resize(tour_chars);
  for (std::size_t i = 0; i < tour_chars; ++i) {
    game.progress[i].stage = static_cast<std::int32_t>(i);
    game.progress[i].money = 1000 * static_cast<std::int32_t>(i + 1);
    game.progress[i].turbo_oil = 50;
    game.progress[i].tuneups = {1, 0, 1, 0, 1};
  }
  return with_first_byte(static_cast<std::uint8_t>(tour_chars), game.encode());
}

// "CAR_CFG.INI" with traffic cars and two police cars whose model sets the
// placed objects below name (one in another case, one of no traffic car),
// then the objects, then "VDYNS.DAT".
std::vector<std::uint8_t> waiting_police_input() {
  CarCfgWriter cfg;
  cfg.car("traffic", {.name = "Traffic0", .model_set = "trafficcar0"});
  cfg.car("traffic", {.name = "Patrol", .model_set = "patrol_model", .vdyns_index = 1});
  cfg.car("traffic", {.name = "Hunter", .model_set = "Hunter_Model"});
  const std::vector<TrackObject> objects{
      {.name = "Patrol_Model", .kind = 9, .position = {10, 0, 20}, .angles = {0, 90, 0}},
      {.name = "hunter_model", .kind = 28, .position = {-5, 2, 7}},
      {.name = "patrol_model", .kind = 4, .position = {1, 0, 1}},
      {.name = "nobody", .kind = 9, .position = {3, 0, 3}}};
  return joined({bytes_of(cfg.text()), {0}, omp_bytes(objects), vdyns_bytes({{}, {.mass = 1400.0f}})});
}

// The user's "menu.ini" with a record, a time line of no number and a
// name of its own; the game's with records and a time template.
constexpr std::string_view kUserHighScores =
    "[Player]\r\nName=Vera\r\n[HIGHSCORES]\r\n0=65300\r\nname0=Otto\r\n1=x\r\n\r\n[Other]\r\nkey=1\r\n";
constexpr std::string_view kGameHighScores =
    "[HIGHSCORES]\r\n1=90000\r\nname1=Game\r\n7=1000\r\nname7=Fast\r\n[FORMAT]\r\nTIME=%d:%.2d:%.2d\r\n";

std::vector<std::uint8_t> high_score_input(std::string_view user, std::string_view menu, std::string_view holder,
                                           std::initializer_list<float> laps) {
  ByteWriter times;
  for (float lap : laps) times.f32(lap);
  return zero_joined({bytes_of(user), bytes_of(menu), bytes_of(holder), times.bytes()});
}

// A 3:2 picture with key-coloured pixels, as the raw form of the texture
// target: width, height, then the pixels.
std::vector<std::uint8_t> raw_texture_input() {
  ByteWriter w;
  w.u8(6).u8(4);
  for (std::uint32_t i = 0; i < 24; ++i) w.u32(i % 5 == 0 ? 0x807F00FFu : 0xFF000000u | i * 0x010203u);
  return w.bytes();
}

const std::map<std::string, std::function<Seeds()>>& seed_makers() {
  static const std::map<std::string, std::function<Seeds()>> makers{
      {"fuzz_acs", [] { return Seeds{{"character.acs", acs_bytes(seed_character())},
                                     {"compressed.bin", acs_compress(bytes_of("abcabcabcabcabcxyzxyz abc"))}}; }},
      {"fuzz_archive_index",
       [] {
         const std::vector<ArchiveItem> items = {{"car_body.msh", std::vector<std::uint8_t>(300, 1)},
                                                 {"s_shadow.tga", std::vector<std::uint8_t>(40, 2)}};
         return Seeds{{"rcs.bin", archive_input(archive_index(items), archive_data(items), 0)},
                      {"grown.bin", archive_input(archive_index(items), archive_data(items), 0xFFFFFFFFu - 340)},
                      {"race.bin", archive_input(race_file("rcs.ind"), race_file("rcs.img"), 0)}};
       }},
      {"fuzz_avi",
       [] {
         return Seeds{
             {"ffmpeg.avi", made_by("ffmpeg -f lavfi -i testsrc=size=32x24:rate=10 -frames:v 3 -c:v cinepak "
                                    "-max_strips 2 x.avi",
                                    "x.avi")},
             {"grey.avi", made_by("ffmpeg -f lavfi -i testsrc=size=16x16:rate=10 -frames:v 2 -pix_fmt gray "
                                  "-c:v cinepak x.avi",
                                  "x.avi")},
             {"synthetic.avi", simple_avi({synthetic_cinepak_frame(16, 8, 1), synthetic_cinepak_frame(16, 8, 2)})},
         };
       }},
      {"fuzz_bmp",
       [] {
         return Seeds{{"bands24.bmp", imagemagick_picture("-type TrueColor", "BMP3", "bmp")},
                      {"bands32.bmp", imagemagick_picture("-define bmp3:alpha=true -type TrueColorAlpha", "BMP3", "bmp")},
                      {"bands8.bmp", imagemagick_picture("+dither -colors 64 -type Palette", "BMP3", "bmp")}};
       }},
      {"fuzz_bonus",
       [] {
         return Seeds{{"bonus.dso", bonus_dso_bytes({{.name = "Cone", .numbers = {1, 2, 3}, .samples = {"hit"}},
                                                     {.name = "Barrel",
                                                      .numbers = {4, 0.5, 0.25},
                                                      .samples = {"bang"},
                                                      .frame_call_body = 60}})}};
       }},
      {"fuzz_car_config",
       [] {
         return Seeds{{"race.cfg", zero_joined({race_file("car_cfg.ini"), race_file("vdyns.dat")})},
                      {"positions.cfg", zero_joined({bytes_of(car_positions_cfg()), race_file("vdyns.dat")})}};
       }},
      {"fuzz_cinepak",
       [] {
         return Seeds{{"ffmpeg.frame", first_video_chunk(made_by("ffmpeg -f lavfi -i testsrc=size=32x24:rate=10 "
                                                                 "-frames:v 1 -c:v cinepak x.avi",
                                                                 "x.avi"))},
                      {"synthetic.frame", synthetic_cinepak_frame(24, 16, 3)}};
       }},
      {"fuzz_communicator", [] { return Seeds{{"radio.ini", bytes_of(kRadio)}}; }},
      {"fuzz_delphi_program",
       [] {
         return Seeds{{"menu.exe", menu_program(small_font_bytes())}, {"inherited.exe", inheriting_program()}};
       }},
      {"fuzz_dfm",
       [] {
         DfmWriter derived(false);
         derived.object("TfrmSample", "frmSample", true).name("Caption").string("Derived").name("");
         derived.object("TGDIButton", "Button1", true).name("Left").int16(99).name("").end().end();
         const std::vector<std::uint8_t> two = ByteWriter().raw(sample_form(false)).raw(derived.bytes()).bytes();
         return Seeds{{"form.dfm", sample_form(false)}, {"inherited.dfm", two}};
       }},
      {"fuzz_discimage",
       [] {
         const auto tree = std::vector<IsoNode>{
             iso_dir("Data", {iso_file("spel.dat", "x"), iso_dir("Sub", {iso_file("a.txt", "alpha")})})};
         const std::vector<std::uint8_t> iso = build_iso(tree);
         return Seeds{{"plain.iso", disc_input(0x04, iso)},
                      {"primary.iso", disc_input(0x04, build_iso(tree, {.joliet = false}))},
                      {"raw.bin", disc_input(0x05, iso)}};
       }},
      {"fuzz_film",
       [] {
         return Seeds{{"film.mpg", mpeg_film({.width = 32, .height = 32, .seconds = 0.2, .audio_kbps = 64}, "x.mpg")},
                      {"video.mpg", mpeg_film({.width = 48, .height = 32, .seconds = 0.2, .audio = false}, "x.mpg")},
                      {"synthetic.avi",
                       simple_avi({synthetic_cinepak_frame(16, 8, 1), synthetic_cinepak_frame(16, 8, 2)})}};
       }},
      {"fuzz_forms",
       [] {
         // The form, "MenuCaps.ini" and a zero byte, then frames of mouse
         // position, button flags and a typed byte.
         const std::vector<std::uint8_t> frames = ByteWriter()
                                                      .i32(20)
                                                      .i32(25)
                                                      .u8(1)
                                                      .u8('a')
                                                      .i32(20)
                                                      .i32(25)
                                                      .u8(4)
                                                      .u8('b')
                                                      .i32(70)
                                                      .i32(45)
                                                      .u8(5)
                                                      .u8('c')
                                                      .bytes();
         const std::vector<std::uint8_t> caps = bytes_of(
             "[DEFAULT]\r\nFontColor=0x00ffc040\r\nFontSize=12\r\n[TfrmSample]\r\nlblName.Caption=Your name "
             "here@and more words\r\nlblName.FontSize=9\r\nlblName.FontColor=010\r\nButton1.Left=0x7fffffff\r\n"
             "edtName.Top=-30\r\nchkSound.Left=12\r\n");
         return Seeds{{"form.bin", zero_joined({sample_form(false), caps, frames})},
                      {"demo_caps.bin", zero_joined({sample_form(false), demo_file("menucaps.ini"), frames})},
                      {"no_caps.bin", joined({sample_form(false), {0}, frames})}};
       }},
      {"fuzz_game_tables", [] { return Seeds{{"static.ini", bytes_of(kStaticIni)}}; }},
      {"fuzz_glyphs",
       [] {
         return Seeds{{"font13.bin", with_first_byte(26, small_font_bytes())},
                      {"font24.bin", with_first_byte(48, small_font_bytes())},
                      {"composite13.bin", with_first_byte(26, composite_font_bytes())},
                      {"collection13.bin", with_first_byte(26, collection_font_bytes())},
                      {"cubic13.bin", with_first_byte(26, cubic_font_bytes())},
                      {"cubic48.bin", with_first_byte(96, cubic_font_bytes())},
                      {"outline_a.bin", outline_input(font_file(), 'a', 13.0f, 0, 0)},
                      {"outline_at.bin", outline_input(font_file(), '@', 48.0f, 11, 7)},
                      {"outline_cubic.bin", outline_input(cubic_font_bytes(), 'g', 48.0f, 3, 5)}};
       }},
      {"fuzz_high_scores",
       [] {
         return Seeds{{"records.bin", high_score_input(kUserHighScores, kGameHighScores, "Vera", {61.5f, 59.25f})},
                      {"templates.bin", high_score_input(kUserHighScores, kTemplatesIni, "Ann\x01Lee", {0.5f, 900.0f})},
                      {"no_files.bin", high_score_input("", "", "Vera", {75.0f})}};
       }},
      {"fuzz_ini",
       [] {
         return Seeds{{"game.ini", race_file("game.ini")},
                      {"vlugo.ini", race_file("vlugo.ini")},
                      {"language.ini", bytes_of(kLanguageIni)}};
       }},
      {"fuzz_menu_templates",
       [] { return Seeds{{"demo.ini", demo_file("menu.ini")}, {"templates.ini", bytes_of(kTemplatesIni)}}; }},
      {"fuzz_menu_ini",
       [] {
         return Seeds{{"menu.ini", bytes_of("[GENERAL]\r\nINTROAVI=DATA\\INTRO1.MPG\r\n[CONTROLKEYS]\r\ncount=3\r\n"
                                            "0=38,Up\r\n1=40,Down\r\n2=,\r\n3=17\r\n")}};
       }},
      {"fuzz_menu_font",
       [] {
         return Seeds{{"menu.exe", menu_program(small_font_bytes())},
                      {"composite.exe", menu_program(composite_font_bytes())},
                      {"collection.exe", menu_program(collection_font_bytes())},
                      {"cubic.exe", menu_program(cubic_font_bytes())}};
       }},
      {"fuzz_mesh",
       [] {
         const std::vector<MeshVertexSpec> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
         return Seeds{{"plain.msh", mesh_bytes(v, {0, 1, 2, 1, 3, 2})},
                      {"coloured.msh", mesh_bytes(v, {0, 1, 2}, MeshForm::kColoured)},
                      {"marked.msh", mesh_bytes(v, {2, 1, 3}, MeshForm::kMarked)}};
       }},
      {"fuzz_mpeg_audio",
       [] {
         // A stream of each allocation table and each mode, one with CRCs,
         // and an MPEG-2 half-rate one, whose headers the decoder refuses.
         auto mp2 = [](MpegFilmSpec spec) {
           spec.seconds = 0.1;
           spec.video = false;
           spec.container = "mp2";
           return mpeg_film(spec, "x.mp2");
         };
         return Seeds{{"stereo.mp2", mp2({})},
                      {"mono.mp2", mp2({.sample_rate = 32000, .channels = 1, .audio_kbps = 48})},
                      {"joint_crc.mp2", mp2({.audio_kbps = 96,
                                             .noise = true,
                                             .audio_codec = "libtwolame -mode joint_stereo -error_protection 1"})},
                      {"dual.mp2", mp2({.sample_rate = 48000,
                                        .audio_kbps = 256,
                                        .noise = true,
                                        .audio_codec = "libtwolame -mode dual_channel"})},
                      {"half_rate.mp2", mp2({.sample_rate = 22050, .channels = 1, .audio_kbps = 64})}};
       }},
      {"fuzz_mpeg_system",
       [] {
         return Seeds{{"film.mpg", mpeg_film({.width = 32, .height = 32, .seconds = 0.2, .audio_kbps = 64}, "x.mpg")}};
       }},
      {"fuzz_mpeg_video",
       [] {
         return Seeds{{"ipb.m1v", mpeg_film({.width = 32, .height = 32, .seconds = 0.3, .audio = false,
                                             .container = "mpeg1video"},
                                            "x.m1v")},
                      {"ip.m1v", mpeg_film({.width = 48, .height = 32, .seconds = 0.2, .b_frames = 0,
                                            .audio = false, .container = "mpeg1video"},
                                           "x.m1v")}};
       }},
      {"fuzz_objects",
       [] {
         return Seeds{{"objects.omp", omp_bytes(ring_stage().stage.objects)},
                      {"anims.ini", race_file("gen_anim.ini")},
                      {"caranims.ini", race_file("caranims.ini")},
                      {"anmtypes.ini", demo_file("anmtypes.ini")},
                      {"anmtypes_edges.ini", bytes_of(anim_types_ini())},
                      {"stage.ini", demo_file("ring00.ini")},
                      {"objects_edges.ini", bytes_of(kObjectsIni)},
                      {"vlugo.ini", demo_file("vlugo.ini")},
                      {"maps.ini", bytes_of(vlugo_maps_ini())}};
       }},
      {"fuzz_overlay",
       [] {
         OverlayFile o;
         o.composites = {{"Dash", {{"Position", "100, 400"}}}};
         o.elements = {{"OVL_SPEED", {{"Position", "10,20"}, {"Parent", "Dash"}, {"Anim", "abc"}, {"RGBA", "255,0"}}}};
         o.strings = {{"STR_TIME", {{"Position", "1,2"}, {"Parent", "Dash"}, {"Text", "12:00"}, {"Scale", "2"}}}};
         o.font1 = {{"A", glyph_definition("font", 0, 0, 8, 8)}, {"MINUS", glyph_definition("font", 8, 0, 8, 8)}};
         o.font1_ascii = {{"66", glyph_definition("font", 16, 0, 8, 8)}};
         return Seeds{{"overlay0.ini", bytes_of(overlay_ini_text(o))}};
       }},
      {"fuzz_paths",
       [] {
         TrackPath a;
         a.points = {{0, 0, 0}, {10, 0, 5}, {20, 1, 0}, {30, 0, -5}};
         a.start_chunk = 2, a.end_chunk = 5, a.kind = 4, a.duration = 3.0f;
         TrackPath b;
         b.points = {{5, 0, 0}, {6, 0, 1}};
         b.kind = 14, b.duration = 0.5f;
         return Seeds{{"paths.pth", pth_bytes({a, b})}};
       }},
      {"fuzz_pcx",
       [] {
         return Seeds{{"bands.pcx", imagemagick_picture("+dither -colors 256 -type Palette", "PCX", "pcx")},
                      {"netpbm.pcx", made_by("ppmmake rgb:40/80/c0 9 5 | ppmtopcx -8bit > x.pcx", "x.pcx")}};
       }},
      {"fuzz_police",
       [] {
         const TacticList tactics{{{kTacticInto, 1.0f}, {kTacticBeside, 2.0f}}, {{kTacticFront, 0.5f}},
                                  {{kTacticHandbrake, 1.5f}, {kTacticMegaphone, 3.0f}}};
         PoliceConfig numbers;
         const std::string text = cops_ini_text(tactics, 3, {{"Police", {2, 1, 0}}, {"Cop2", {1}}}) +
                                  intel_ini_text(numbers, true);
         return Seeds{{"cops.ini", bytes_of(text)}};
       }},
      {"fuzz_race_ini",
       [] {
         return Seeds{{"damage.ini", bytes_of(kDamageIni)},           {"game.ini", bytes_of(kGameIniOptions)},
                      {"opponent.ini", race_file("opponent.ini")},    {"intel.ini", race_file("intel.ini")},
                      {"behavior.ini", race_file("behavior.ini")},    {"demo_game.ini", demo_file("game.ini")},
                      {"behavior_keys.ini", bytes_of(kBehaviorIni)},
                      {"behavior_named.ini", bytes_of(kBehaviorNamedIni)},
                      {"input.ini", bytes_of("[INPUT]\r\nUP=87\r\nDOWN=x\r\nEXTRA3=-4\r\nSENSITIVITY=130\r\n")}};
       }},
      {"fuzz_race_sound",
       [] {
         return Seeds{
             {"demo.bin", zero_joined({demo_file("sound.ini"), demo_file("car_snd.ini"), demo_file("vlugo.ini")})},
             {"edges.bin", zero_joined({bytes_of(kSoundIni), bytes_of(kCarSndIni), bytes_of(kVlugoSoundIni)})},
             {"empty_vlugo.bin", zero_joined({bytes_of(kSoundIni), bytes_of(kCarSndIni), {}})},
             {"sound_only.bin", bytes_of(kSoundIni)}};
       }},
      {"fuzz_road",
       [] {
         const auto& chunks = ring_stage().stage.road_chunks;
         return Seeds{{"coloured.road", road_input(chunks, -1)}, {"plain.road", road_input(chunks, 2)}};
       }},
      {"fuzz_savegame", [] { return Seeds{{"one.sav", save_game_input(1)}, {"three.sav", save_game_input(3)}}; }},
      {"fuzz_script", [] { return Seeds{{"script.txt", bytes_of(kScript)}}; }},
      {"fuzz_texture_picture",
       [] {
         std::vector<std::uint32_t> wide;
         for (std::uint32_t i = 0; i < 24 * 16; ++i) wide.push_back(i % 7 == 0 ? 0xFF7F00FFu : 0xFF000000u | i * 977u);
         return Seeds{{"wide.tga", tga_bytes(24, 16, wide, 32)},
                      {"bands.tga", tga_bytes(16, 12, band_pixels(), 24)},
                      {"raw.bin", raw_texture_input()}};
       }},
      {"fuzz_tga",
       [] {
         return Seeds{{"top_down.tga", tga_bytes(16, 12, band_pixels(), 32)},
                      {"bottom_up24.tga", tga_bytes(16, 12, band_pixels(), 24, false)},
                      {"rle.tga", imagemagick_picture("-type TrueColorAlpha -compress RLE", "TGA", "tga")}};
       }},
      {"fuzz_traffic",
       [] {
         return Seeds{{"traffic.bin",
                       zero_joined({race_file("traffic.ini"), race_file("car_cfg.ini"), race_file("vdyns.dat")})}};
       }},
      {"fuzz_wav",
       [] {
         return Seeds{
             {"u8.wav", made_by("sox -n -r 22050 -c 1 -b 8 -e unsigned-integer x.wav synth 0.02 sine 440", "x.wav")},
             {"s16.wav", made_by("sox -n -r 44100 -c 2 -b 16 x.wav synth 0.01 sine 440", "x.wav")},
             {"chunks.wav", wav_bytes({.channels = 2,
                                       .data = s16_bytes({1, -1, 300, -300, 32767, -32768}),
                                       .extra_chunks = {{"LIST", {1, 2, 3}}}})}};
       }},
      {"fuzz_waiting_police", [] { return Seeds{{"police.bin", waiting_police_input()}}; }},
      {"fuzz_waypoints", [] { return Seeds{{"ring.dmp", dmp_bytes(ring_stage().stage.waypoints)}}; }},
      {"fuzz_winhelp",
       [] {
         const std::vector<HelpTopicSpec> topics{{"Start", {"Welcome to the game.", "Press a key."}, 10},
                                                 {"Keys", {"Arrows steer.", "Space brakes."}, 20}};
         return Seeds{{"compressed.hlp", help_with_topics(topics, true).build()},
                      {"plain.hlp", help_with_topics(topics, false).build()}};
       }},
  };
  return makers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 1;
  }
  const fs::path out = argv[1];
  int failures = 0;
  for (const auto& [target, make] : seed_makers()) {
    try {
      const Seeds seeds = make();
      fs::remove_all(out / target);
      fs::create_directories(out / target);
      for (const auto& [name, bytes] : seeds) write_file((out / target / name).string(), bytes);
    } catch (const std::exception& e) {
      fmt::print(stderr, "make_fuzz_seeds: {}: {}\n", target, e.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
