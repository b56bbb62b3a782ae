#include "support/demo_race.h"

#include <fmt/core.h>

#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "res/text.h"
#include "support/bonus_writer.h"
#include "support/media_writers.h"
#include "support/overlay_writer.h"
#include "support/path_writer.h"
#include "support/race_fixture.h"
#include "support/stage_writer.h"

namespace torvane::test {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// The demo ring's shape (add_demo_stage keeps the ring's radius and width).
constexpr float kRadius = RingOptions{}.radius;

// A point beside chunk position c (chunks, fractional) of the ring, `out`
// units outward from the centre line.
Point3 ring_point(float c, std::int32_t chunks, float out, float y = 0.0f) {
  const float a = kTau * c / static_cast<float>(chunks);
  return {(kRadius + out) * std::sin(a), y, (kRadius + out) * std::cos(a)};
}

// The heading of the road at chunk position c, in degrees about y.
float road_degrees(float c, std::int32_t chunks) { return 360.0f * c / static_cast<float>(chunks) + 90.0f; }

TrackObject placed(std::string name, std::int32_t kind, std::int32_t chunk, std::int32_t chunks, float out,
                   float y = 0.0f) {
  TrackObject o;
  o.name = std::move(name);
  o.kind = kind;
  o.chunk = chunk % chunks;
  o.position = ring_point(static_cast<float>(chunk) + 0.5f, chunks, out, y);
  o.angles = {0.0f, road_degrees(static_cast<float>(chunk) + 0.5f, chunks), 0.0f};
  return o;
}

// A path along the ring from chunk position `from` to `to`, `out` units
// outward and `y` high, with a point every chunk.
TrackPath ring_path(std::int32_t kind, float from, float to, std::int32_t chunks, float out, float y,
                    std::int32_t start, std::int32_t end, float seconds) {
  TrackPath path;
  path.kind = kind;
  path.start_chunk = start;
  path.end_chunk = end;
  path.duration = seconds;
  const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(to - from))));
  for (int k = 0; k <= steps; ++k) path.points.push_back(ring_point(from + (to - from) * k / steps, chunks, out, y));
  return path;
}

std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
  return a << 24 | b << 16 | g << 8 | r;
}

std::vector<std::uint8_t> plain(std::uint32_t colour) { return tga_bytes(2, 2, {colour, colour, colour, colour}); }

// A flat quad in the x-y plane from (x0, y0) to (x1, y1), for the overlay.
std::vector<std::uint8_t> flat_quad(float x0, float y0, float x1, float y1, float r, float g, float b,
                                    float a = 1.0f) {
  std::vector<MeshVertexSpec> v;
  for (int k = 0; k < 4; ++k) {
    MeshVertexSpec s;
    s.x = k == 1 || k == 2 ? x1 : x0;
    s.y = k >= 2 ? y1 : y0;
    s.nz = 1.0f, s.ny = 0.0f;
    s.u = k == 1 || k == 2 ? 1.0f : 0.0f;
    s.v = k >= 2 ? 1.0f : 0.0f;
    s.r = r, s.g = g, s.b = b, s.a = a;
    v.push_back(s);
  }
  return mesh_bytes(v, {0, 1, 2, 0, 2, 3}, MeshForm::kColoured);
}

// A 3x5 pixel font: one string of 15 bits (rows from the top) per character.
const std::map<char, const char*>& font_rows() {
  static const std::map<char, const char*> rows{
      {'0', "111101101101111"}, {'1', "010110010010111"}, {'2', "111001111100111"}, {'3', "111001111001111"},
      {'4', "101101111001001"}, {'5', "111100111001111"}, {'6', "111100111101111"}, {'7', "111001010010010"},
      {'8', "111101111101111"}, {'9', "111101111001111"}, {'A', "010101111101101"}, {'B', "110101110101110"},
      {'C', "011100100100011"}, {'D', "110101101101110"}, {'E', "111100110100111"}, {'F', "111100110100100"},
      {'G', "011100101101011"}, {'H', "101101111101101"}, {'I', "111010010010111"}, {'J', "001001001101010"},
      {'K', "101101110101101"}, {'L', "100100100100111"}, {'M', "101111111101101"}, {'N', "110101101101101"},
      {'O', "010101101101010"}, {'P', "110101110100100"}, {'Q', "010101101110011"}, {'R', "110101110101101"},
      {'S', "011100010001110"}, {'T', "111010010010010"}, {'U', "101101101101111"}, {'V', "101101101101010"},
      {'W', "101101111111101"}, {'X', "101101010101101"}, {'Y', "101101010010010"}, {'Z', "111001010100111"},
      {':', "000010000010000"}, {'-', "000000111000000"}, {'/', "001001010100100"}, {'+', "000010111010000"},
      {'.', "000000000000010"}, {',', "000000000010100"}, {'!', "010010010000010"}, {'?', "111001010000010"},
      {'%', "101001010100101"}, {'\'', "010010000000000"},
  };
  return rows;
}

