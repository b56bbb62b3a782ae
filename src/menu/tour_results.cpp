/*
 * Applies a finished tour race to the chosen character's progress, then picks and fills one of
 * five result screens. The two act_ handlers take the player from a result screen to the next
 * track's intro or the final screen, and from the final screen on to the quick-race or character
 * screen. apply_tour_result sets selection.qualified and tour_finished and advances the stored
 * stage; act_result_next later reads them to choose the next tour track. The player is saved
 * before any result screen is shown.
 */
#include "menu/tour_results.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "menu/form_slots.h"
#include "menu/menu.h"
#include "menu/menu_app.h"
#include "menu/players_ui.h"
#include "menu/screens.h"
#include "menu/voices.h"
#include "res/files.h"
#include "res/numbers.h"

namespace torvane {

namespace {

// The fallback passed to get_int for GAMEVALUES/FirstPlaceBonus in the static INI.
constexpr std::int32_t kDefaultFirstPlaceBonus = 2500;
// Seconds put on the intro timer when the next track's intro screen is shown.
constexpr float kTrackIntroSeconds = 3.5f;

// The result screens: screen state and form slot.
struct ResultScreen {
  std::uint8_t screen;
  std::int32_t slot;
};
constexpr ResultScreen kQualified{kQualifiedScreen, slot_number(FormSlot::Qualify)};
constexpr ResultScreen kWon{kWonScreen, slot_number(FormSlot::WinNormal)};
constexpr ResultScreen kLost{kLostScreen, slot_number(FormSlot::LoseNormal)};
constexpr ResultScreen kChaseWon{kChaseWonScreen, slot_number(FormSlot::WinChase)};
constexpr ResultScreen kChaseLost{kChaseLostScreen, slot_number(FormSlot::LoseChase)};

// Zero-pads n to at least two digits between prefix and suffix: ("trname", 3, ".tga") gives
// "trname03.tga", and 123 stays "123".
std::string numbered(std::string_view prefix, std::int32_t n, std::string_view suffix) {
  return fmt::format("{}{:02}{}", prefix, n, suffix);
}

// The picture of the track's name and the screen's main picture.
void set_result_pictures(MenuView& view, MenuResources& res, std::int32_t slot, std::int32_t track,
                         const std::string& item) {
  set_form_image(view, res, slot, "imgTrackName", numbered("trname", track, ".tga"));
  set_form_image(view, res, slot, "imgItem", item);
}

// The screen after a race: its pictures, text and voices.
void show_result_screen(MenuView& view, MenuResources& res, MenuAudio& audio, bool qualified, std::int32_t track,
                        const TrackInfo& info, std::int32_t character, const RaceResult& result, bool won) {
  // In a chase only finished counts; won and qualified are not read, and no voice cue is queued,
  // unlike the other three screens.
  const bool finished = result.finished != 0;
  if (info.chase) {
    const ResultScreen s = finished ? kChaseWon : kChaseLost;
    set_result_pictures(view, res, s.slot, track, finished ? "copangry.tga" : "cophappy.tga");
    set_text_block(view.forms[static_cast<std::size_t>(s.slot)].widgets, finished ? info.wintext : info.losetext);
    (void)play_voice_variant(audio.sounds, res.source, finished ? "CDW05_" : "CDL05_", track);
    view.screen = s.screen;
    return;
  }
  if (won) {
    set_result_pictures(view, res, kWon.slot, track, numbered("win_ch", character, ".tga"));
    Form& form = view.forms[kWon.slot];
    set_text_block(form.widgets, info.wintext);
    // The bonus caption is hidden on every won screen, although apply_tour_result has already
    // added the bonus to the money.
    if (Widget* bonus = form.widget("lblBonus")) bonus->visible = false;
    (void)play_voice_variant(audio.sounds, res.source, "CDW", character);
    // A second, track-specific voice follows after the cue delay, but only if this screen is still
    // showing by then.
    queue_voice_cue(audio, "CDW07_", track, kWon.screen);
    view.screen = kWon.screen;
    return;
  }
  if (qualified) {
    // The winner's pictures and voice, not the player's.
    const std::int32_t winner = result.rows.empty() ? character : result.rows.front().car;
    set_result_pictures(view, res, kQualified.slot, track, numbered("win_ch", winner, ".tga"));
    set_form_image(view, res, kQualified.slot, "imgWinnerName", numbered("chara_", winner, ".tga"));
    set_text_block(view.forms[kQualified.slot].widgets, info.qualifytext);
    (void)play_voice_variant(audio.sounds, res.source, "CDW", winner);
    queue_voice_cue(audio, "CDQ07_", track, kQualified.screen);
    view.screen = kQualified.screen;
    return;
  }
  // Reached when the player neither won nor qualified, which includes not finishing.
  set_result_pictures(view, res, kLost.slot, track, numbered("los_ch", character, ".tga"));
  set_text_block(view.forms[kLost.slot].widgets, info.losetext);
  (void)play_voice_variant(audio.sounds, res.source, "CDL", character);
  queue_voice_cue(audio, "CDL07_", track, kLost.screen);
  view.screen = kLost.screen;
}

// The character's film centred between the final screen's two anchors, or
// the character's win picture where the won screen shows it.
void show_final_picture(MenuMedia& media, MenuView& view, MenuResources& res, std::int32_t character) {
  Form& final_form = view.forms[slot_number(FormSlot::WinFinal)];
  // Earlier overlays and the film's overlay index are cleared first, so no picture of a previous
  // character survives a failed open.
  final_form.overlays.clear();
  media.film_overlay.reset();
  const std::string film = numbered("CH", character, ".avi");
  // film_open is reset before the read, so a file that cannot be read leaves the film closed and
  // the win-picture branch below is taken.
  media.film_open = 0;
  FileRead file = read_file_nocase(res.source.dir, film, kMaxFilmFileBytes);
  if (file) {
    media.film_open = media.film.open_bytes(std::move(file.bytes));
  } else if (!media.films_unreadable_told.contains(film) && tell_unreadable_menu_file("MenuData/" + film, file.error)) {
    media.films_unreadable_told.insert(film);
  }
  const Widget* top_left = final_form.widget("lblAncTopLeft");
  const Widget* bottom_right = final_form.widget("lblAncBottomRight");
  if (top_left && bottom_right && media.film_open) {
    media.film_start_tick = Platform::ticks();
    SharedImage picture = media.film.decode_frame(0);
    // Centres the film between the two anchors' positions: anchors at x 100 and 500 with a
    // 200-wide film give (100 + 500 - 200) / 2 = 200. The sum is done in 64 bits before clamping
    // to int32.
    const std::int64_t x = (static_cast<std::int64_t>(top_left->x) + bottom_right->x - media.film.width) / 2;
    const std::int64_t y = (static_cast<std::int64_t>(top_left->y) + bottom_right->y - media.film.height) / 2;
    // Remembers which overlay holds the film's frame.
    media.film_overlay = final_form.overlays.size();
    final_form.overlays.push_back({std::move(picture), clamp_to_i32(x), clamp_to_i32(y)});
    return;
  }
  // Without both anchors or an open film, the win picture goes where the won screen's imgItem
  // sits; if that widget is missing, no overlay is added.
  if (const Widget* item = view.forms[slot_number(FormSlot::WinNormal)].widget("imgItem")) {
    final_form.overlays.push_back({res.picture(numbered("win_ch", character, ".tga")), item->x, item->y});
  }
}

}  // namespace

void apply_tour_result(MenuApp& app, std::int32_t track, const TrackInfo& info, std::int32_t character,
                       const RaceResult& result) {
  const std::int32_t place = result.place;
  // A place of 0 or below counts as first: place 3 gives 2 cars ahead.
  const std::int64_t ahead = std::max(place, 1) - 1;  // cars ahead of the player
  // Difficulty is clamped to 0..2 to index the three qualify positions; with a qualify position of
  // 2, places 1 to 3 (ahead 0..2) qualify.
  const std::int32_t qualify_position =
      info.qualify_position[static_cast<std::size_t>(std::clamp(app.selection.difficulty, 0, 2))];
  const bool chase = info.chase != 0;
  const bool finished = result.finished != 0;
  // A win needs a finished, non-chase race at place 1 or lower.
  const bool won = !chase && finished && place < 2;
  app.selection.qualified = chase ? finished : finished && ahead <= qualify_position;

  TourProgress* p = current_progress(app.selection);
  // A race that was not finished changes no progress, but the player is still saved and a result
  // screen is still shown.
  if (finished && p) {
    // The first four tune-ups are cleared after every finished race, whatever the outcome.
    std::fill(p->tuneups.begin(), p->tuneups.begin() + 4, std::uint8_t{0});
    p->money = result.money;
    p->turbo_oil = truncate_to_i32(result.turbo_charge);
    // Only a race on the character's next track moves the tour on; the
    // stage read from the file is compared as a wide signed number.
    if (app.selection.qualified && std::cmp_equal(p->stage, app.selection.tour_track)) {
      p->stage = clamp_to_i32(static_cast<std::int64_t>(p->stage) + 1);
      // The tour ends once the stage reaches the number of tour tracks; if that last race was a
      // chase, unlock_pending is also set.
      app.selection.tour_finished = std::cmp_greater_equal(p->stage, app.data.tables.tour_tracks.size());
      if (app.selection.tour_finished && chase) app.selection.unlock_pending = 1;
    }
    if (won) {
      const std::int32_t bonus = app.data.static_ini.get_int("GAMEVALUES", "FirstPlaceBonus", kDefaultFirstPlaceBonus);
      // The bonus is added to the money just taken from the result, with the sum clamped to int32.
      p->money = clamp_to_i32(static_cast<std::int64_t>(p->money) + bonus);
    }
  }
  // The track just raced is stored on the player before the save, not the advanced stage.
  app.selection.player.saved_tour_track = static_cast<std::int32_t>(app.selection.tour_track);
  save_current_player(player_parts(app));
  show_result_screen(app.view, app.data.res, app.audio, app.selection.qualified != 0, track, info, character, result,
                     won);
}

void act_result_next(const NavigationParts& nav, MenuMedia& media) {
  const TourProgress* p = current_progress(nav.selection);
  // Nothing happens without a progress record.
  if (!p) return;
  const std::size_t tracks = nav.data.tables.tour_tracks.size();
  // The stage is read as an unsigned 32-bit value and clamped to the last track: stage 5 with 3
  // tracks gives track 2, a negative stage also gives the last track, and with no tracks the track
  // is 0.
  const auto stage = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p->stage));
  nav.selection.tour_track = tracks == 0 ? 0 : std::min<std::uint64_t>(stage, tracks - 1);
  // While the tour goes on, the next track's intro is shown with its timer and voice.
  if (!nav.selection.tour_finished) {
    nav.timers.intro_timer = kTrackIntroSeconds;
    (void)play_voice(nav.sounds, nav.data.res.source, "nexttr.wav");
    nav.view.screen = kTrackIntroScreen;
    return;
  }
  // tour_finished is cleared so the final screen is entered only once per finished tour.
  nav.selection.tour_finished = 0;
  const std::int32_t character = current_entry(nav.data.tables.tour_chars, nav.selection.tour_char);
  show_final_picture(media, nav.view, nav.data.res, character);
  set_text_block(nav.view.forms[slot_number(FormSlot::WinFinal)].widgets,
                 nav.data.tables.character(character).winracetext);
  // final_step starts at 0 here, and act_final_next sets it to 3.
  nav.timers.final_step = 0;
  nav.view.screen = kTourFinalScreen;
}

void act_final_next(const NavigationParts& nav) {
  nav.timers.final_step = 3;
  // An unlocked player goes back to the character choice; otherwise quick race is ticked on the
  // main screen, with its picture, before the quick-race screen opens.
  if (nav.selection.player.unlocked) {
    show_character_screen(nav.screens());
    nav.view.screen = kCharacterScreen;
    return;
  }
  nav.selection.quick_race = 1;
  Form& main = nav.view.forms[kMainScreen];
  if (Widget* w = main.widget("optQuickRace")) w->checked = true;
  if (Widget* w = main.widget("optTour")) w->checked = false;
  set_form_image(nav.view, nav.data.res, kMainScreen, "imgItem", "quick.tga");
  nav.view.screen = kQuickRaceScreen;
}

}  // namespace torvane
