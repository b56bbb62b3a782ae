/*
 * Draws the race's 2D overlay. `draw_hud` shows only the requester when the dashboard is hidden.
 * Otherwise it draws, in order: the finish flag, the standings portraits, the radio panel, a
 * screen flash, the speedometer, the timers and counters, the requester, and the central
 * race-state text. Elements and strings are placed by name through `HudState`'s overlay. Drawing
 * also advances state kept in `HudState`: the flag and blink clocks, the eased portrait heights
 * and the flash count. `format_int_template` and `format_row_time` build the numeric texts.
 */
#include "race/hud.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "game/race_rules.h"
#include "platform/gl.h"
#include "plix/inifile.h"
#include "race/communicator.h"
#include "race/standings.h"

namespace torvane {

namespace {

constexpr OverlayColour kGreen{118.0f / 255.0f, 250.0f / 255.0f, 0.0f, 1.0f};
// Damage at which health bars read full, and damage from which the red LED lights.
constexpr float kFullDamage = 1100.0f;
constexpr float kRedDamage = 880.0f;

// `x_scale` stretches an element horizontally; the health bars use it as their fill fraction.
void element(const HudState& hud, const TextureCache& textures, std::string_view name, float angle = 0.0f,
             float scale = 1.0f, float x_scale = 1.0f) {
  hud.overlay.draw_element(textures, name, angle, scale, x_scale, 0);
}

// An element drawn with its top left moved to (x, y).
void element_at(const HudState& hud, const TextureCache& textures, std::string_view name, float x, float y) {
  // `position_of` gives the element's own top left, so translating by the difference lands it at
  // (x, y). Unknown names draw nothing.
  auto at = hud.overlay.position_of(name);
  if (!at) return;
  gl.glPushMatrix();
  gl.glTranslatef(x - at->first, y - at->second, 0.0f);
  element(hud, textures, name);
  gl.glPopMatrix();
}

// A waving chequered sheet of 16 by 10 quads centred on (320, 240). Each corner's depth 5 +
// 0.6·sin(0.7a + 5t + 0.35b) divides its position, which makes the ripple move across the sheet
// over time.
void draw_finish_flag(HudState& hud) {
  hud.flag_clock += hud.frame_time;
  gl.glDisable(GL_TEXTURE_2D);
  gl.glDisable(GL_ALPHA_TEST);
  gl.glEnable(GL_BLEND);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glBegin(GL_QUADS);
  const float t = hud.flag_clock * 5.0f;
  for (int w = 0; w < 10; ++w) {
    for (int i = 0; i < 16; ++i) {
      const int corners[4][2] = {{i, w}, {i + 1, w}, {i + 1, w + 1}, {i, w + 1}};
      for (const auto& corner : corners) {
        const float a = static_cast<float>(corner[0]), b = static_cast<float>(corner[1]);
        const float s = std::sin(0.7f * a + t + 0.35f * b);
        const float d = 5.0f + 0.6f * s;
        const float x = 5.0f * (0.625f * a - 5.0f);
        const float y = 5.0f * (0.75f * b - 3.75f);
        // v ranges -32..160. Corners with v below 128 get 256 - v, capped at 255; the rest get
        // 128. Squares two cells wide alternate, with every other one dimmed to a sixth. Alpha is
        // 100 of 255.
        const int v = static_cast<int>(96.0f * s + 64.0f);
        int c = v >= 128 ? 128 : std::min(256 - v, 255);
        if ((w / 2 + i / 2) % 2 == 1) c /= 6;
        const auto g = static_cast<GLubyte>(c);
        gl.glColor4ub(g, g, g, 100);
        gl.glVertex2f(320.0f + 320.0f * x / d / 3.85f, 240.0f + 240.0f * y / d / -2.89f);
      }
    }
  }
  gl.glEnd();
  gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  gl.glDisable(GL_BLEND);
  gl.glEnable(GL_TEXTURE_2D);
}

// Needs at least one row and the PLAYER_0 and PLAYER_1 anchors. The gap between the anchors'
// heights sets the spacing of the rows.
void draw_portraits(HudState& hud, const TextureCache& textures, std::uint8_t status) {
  const Overlay& o = hud.overlay;
  auto first = o.position_of("PLAYER_0");
  auto second = o.position_of("PLAYER_1");
  if (hud.rows.empty() || !first || !second) return;
  const auto [x0, y0] = *first;
  const float y1 = second->second;
  hud.blink_clock += hud.frame_time;
  // The leader time is the smallest non-negative row time, or -1 when no row has one.
  float leader = -1.0f;
  for (const StandingRow& row : hud.rows)
    if (row.time >= 0.0f && (leader < 0.0f || row.time < leader)) leader = row.time;
  // Each portrait closes a share of its distance to its slot every frame. For example, at 1/60 s
  // the share is 10%. A car seen for the first time starts in its slot.
  const float k = std::min(6.0f * hud.frame_time, 1.0f);
  for (std::size_t i = 0; i < hud.rows.size(); ++i) {
    const StandingRow& row = hud.rows[i];
    if (row.car_index < 0 || static_cast<std::size_t>(row.car_index) >= hud.portraits.size()) continue;
    const std::string& name = hud.portraits[static_cast<std::size_t>(row.car_index)];
    if (!o.position_of(name)) continue;
    const float target = y0 + (y1 - y0) * static_cast<float>(i);
    auto [slot, inserted] = hud.portrait_y.try_emplace(row.car_index, target);
    slot->second += k * (target - slot->second);
    const float y = slot->second;
    element_at(hud, textures, name, x0, y);
    if (row.is_player) element_at(hud, textures, "OVL_PLAYER_OUTLINE", x0, y);
    // After the finish, other cars' times stay shown while the player's blinks, on for 0.3 s and
    // off for 0.3 s.
    if (status == kStatusFinished && (!row.is_player || std::fmod(hud.blink_clock, 0.6f) < 0.3f))
      o.draw_text(x0 + 32.0f, y - 9.0f, format_row_time(row.time, leader), 0.7f, kGreen, false, false);
  }
}

void draw_radio(HudState& hud, const TextureCache& textures, const Communicator& radio) {
  // `panel` slides the radio down by 160 units per unit of value; at 1 or more it is not drawn.
  if (radio.panel < 1.0f) {
    gl.glPushMatrix();
    gl.glTranslatef(0.0f, 160.0f * radio.panel, 0.0f);
    element(hud, textures, "OVL_COMMUNICATOR_GLAS1");
    if (!radio.photo.empty()) element(hud, textures, radio.photo);
    element(hud, textures, "OVL_COMMUNICATOR_GLAS2");
    element(hud, textures, "OVL_COMMUNICATOR_BODY");
    if (radio.sender >= 0) {
      element(hud, textures, "OVL_COMMUNICATOR_HLTH_BK");
      element(hud, textures, "OVL_COMMUNICATOR_HLTH", 0.0f, 1.0f,
              std::clamp(hud.sender_damage / kFullDamage, 0.0f, 1.0f));
    }
    if (radio.blink) {
      element(hud, textures, "OVL_COMMUNICATOR_RED_LED");
      element(hud, textures, "OVL_COMMUNICATOR_RED_GLOW");
    } else {
      element(hud, textures, "OVL_COMMUNICATOR_RED_LUD");
    }
    // Four text lines, with lines beyond those given filled with a single space.
    for (std::size_t k = 0; k < 4; ++k)
      hud.overlay.draw_string(fmt::format("STRING_{}_COMMUNICATOR", k), k < radio.lines.size() ? radio.lines[k] : " ");
    gl.glPopMatrix();
  }
  if (radio.arrow != 0) {
    static constexpr std::string_view kArrows[] = {"OVL_DIRECTION_GOLEFT", "OVL_DIRECTION_GORIGHT",
                                                   "OVL_DIRECTION_GOBOTH", "OVL_DIRECTION_GOZIGZAG"};
    // Arrow values 2..5 pick left, right, both and zigzag; other non-zero values are clamped into
    // that range.
    element(hud, textures, kArrows[std::clamp(radio.arrow - 2, 0, 3)]);
  }
}

void draw_speedometer(const HudState& hud, const TextureCache& textures, const HudPlayer& player) {
  const float speed = ground_kmh(player.velocity);
  element(hud, textures, "OVL_SPEEDOMETER_BODY");
  element(hud, textures, "OVL_SPEEDOMETER_STRIPES");
  // The dial turns 0..160 for 0..200 km/h. For example, 100 km/h gives 80.
  element(hud, textures, "OVL_SPEEDOMETER_DIAL", std::min(speed, 200.0f) / 200.0f * 160.0f);
  element(hud, textures, "OVL_SPEEDOMETER_DOP");
  element(hud, textures, "OVL_SPEEDOMETER_HLTH_BK");
  element(hud, textures, "OVL_SPEEDOMETER_HLTH", 0.0f, 1.0f, std::clamp(hud.damage / kFullDamage, 0.0f, 1.0f));
  element(hud, textures, "OVL_SPEEDOMETER_TURBODIAL", hud.turbo / 100.0f * 180.0f);
  element(hud, textures, "OVL_SPEEDOMETER_TURBODOP");
  if (hud.damage >= kRedDamage) {
    element(hud, textures, "OVL_SPEEDOMETER_RED_LED");
    element(hud, textures, "OVL_SPEEDOMETER_RED_GLOW");
  } else {
    element(hud, textures, "OVL_SPEEDOMETER_RED_LUD");
  }
  // The green LED lights while turbo is 20 or less.
  if (hud.turbo <= 20.0f) {
    element(hud, textures, "OVL_SPEEDOMETER_GRN_LED");
    element(hud, textures, "OVL_SPEEDOMETER_GRN_GLOW");
  } else {
    element(hud, textures, "OVL_SPEEDOMETER_GRN_LUD");
  }
  element(hud, textures, "OVL_SPEEDOMETER_GLAS");
}

void game_text(const HudState& hud, std::string_view text) { hud.overlay.draw_string("STRING_GAME_TEXT", text); }

void draw_race_state(const HudState& hud, const TextureCache& textures, const HudPlayer& player) {
  const RaceProgress& p = *player.progress;
  const float r = p.race_time;
  const LanguageTexts& t = hud.texts;
  const Overlay& o = hud.overlay;
  switch (p.status) {
    // The digit is trunc(countdown) + 1, capped at 3. Within each second its scale shrinks from 2
    // to 1.5. For example, countdown 2.7 shows 3 at 1.65.
    case kStatusCountdown: {
      const float c = p.countdown;
      const auto n = static_cast<std::int32_t>(c);
      const std::int32_t m = n >= 0 ? std::min(n, 2) : 0;
      const std::int32_t digit = n >= 0 ? m + 1 : 1;
      element(hud, textures, fmt::format("OVL_START_DIGIT_{}", digit), 0.0f,
              (static_cast<float>(m) - c + 1.0f) * 0.5f + 1.5f);
      return;
    }
    // Arrest, time up and total loss each show only their own text and return.
    case kStatusArrested:
      o.draw_string("STRING_ARRESTED", t.text(42, "GEARRESTEERD"));
      o.draw_string("STRING_FINISH_TEXT", "");
      return;
    case kStatusTimeUp:
      o.draw_string("STRING_TIME_UP", "");
      o.draw_string("STRING_FINISH_TEXT", "");
      return;
    case kStatusTotalLoss:
      o.draw_string("STRING_TOTAL_LOSS", t.text(40, "TOTAL LOSS"));
      o.draw_string("STRING_FINISH_TEXT", "");
      return;
    default: break;
  }
  const bool racing = p.status == kStatusRacing;
  // During the first second of racing, GO grows from scale 1.5 to 2.5 and nothing else is shown.
  if (racing && r < 1.0f) {
    element(hud, textures, "OVL_START_GO", 0.0f, r + 1.5f);
    return;
  }
  // On the last lap of a race with at least two laps, the notice shows for 3 s after `lap_mark`.
  if (racing && p.lapped && p.laps_done == p.laps && p.laps >= 2 && r - p.lap_mark < 3.0f) {
    game_text(hud, t.text(45, "LAATSTE RONDE"));
    return;
  }
  // Only the first item that applies is shown, in this order: warning, lap info, speed fine, reset
  // hint, message, finish summary.
  if (!hud.warning.empty()) {
    game_text(hud, hud.warning);
  } else if (racing && hud.lap_info_time > 0.0f) {
    game_text(hud, hud.new_record ? t.text(31, "NIEUW RONDE RECORD") : t.text(34, "RONDE INFO"));
    o.draw_text(320.0f, 175.0f, t.text(35, "TIJD") + " " + format_race_time(hud.last_lap), 0.8f, kGreen, true, false);
    if (hud.record_lap > 0.0f)
      o.draw_text(320.0f, 197.0f, t.text(36, "RECORD") + " " + format_race_time(hud.record_lap), 0.8f, kGreen, true,
                  false);
  } else if (hud.fine_time > 0.0f) {
    game_text(hud, t.text(67, "FLITS BOETE  -50 EURO"));
  } else if (racing && hud.reset_hint) {
    game_text(hud, t.text(68, "DRUK ENTER/RETURN VOOR RESET"));
  } else if (racing && hud.message_time > 0.0f) {
    game_text(hud, hud.message);
  } else if (p.status == kStatusFinished) {
    game_text(hud, t.text(17, "GEFINISHT"));
    o.draw_string("STRING_RACE_OVER", format_int_template(t.text(18, "POSITIE: %d"), player.position));
    o.draw_text(320.0f, 175.0f, t.text(33, "RACE TIJD") + " " + format_race_time(r), 1.0f, kGreen, true, false);
    if (p.lapped) {
      for (std::size_t j = 0; j < p.lap_times.size(); ++j)
        o.draw_text(320.0f, 205.0f + 22.0f * static_cast<float>(j),
                    fmt::format("{} {}  {}", t.text(39, "RONDE"), j + 1, format_race_time(p.lap_times[j])), 0.8f,
                    kGreen, true, false);
    }
    o.draw_string("STRING_FINISH_TEXT", "");
  }
}

}  // namespace

// Level alternates between 0 and 1, and any level above 1 goes to 0.
void toggle_dashboard(DashboardSettings& settings) { settings.level = settings.level >= 1 ? 0 : settings.level + 1; }

// Reads keys "0", "1", and so on of [Portraits] until the first missing one. The list index is the
// car index used by `draw_portraits`.
std::vector<std::string> read_portraits(const Ini& game) {
  std::vector<std::string> out;
  for (std::int32_t n = 0;; ++n) {
    const IniLine* line = game.find("Portraits", std::to_string(n));
    if (!line) break;
    out.push_back(line->value);
  }
  return out;
}

void draw_hud(HudState& hud, const TextureCache& textures, const HudPlayer& player, const Communicator* radio) {
  Overlay::begin_2d();
  if (!hud.show_dashboard) {
    draw_requester(hud, textures);
    return;
  }
  const RaceProgress& p = *player.progress;
  if (hud.finish_flag && p.status == kStatusFinished && p.time_over <= 3.0f) draw_finish_flag(hud);
  draw_portraits(hud, textures, p.status);
  if (radio) draw_radio(hud, textures, *radio);
  // Each count of `flash_frames` gives one frame of a near-white full-screen cover.
  if (hud.flash_frames >= 1) {
    gl.glDisable(GL_TEXTURE_2D);
    gl.glColor4f(0.92f, 0.92f, 0.92f, 1.0f);
    gl.glBegin(GL_TRIANGLE_STRIP);
    gl.glVertex2f(0.0f, 0.0f);
    gl.glVertex2f(640.0f, 0.0f);
    gl.glVertex2f(0.0f, 480.0f);
    gl.glVertex2f(640.0f, 480.0f);
    gl.glEnd();
    gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl.glEnable(GL_TEXTURE_2D);
    hud.flash_frames -= 1;
  }
  draw_speedometer(hud, textures, player);
  const Overlay& o = hud.overlay;
  o.draw_string("STRING_RACE_TIME_VALUE", format_race_time(p.race_time));
  if (hud.time_limit > 0.0f && p.status == kStatusRacing)
    o.draw_string("STRING_COUNTDOWN_TIMER", format_race_time(std::max(hud.time_limit - p.race_time, 0.0f)));
  if (p.lapped)
    o.draw_string("STRING_CUR_LAP",
                  fmt::format("{} {}/{}", hud.texts.text(39, "RONDE"), std::min(p.laps_done, p.laps), p.laps));
  o.draw_string("STRING_CUR_POS",
                fmt::format("{} {}/{}", hud.texts.text(38, "POSITIE"), player.position, player.racers));
  o.draw_string("STRING_EURO_SIGN", "");
  // Money is clamped to 0..999999 and shown as six zero-padded digits.
  o.draw_string("STRING_EURO_MONEY", fmt::format("{:06}", std::clamp(hud.money, 0, 999999)));
  if (p.status == kStatusRacing && hud.wrong_way) element(hud, textures, "OVL_TURNAROUND_FRAME");
  draw_requester(hud, textures);
  draw_race_state(hud, textures, player);
}

void draw_requester(const HudState& hud, const TextureCache& textures) {
  // Requester 1 is pause and 2 is quit; any other value draws nothing.
  if (hud.requester != 1 && hud.requester != 2) return;
  const bool pause = hud.requester == 1;
  const LanguageTexts& t = hud.texts;
  element(hud, textures, "OVL_REQUESTOR_BODY");
  if (pause) {
    hud.overlay.draw_string("STRING_PAUZE_HEADER", t.text(24, "PAUZE"));
  } else {
    hud.overlay.draw_string("STRING_QUIT_HEADER", t.text(27, "EINDE"));
  }
  if (auto at = hud.overlay.position_of(pause ? "STRING_PAUZE_TEXT" : "STRING_QUIT_TEXT")) {
    hud.overlay.draw_text(at->first, at->second, t.text(pause ? 25 : 28, ""), 0.7f, kGreen, true, false);
    hud.overlay.draw_text(at->first, at->second + 18.0f, t.text(pause ? 26 : 29, ""), 0.7f, kGreen, true, false);
  }
}

// Replaces only the first %d or %i, with an optional 0 flag and width. "%%" becomes "%". Later
// conversions and unknown ones are copied as written. For example, "%03d" with -5 gives "-05",
// since the zeros go after the sign. Width digits stop being read once the width reaches 1000.
std::string format_int_template(std::string_view text, std::int32_t value) {
  std::string out;
  bool converted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool zeros = false;
    if (j < text.size() && text[j] == '0') {
      zeros = true;
      ++j;
    }
    std::size_t width = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && width < 1000) {
      width = width * 10 + static_cast<std::size_t>(text[j] - '0');
      ++j;
    }
    if (!converted && j < text.size() && (text[j] == 'd' || text[j] == 'i')) {
      std::string digits = std::to_string(value);
      if (digits.size() < width) {
        if (zeros) {
          const bool negative = value < 0;
          digits.insert(negative ? 1 : 0, width - digits.size(), '0');
        } else {
          digits.insert(0, width - digits.size(), ' ');
        }
      }
      out += digits;
      converted = true;
      i = j;
      continue;
    }
    out += '%';
  }
  return out;
}

// A negative time shows as a placeholder. Cars behind the leader show "+" and their gap; the
// leader shows its own time. The value is truncated to tenths and printed as
// minutes:seconds:tenth. For example, a gap of 5.34 gives "+00:05:3".
std::string format_row_time(float time, float leader) {
  if (time < 0.0f) return "--:--:-";
  const bool behind = time > leader;
  const float value = behind ? time - leader : time;
  const auto n = static_cast<std::int64_t>(value * 10.0f);
  return fmt::format("{}{:02}:{:02}:{}", behind ? "+" : "", n / 600, (n / 10) % 60, n % 10);
}

}  // namespace torvane