constexpr int kGlyphScale = 4;  // texels (and overlay units) per font pixel
constexpr int kGlyphWidth = 3 * kGlyphScale;
constexpr int kGlyphHeight = 5 * kGlyphScale;
constexpr int kFontSize = 256;

// The font texture (white glyphs, the rest clear) and the overlay's glyph
// definitions.
std::vector<std::uint8_t> font_texture(IniPairs& glyphs) {
  std::vector<std::uint32_t> pixels(kFontSize * kFontSize, rgba(0, 0, 0, 0));
  int cell = 0;
  for (const auto& [c, bits] : font_rows()) {
    const int x0 = (cell % 16) * 16, y0 = (cell / 16) * 24;
    ++cell;
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (bits[row * 3 + col] != '1') continue;
        for (int dy = 0; dy < kGlyphScale; ++dy)
          for (int dx = 0; dx < kGlyphScale; ++dx)
            pixels[static_cast<std::size_t>((y0 + row * kGlyphScale + dy) * kFontSize + x0 + col * kGlyphScale + dx)] =
                rgba(255, 255, 255);
      }
    }
    std::string key(1, c);
    if (c == '-') key = "MINUS";
    if (c == '/') key = "SLASH";
    if (c == ':') key = "DIV";
    glyphs.emplace_back(key, glyph_definition("font.tga", x0, y0, kGlyphWidth, kGlyphHeight));
  }
  glyphs.emplace_back("SPACE", glyph_definition("font.tga", 200, 200, kGlyphWidth, kGlyphHeight));
  return tga_bytes(kFontSize, kFontSize, pixels);
}

OverlaySection string_at(std::string name, float x, float y, bool centred = false, const char* colour = nullptr,
                         float scale = 1.0f) {
  OverlaySection s{std::move(name), {{"Position", fmt::format("{},{}", x, y)}, {"Scale", fmt::format("{}", scale)}}};
  if (centred) s.keys.emplace_back("Alignment", "center");
  if (colour) s.keys.emplace_back("RGBA", colour);
  return s;
}

OverlaySection with_text(OverlaySection s, std::string text) {
  s.keys.emplace_back("Text", std::move(text));
  return s;
}

OverlaySection element_at(std::string name, float x, float y, std::string anim) {
  return OverlaySection{std::move(name), {{"Position", fmt::format("{},{}", x, y)}, {"Anim", std::move(anim)}}};
}

// The dashboard: speedometer with its needle and turbo bar, countdown
// lights, the radio panel, the requester and the race's texts.
void add_overlay(GameFolder& folder, std::vector<std::pair<std::string, StageAnim>>& anims) {
  OverlayFile file;
  auto element = [&](std::string name, float x, float y, std::string mesh, std::vector<std::uint8_t> bytes) {
    const std::string anim = "ovl_" + mesh;
    anims.push_back({anim, StageAnim{{{mesh + ".msh", ""}}}});
    folder.add_rcs_entry(mesh + ".msh", std::move(bytes));
    file.elements.push_back(element_at(std::move(name), x, y, anim));
  };
  element("OVL_SPEEDOMETER_BODY", 560, 420, "speedo", flat_quad(-60, -50, 60, 50, 0.1f, 0.1f, 0.15f, 0.8f));
  element("OVL_SPEEDOMETER_DIAL", 560, 440, "needle", flat_quad(-2, 0, 2, 45, 1.0f, 0.3f, 0.1f));
  element("OVL_SPEEDOMETER_TURBODIAL", 560, 440, "turbo", flat_quad(-1.5f, 0, 1.5f, 30, 0.2f, 0.6f, 1.0f));
  // The countdown: red, yellow, green lights.
  const float light[3][3] = {{0.2f, 1.0f, 0.2f}, {1.0f, 0.85f, 0.1f}, {1.0f, 0.15f, 0.1f}};
  for (int d = 1; d <= 3; ++d)
    element(fmt::format("OVL_START_DIGIT_{}", d), 320, 120, fmt::format("digit{}", d),
            flat_quad(-16, -16, 16, 16, light[d - 1][0], light[d - 1][1], light[d - 1][2]));
  // "GO" grows to 2.5 times this size: it stays clear of the texts at the top.
  element("OVL_START_GO", 320, 120, "go", flat_quad(-50, -18, 50, 18, 0.1f, 0.9f, 0.2f));
  element("OVL_COMMUNICATOR_BODY", 110, 400, "radio", flat_quad(-105, -60, 105, 60, 0.05f, 0.2f, 0.1f, 0.85f));
  // Between the radio and the speedometer, below the race's texts.
  element("OVL_REQUESTOR_BODY", 320, 360, "requester", flat_quad(-100, -55, 100, 55, 0.1f, 0.1f, 0.3f, 0.9f));

  // The texts in the middle, from the top: the place after the finish
  // (100 to 130), the game text (140 to 160), then the lines the race
  // writes itself at 175, 197 and 205 + 22 j (one per lap after the
  // finish); the finish text at the bottom, between the radio and the
  // speedometer.
  file.strings = {
      string_at("STRING_RACE_TIME_VALUE", 16, 12),
      string_at("STRING_CUR_LAP", 16, 40),
      string_at("STRING_CUR_POS", 16, 68),
      with_text(string_at("STRING_EURO_SIGN", 446, 12), "EUR"),
      string_at("STRING_EURO_MONEY", 490, 12),
      string_at("STRING_COUNTDOWN_TIMER", 260, 12),
      string_at("STRING_GAME_TEXT", 320, 140, true, "255,230,60,255"),
      string_at("STRING_RACE_OVER", 320, 100, true, "255,255,255,255", 1.5f),
      with_text(string_at("STRING_FINISH_TEXT", 320, 440, true), "PRESS ENTER"),
      string_at("STRING_ARRESTED", 320, 150, true, "255,80,80,255", 1.5f),
      with_text(string_at("STRING_TIME_UP", 320, 150, true, "255,80,80,255", 1.5f), "TIME UP"),
      string_at("STRING_TOTAL_LOSS", 320, 150, true, "255,80,80,255", 1.5f),
      string_at("STRING_PAUZE_HEADER", 320, 318, true),
      string_at("STRING_PAUZE_TEXT", 320, 352, true),
      string_at("STRING_QUIT_HEADER", 320, 318, true),
      string_at("STRING_QUIT_TEXT", 320, 352, true),
  };
  for (int k = 0; k < 4; ++k)
    file.strings.push_back(string_at(fmt::format("STRING_{}_COMMUNICATOR", k), 14, 354.0f + 24.0f * k, false,
                                     "120,255,120,255", 0.8f));
  folder.add_rcs_entry("font.tga", font_texture(file.font1));
  folder.add_text("overlay0.ini", overlay_ini_text(file));
}

constexpr int kSampleRate = 22050;

// 16-bit mono at kSampleRate, `seconds` long: wave(i, t) (sample i at t
// seconds, -1 to 1) times `level`.
template <typename Wave>
std::vector<std::uint8_t> wav_of(float seconds, float level, Wave wave) {
  constexpr int kRate = kSampleRate;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(32767.0 * level * wave(i, static_cast<double>(i) / kRate));
  WavSpec spec;
  spec.rate = kRate;
  spec.data = s16_bytes(samples);
  return wav_bytes(spec);
}

// A sine tone of `hz`; `warble` switches it between hz and 1.3 hz four
// times a second (a siren).
std::vector<std::uint8_t> tone(int hz, float seconds, float level, bool warble = false) {
  double phase = 0.0;
  return wav_of(seconds, level, [&](std::size_t i, double) {
    const bool high = warble && (i / (kSampleRate / 4)) % 2 == 1;
    phase += 2.0 * std::numbers::pi * hz * (high ? 1.3 : 1.0) / kSampleRate;
    return std::sin(phase);
  });
}

// A knock: a tone of `hz` that dies away within `seconds`.
std::vector<std::uint8_t> knock(int hz, float seconds, float level) {
  return wav_of(seconds, level, [&](std::size_t, double t) {
    return std::sin(2.0 * std::numbers::pi * hz * t) * std::exp(-5.0 * t / seconds);
  });
}

// Noise that dies away within `seconds`: a scrape. A car scraping along a
// wall starts it anew every 0.01 s step, and a slow frame starts several at
// the same moment, so its share of the mix is small.
std::vector<std::uint8_t> rasp(float seconds, float level) {
  std::uint32_t x = 1;
  return wav_of(seconds, level, [&](std::size_t, double t) {
    x = x * 1103515245u + 12345u;
    return (static_cast<double>((x >> 16) & 0x7FFFu) / 16383.5 - 1.0) * (1.0 - t / seconds);
  });
}

// The race's samples (sound.ini maps the many one-shot names onto a few
// entries) and the radio's voices. They are mixed so that all a race plays
// at once stays below full scale: the loops, which the race sets without
// a volume factor, are quiet samples; the one-shots take their share from
// the volume percent of [SndTypes].
void add_sounds(GameFolder& folder, const DemoRaceOptions& options) {
  folder.add_rcs_entry("siren.wav", tone(kSirenHz, 1.0f, 0.3f, true));
  folder.add_rcs_entry("horn.wav", tone(kHornHz, 0.5f, 0.3f));
  folder.add_rcs_entry("turbo.wav", tone(kTurboHz, 0.5f, 0.2f));
  folder.add_rcs_entry("train.wav", tone(150, 1.0f, 0.25f));
  folder.add_rcs_entry("slip.wav", tone(1200, 0.5f, 0.12f));
  folder.add_rcs_entry("copalert.wav", tone(1100, 0.5f, 0.12f, true));
  folder.add_rcs_entry("birds.wav", tone(2500, 0.5f, 0.06f, true));
  folder.add_rcs_entry("beep.wav", tone(1800, 0.15f, 0.2f));
  folder.add_rcs_entry("radio.wav", tone(300, 0.6f, 0.2f, true));
  folder.add_rcs_entry("start.wav", tone(220, 0.6f, 0.4f));
  folder.add_rcs_entry("tick.wav", tone(1000, 0.1f, 0.4f));
  folder.add_rcs_entry("go.wav", tone(kGoHz, 0.4f, 0.4f));
  folder.add_rcs_entry("hit.wav", knock(90, 0.2f, 0.6f));
  folder.add_rcs_entry("scrape.wav", rasp(0.06f, 0.5f));
  folder.add_rcs_entry("pickup.wav", tone(kPickupHz, 0.3f, 0.4f));
  folder.add_rcs_entry("cheer.wav", tone(kFinishHz, 1.0f, 0.4f));
  folder.add_rcs_entry("mega.wav", tone(260, 0.8f, 0.4f, true));
  struct Type {
    const char* entry;
    int percent;  // the one-shots' volume factor
    std::vector<const char*> names;
  };
  // Archive entry names hold at most 16 bytes: the long sound names go
  // through [SndTypes].
  const std::vector<Type> types{
      {"siren.wav", 100, {"POLITIE_SIRENE"}},
      {"horn.wav", 100, {"TOETER"}},
      {"turbo.wav", 100, {"TURBO"}},
      {"train.wav", 100, {"TRAIN"}},
      {"slip.wav", 100, {"SLIP"}},
      {"start.wav", 50, {"START_ENGINES", "SWITCH_GEAR"}},
      {"tick.wav", 50, {"POSITION_SWITCH", "TIME_TICK", "CHECKPOINT"}},
      {"go.wav", 60, {"GO"}},
      {"cheer.wav", 60, {"FINISH_JUICHEN"}},
      {"hit.wav",
       30,
       {"SOFT_CAR_HIT1", "SOFT_CAR_HIT2", "MID_CAR_HIT1", "MID_CAR_HIT2", "HARD_CAR_HIT1", "HARD_CAR_HIT2",
        "RACER_COLLISION", "PION_HIT_CAR", "PAAL_HIT_CAR", "PAAL_HIT_GROUND", "DAMAGE_GLASS", "DAMAGE_DOP",
        "DAMAGE_GLASS2", "DAMAGE_METALBAR"}},
      {"scrape.wav", 10, {"SCHUUR"}},
      {"pickup.wav",
       60,
       {"PW_1PT", "PW_5PTS", "PW_10PTS", "PW_TURBS", "PW_TURBB", "PW_REPS", "PW_REPB", "PW_FREEZ", "PW_INV", "PW_FAST",
        "PHOTO"}},
      {"mega.wav", 60, {"MEGA_0", "MEGA_1", "MEGA_2", "MEGA_3", "ARREST_1A", "ARREST_1B", "ARREST_2A", "ARREST_3A",
                        "ARREST_3B"}},
  };
  std::string sound_ini = "[SndTypes]\r\n";
  int key = 0;
  for (const Type& type : types)
    for (const char* name : type.names)
      sound_ini += fmt::format("{}={},{},x,{}\r\n", key++, name, type.entry, type.percent);
  folder.add_text("sound.ini", sound_ini);

  folder.set_ini_value(kVlugoIniFile, "SOUND", "ON", "1");
  folder.set_ini_value(kVlugoIniFile, "SOUND", "SFXVOLUME", "90");
  folder.set_ini_value(kVlugoIniFile, "SOUND", "MUSICVOLUME", "60");
  if (!options.engine_sounds) return;
  std::string car_snd;
  for (int c = 0; c < 5; ++c) car_snd += fmt::format("[Car{}]\r\nGearA=rev\r\nStat=idle\r\nMinRpm=800\r\nMaxRpm=6500\r\n", c);
  folder.add_text("car_snd.ini", car_snd);
  folder.add_rcs_entry("rev.wav", tone(120, 1.0f, 0.25f));
  folder.add_rcs_entry("idle.wav", tone(60, 1.0f, 0.25f));
  folder.add_rcs_entry("engine.wav", tone(100, 1.0f, 0.15f));
}

// The radio: Kwibo speaks about the police, the racers and the road.
void add_radio(GameFolder& folder) {
  const std::vector<std::pair<const char*, const char*>> messages{
      {"attack", "THE SUPERCOP IS AFTER YOU!"},
      {"warning_from_kwibo", "POLICE ON YOUR TAIL.#SHAKE THEM OFF!"},
      {"warning_about_kwibo", "WATCH YOUR MIRRORS."},
      {"police_outsmarted", "YOU LOST THEM.#NICE DRIVING!"},
      {"knock_out", "THE COP IS OUT!"},
      {"game_position_01", "YOU ARE LEADING!"},
      {"game_position_02", "SECOND PLACE.#PUSH ON!"},
      {"game_position_03", "THIRD PLACE."},
      {"game_position_04", "FOURTH. HURRY UP!"},
      {"game_position_05", "LAST PLACE!"},
      {"go_for_it", "GO FOR IT!"},
      {"a_lotta_damage", "YOUR CAR IS FALLING APART!"},
      {"call_for_backup", "THEY CALLED FOR BACKUP."},
  };
  std::string categories = "[CATEGORIES]\r\n";
  std::string kwibo = "[KWIBO]\r\ntitle=KWIBO\r\novl_photo=OVL_PHOTO_KWIBO\r\npriority=1\r\n";
  int k = 0;
  auto add = [&](const std::string& category, const std::string& text, int order) {
    categories += fmt::format("{}={}\r\n", k, category);
    kwibo += fmt::format("{}={},[{}],{},1,0,3,8,{}\r\n", k, category, k, order, text);
    ++k;
  };
  for (const auto& [category, text] : messages) add(category, text, 10);
  for (int r = 1; r <= 4; ++r) {
    add(fmt::format("racer{}collision", r), fmt::format("HEY! RACER {} HIT YOU!", r), 20);
    add(fmt::format("racer{}passing", r), fmt::format("RACER {} IS PASSING YOU.", r), 30);
    add(fmt::format("racer{}passed", r), fmt::format("YOU PASSED RACER {}.", r), 30);
  }
  // 18 characters of the panel's texts (scale 0.8) fit inside the panel.
  folder.add_text("communi.ini", "[GENERAL]\r\ninitwaittime=2\r\nchars_per_line=18\r\n"
                                 "[SAMPLES]\r\n0=beep\r\n1=radio\r\n"
                                 "[SYSTEM]\r\n0=NEWMESSAGE,0,0\r\n1=COPALERT,0,1\r\n2=GOLEFT,0,2\r\n3=GORIGHT,0,3\r\n"
                                 "[PLAYERS]\r\n0=KWIBO\r\n" +
                                     categories + kwibo);
}

// The texts the race shows, in English: "language.ini" chooses its
// section ENGELS. The pause and quit requesters say which keys answer them.
void add_texts(GameFolder& folder) {
  const std::vector<std::pair<int, const char*>> texts{
      {17, "FINISHED"},
      {18, "POSITION: %d"},
      {24, "PAUSE"},
      {25, "PRESS ANY KEY"},
      {26, "TO DRIVE ON"},
      {27, "LEAVE RACE?"},
      {28, "Y: LEAVE THE RACE"},
      {29, "N OR ESC: DRIVE ON"},
      {31, "NEW LAP RECORD"},
      {33, "RACE TIME"},
      {34, "LAP INFO"},
      {35, "TIME"},
      {36, "RECORD"},
      {38, "POSITION"},
      {39, "LAP"},
      {40, "TOTAL LOSS"},
      {42, "ARRESTED"},
      {44, "EXTRA TIME"},
      {45, "LAST LAP"},
      {46, "INVINCIBLE"},
      {49, "FIRST WARNING"},
      {50, "LAST WARNING"},
      {51, "CAMERA BONUS +100 EURO"},
      {56, "FREEZE!"},
      {57, "FAST FORWARD!"},
      {58, "INVINCIBLE!"},
      {59, "+100 EURO"},
      {60, "+500 EURO"},
      {61, "+1000 EURO"},
      {62, "SMALL REPAIR"},
      {63, "BIG REPAIR"},
      {64, "SOME TURBO"},
      {65, "LOTS OF TURBO"},
      {67, "SPEED CAMERA -50 EURO"},
      {68, "PRESS ENTER TO RESET"},
  };
  std::string ini = fmt::format("[SETTINGS]\r\nLANGUAGE=1\r\nTEXT_COUNT={}\r\n[ENGELS]\r\n", texts.back().first + 1);
  for (const auto& [index, text] : texts) ini += fmt::format("{}={}\r\n", index, text);
  folder.add_text("language.ini", ini);
}

// Damage levels of the league's cars: a bumper and a mirror that come off
// at level 0, a spoiler at level 1; the player is damaged by lighter hits.
void add_damage(GameFolder& folder, std::vector<std::pair<std::string, StageAnim>>& anims) {
  anims.push_back({"bumper", StageAnim{{{"bumper.msh", "car_red.tga"}}}});
  anims.push_back({"mirror", StageAnim{{{"mirror.msh", "car_red.tga"}}}});
  anims.push_back({"spoiler", StageAnim{{{"spoiler.msh", "car_red.tga"}}}});
  anims.push_back({"Par_Damage", StageAnim{{{"shard.msh", ""}, {"shard2.msh", ""}}}});
  folder.add_rcs_entry("bumper.msh", box_mesh(-9, 1, -1, 9, 5, 1, 0.6f, 0.6f, 0.6f));
  folder.add_rcs_entry("mirror.msh", box_mesh(-1, -1, -1, 1, 1.5f, 1, 0.3f, 0.3f, 0.3f));
  folder.add_rcs_entry("spoiler.msh", box_mesh(-8, 0, -2, 8, 1, 2, 0.2f, 0.2f, 0.2f));
  folder.add_rcs_entry("shard.msh", box_mesh(-0.6f, -0.6f, -0.6f, 0.6f, 0.6f, 0.6f, 0.7f, 0.7f, 0.7f));
  folder.add_rcs_entry("shard2.msh", box_mesh(-1, -0.3f, -0.5f, 1, 0.3f, 0.5f, 0.4f, 0.1f, 0.1f));
  folder.add_text("damage.ini",
                  "[Damage Limits]\r\nmin=25\r\nmax=45\r\n"
                  "[Damageable Cars]\r\ncount=1\r\n0=democar,700,900,level0,level1\r\n"
                  "[Damageable Car Objects]\r\n"
                  "0=level0,bumper,0,3,20,3,1,22,20,10,15,50,100,0\r\n"
                  "1=level0,mirror,8,11,5,9,8,6,0,45,30,150,200,0\r\n"
                  "2=level1,spoiler,0,12,-19,0,10,-21,15,0,0,500,600,0\r\n"
                  "[Damage Models]\r\ncount=1\r\n0=damage0,70000,90000,8000,40000,democar\r\n");
}

// The league's car: a low bonnet and a cabin behind the driver whose roof
// stays below the eye of the car view (14 up, 4 forward), so that view
// looks over the bonnet at the road.
std::vector<std::uint8_t> demo_car_body() {
  MeshParts m;
  m.box(-8, 2, -20, 8, 8, 20, 0.9f, 0.1f, 0.1f);
  m.box(-7, 8, -13, 7, 12.5f, 1, 0.9f, 0.1f, 0.1f);
  return m.bytes();
}

// Its windscreen, sloping from the roof down to the bonnet, and its rear
// window.
std::vector<std::uint8_t> demo_car_glass() {
  MeshParts m;
  m.quad({-6.5f, 12.5f, 1}, {6.5f, 12.5f, 1}, {6.5f, 8, 6}, {-6.5f, 8, 6}, 0.6f, 0.8f, 1.0f);
  m.quad({6.5f, 12.5f, -13}, {-6.5f, 12.5f, -13}, {-6.5f, 8, -17}, {6.5f, 8, -17}, 0.6f, 0.8f, 1.0f);
  return m.bytes();
}

// A police car's rotating beacon: a small eight-sided dome, white-blue at
// its top and deep blue at its foot, one side brighter (the reflector that
// sweeps round as it turns). The race sets it 2.5 units above the roof and
// scales it by up to 4.8 when the car is seen from ahead or behind: then it
// stands on the roof, 1.9 units across and 1.5 high.
std::vector<std::uint8_t> demo_beacon() {
  constexpr float kFoot = -2.55f / 4.8f, kHeight = 0.32f, kRadius = 0.2f;
  MeshParts m;
  MeshVertexSpec top;
  top.y = kFoot + kHeight;
  top.r = 0.6f, top.g = 0.8f, top.b = 1.0f;
  m.vertices.push_back(top);
  for (int k = 0; k < 8; ++k) {
    const float a = kTau * static_cast<float>(k) / 8.0f;
    const float lit = 0.5f + 0.5f * std::cos(a);  // 1 on the reflector's side
    for (const auto& [y, radius] : {std::pair{kFoot + 0.6f * kHeight, 0.8f * kRadius}, std::pair{kFoot, kRadius}}) {
      MeshVertexSpec v;
      v.x = radius * std::sin(a), v.y = y, v.z = radius * std::cos(a);
      v.nx = std::sin(a), v.ny = 0.0f, v.nz = std::cos(a);
      v.r = 0.3f * lit, v.g = 0.1f + 0.45f * lit, v.b = 0.8f + 0.2f * lit;
      m.vertices.push_back(v);
    }
  }
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t upper = 1 + 2 * k, next = 1 + 2 * ((k + 1) % 8);
    m.triangle(0, upper, next);
    m.triangle(upper, upper + 1, next + 1);
    m.triangle(upper, next + 1, next);
  }
  return m.bytes();
}

}  // namespace

DemoRace add_demo_race(GameFolder& folder, const DemoRaceOptions& options) {
  DemoRace out;
  out.demo = add_demo_stage(folder, options.demo);
  const std::int32_t number = options.demo.stage;
  Stage& stage = out.demo.synthetic.stage;
  const std::int32_t n = out.demo.chunks;
  out.chunks = n;

  RaceFixtureOptions fixture;
  fixture.stage_number = number;
  fixture.car_models = true;
  fixture.damage_bodies = true;
  fixture.car_body = demo_car_body();
  fixture.car_glass = demo_car_glass();
  fixture.traffic_cars = options.traffic ? 2 : 0;
  fixture.police_cars = options.police;
  add_race_setup(folder, fixture);
  if (!options.police) folder.set_ini_value("GAME.INI", "OPTIONS", "Police", "0");
  folder.add_text("traffic.ini", fmt::format("[Traffic Track {}]\r\nCOUNT={}\r\n0=Traffic0,3\r\n1=Traffic1,1\r\n"
                                             "MAX_TRAFFIC_RIGHT=2\r\nMAX_TRAFFIC_LEFT=2\r\n",
                                             number, options.traffic ? 2 : 0));
  folder.add_text("cops.ini", fmt::format("[Cop Tactics]\r\nCount=3\r\n0=INTO,3,BESIDE,2\r\n1=MEGAPHONE,2,BESIDE,3\r\n"
                                          "2=FRONT,2,HANDBRAKE,1\r\n[Track {} Tactics]\r\ndefault=0,1,2\r\n",
                                          number));

  std::vector<std::pair<std::string, StageAnim>> anims{{"Sky", StageAnim{{{"Sky.msh", "Sky.tga"}}}}};
  auto anim = [&](const char* name, std::vector<StageAnimFrame> frames) { anims.push_back({name, StageAnim{frames}}); };

  // On the road: power-ups along the centre line, cones and a pole at the
  // edges, the speed camera's pole and a police car waiting beside the road.
  out.power_up_chunk = 1;
  out.power_up_name = "pw_5pts";
  out.camera_chunk = 6 % n;
  out.patrol_chunk = 14 % n;
  out.fast_forward_chunk = 3;
  stage.objects.push_back(placed("pw_5pts", 25, 1, n, 0.0f, 8.0f));
  stage.objects.push_back(placed("pw_fastf", 25, out.fast_forward_chunk, n, 0.0f, 8.0f));
  stage.objects.push_back(placed("pw_godm", 25, 18, n, 0.0f, 8.0f));
  stage.objects.push_back(placed("pw_turbb", 25, 26, n, 0.0f, 8.0f));
  stage.objects.push_back(placed("pw_1pts", 25, 34, n, 0.0f, 8.0f));
  stage.objects.push_back(placed("pw_repb", 25, 41, n, 0.0f, 8.0f));
  anim("pw_5pts", {{"coin.msh", "gold.tga"}});
  anim("pw_1pts", {{"coin.msh", "silver.tga"}});
  anim("pw_turbb", {{"coin.msh", "blue.tga"}});
  anim("pw_godm", {{"coin.msh", "white.tga"}});
  anim("pw_fastf", {{"coin.msh", "green.tga"}});
  anim("pw_repb", {{"coin.msh", "red.tga"}});
  for (std::int32_t c : {8, 9, 30}) {
    stage.objects.push_back(placed("pion", 2, c, n, 55.0f));
    stage.objects.push_back(placed("pion", 2, c, n, -55.0f));
  }
  stage.objects.push_back(placed("paal", 3, 22, n, -60.0f));
  anim("pion", {{"cone.msh", ""}});
  anim("paal", {{"pole.msh", ""}});
  stage.objects.push_back(placed("flitspaal", 7, out.camera_chunk, n, 60.0f));
  anim("flitspaal", {{"camera.msh", ""}});
  if (options.police) stage.objects.push_back(placed(kPatrolModel, 9, out.patrol_chunk, n, 45.0f));

  // Beside the road: an animated flag, a traffic light, birds that sing.
  stage.objects.push_back(placed("vlag", 12, 5, n, 110.0f));
  out.light_chunk = 16 % n;
  stage.objects.push_back(placed("stoplicht", 4, out.light_chunk, n, -85.0f));
  // A fountain whose "Bonus.dso" entry loops its water.
  stage.objects.push_back(placed("fontein", 29, 24, n, -120.0f));
  anim("fontein", {{"fountain.msh", "blue.tga"}});
  folder.add_file("Bonus.dso", bonus_dso_bytes({BonusFunction{.name = "fontein",
                                                              .numbers = {900.0, 0.9, 0.2},
                                                              .samples = {"water.wav"},
                                                              .frame_call_body = 64}}));
  folder.add_rcs_entry("water.wav", tone(3000, 0.5f, 0.06f, true));
  folder.add_rcs_entry("fountain.msh", box_mesh(-15, 0, -15, 15, 12, 15, 0.7f, 0.8f, 1.0f));
  TrackObject birds = placed("birds", 1, 11, n, 150.0f);
  birds.sound = 1;
  stage.objects.push_back(birds);
  anim("vlag", {{"flag.msh", "red.tga"}, {"flag.msh", "white.tga"}});
  anim("stoplicht", {{"light.msh", "green.tga"}, {"light.msh", "gold.tga"}, {"light.msh", "red.tga"}});
  folder.add_text("ANMTYPES.INI", anmtypes_text({AnimType{.names = {"vlag"}, .frames = {{0, 400}, {1, 400}}}}));
  folder.set_ini_value(flip_case(stage.file_name + ".ini"), "Sounds", "1", "birds/birds.wav,2");

  // A lane of waypoints against the race on the outer side, for oncoming
  // traffic (racers keep to the waypoints that run with the road).
  const auto forward = static_cast<std::int32_t>(stage.waypoints.size());
  for (std::int32_t c = 0; c < n; ++c) {
    Waypoint wp;
    wp.position = ring_point(static_cast<float>(c) + 0.5f, n, 35.0f);
    wp.next = forward + (c + n - 1) % n;
    stage.waypoints.push_back(wp);
  }
  // A stop line in each lane, beside the traffic light.
  out.stop_lines = {out.light_chunk, forward + out.light_chunk};
  for (std::int32_t w : out.stop_lines) stage.waypoints[static_cast<std::size_t>(w)].kind = 10;

  // Road events: radio cues and checkpoints.
  auto event = [&](std::int32_t chunk, std::int32_t word) {
    stage.road_chunks[static_cast<std::size_t>(chunk % n)].type2 = word;
  };
  out.checkpoint_chunk = 12 % n;
  event(out.checkpoint_chunk, 45);
  event(36, 45);
  event(8, 62);   // position
  event(20, 58);  // go left
  event(28, 64);  // go for it
  event(44, 63);  // call for backup

  // Paths: a train and a helicopter outside the ring, a car on a side road,
  // and a police car that joins the road and then chases.
  std::vector<TrackPath> paths{
      ring_path(4, 3.0f, 12.0f, n, 260.0f, 0.0f, 2, 4, 7.0f),
      ring_path(5, 40.0f, 26.0f, n, 60.0f, 160.0f, 32, 34, 9.0f),
      ring_path(6, 30.0f, 38.0f, n, 200.0f, 0.0f, 26, 28, 8.0f),
  };
  if (options.police) paths.push_back(ring_path(15, 22.0f, 25.0f, n, 30.0f, 0.0f, 19, 20, 2.5f));
  folder.add_file(flip_case(stage.file_name + ".pth"), pth_bytes(paths));
  anim("C_TREIN", {{"train.msh", "blue.tga"}});
  anim("C_HELI", {{"heli.msh", "white.tga"}});
  anim("C_LBLADE", {{"blade.msh", ""}});
  anim("coplights", {{"beacon.msh", ""}});

  add_damage(folder, anims);
  add_overlay(folder, anims);
  add_sounds(folder, options);
  add_radio(folder);
  add_texts(folder);

  // Meshes and textures of the things above; the effects' atlas.
  // Wide enough that a car on the road's middle third takes it.
  folder.add_rcs_entry("coin.msh", box_mesh(-14, -5, -1.5f, 14, 5, 1.5f, 1, 1, 1));
  folder.add_rcs_entry("cone.msh", box_mesh(-2.5f, 0, -2.5f, 2.5f, 9, 2.5f, 1.0f, 0.45f, 0.1f));
  folder.add_rcs_entry("pole.msh", box_mesh(-1, 0, -1, 1, 30, 1, 0.9f, 0.9f, 0.9f));
  folder.add_rcs_entry("camera.msh", box_mesh(-2, 0, -2, 2, 28, 2, 0.3f, 0.3f, 0.35f));
  folder.add_rcs_entry("flag.msh", box_mesh(0, 30, -0.3f, 24, 44, 0.3f, 1, 1, 1));
  folder.add_rcs_entry("light.msh", box_mesh(-3, 30, -3, 3, 48, 3, 1, 1, 1));
  folder.add_rcs_entry("train.msh", box_mesh(-12, 0, -120, 12, 30, 120, 0.8f, 0.8f, 0.9f));
  folder.add_rcs_entry("heli.msh", box_mesh(-8, 0, -20, 8, 14, 20, 1, 1, 1));
  folder.add_rcs_entry("blade.msh", box_mesh(-40, 15, -2, 40, 16, 2, 0.2f, 0.2f, 0.2f));
  folder.add_rcs_entry("beacon.msh", demo_beacon());
  folder.add_rcs_entry("gold.tga", plain(rgba(250, 200, 30)));
  folder.add_rcs_entry("silver.tga", plain(rgba(200, 200, 210)));
  folder.add_rcs_entry("blue.tga", plain(rgba(40, 190, 200)));
  folder.add_rcs_entry("white.tga", plain(rgba(245, 245, 245)));
  folder.add_rcs_entry("green.tga", plain(rgba(40, 220, 60)));
  folder.add_rcs_entry("red.tga", plain(rgba(230, 30, 30)));
  // The effects' atlas: white, with the rubber of the skid marks at
  // (0.45 .. 0.55, 0.1 .. 0.2).
  std::vector<std::uint32_t> sfx(64 * 64, rgba(255, 255, 255));
  for (int y = 6; y < 13; ++y)
    for (int x = 28; x < 36; ++x) sfx[static_cast<std::size_t>(y * 64 + x)] = rgba(20, 20, 20);
  folder.add_rcs_entry("s_sfx.tga", tga_bytes(64, 64, sfx));

  const std::string list = "DemoRace.ini";
  folder.set_ini_value(kVlugoIniFile, "3D Anims", std::to_string(number), list);
  folder.add_text(flip_case(list), anim_list_text(anims));
  for (const auto& [name, a] : anims) stage.anims[to_ascii_lower(name)] = a;
  add_stage_files(folder, number, stage);
  count_demo_objects(out.demo);
  return out;
}

}  // namespace torvane::test
