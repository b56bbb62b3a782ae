#include "menu/menu_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "audio/mixer.h"
#include "gfx/png.h"
#include "menu/form_slots.h"
#include "menu/help_balloon.h"
#include "menu/menu.h"
#include "menu/menu_draw.h"
#include "menu/navigation.h"
#include "menu/options.h"
#include "menu/players_ui.h"
#include "menu/race_handover.h"
#include "menu/screens.h"
#include "menu/voices.h"
#include "menu_runtime/film.h"
#include "platform/sys.h"
#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::int32_t kKeyEnter = 13;
constexpr std::int32_t kKeyEsc = 27;
constexpr std::uint32_t kPreviewFrameMs = 2000;
constexpr std::int32_t kPreviewFrames = 6;

// The last position of the value in the list; `current` when it is not there.
std::uint64_t last_position(const std::vector<std::int32_t>& list, std::int32_t value, std::uint64_t current) {
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i] == value) return i;
  }
  return current;
}

void load_and_bind(MenuApp& app, std::int32_t slot) {
  (void)load_form_slot(app.view, app.data, slot);
  bind_form_slot(app.view, app.actions, slot);
}

// The intro film, played to its end over the whole canvas. With a test
// script it plays only when QX_INTRO begins with "1".
void play_intro(const MenuStaticData& data, const MenuFiles& files, const SharedCanvas& canvas) {
  if (Platform::has_script() && !data.switches.intro) return;
  std::string name = data.menu_ini.get_string("GENERAL", "INTROAVI", "DATA\\INTRO1.MPG");
  std::replace(name.begin(), name.end(), '\\', '/');
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  const std::string path = resolve_path_nocase(files.game_dir, name);
  if (path.empty()) return;
  std::string unreadable;
  if (!play_film(path, canvas, &unreadable)) (void)tell_unreadable_menu_file(name, unreadable);
}

// Counts a timer down by dt; true on the frame it runs out.
bool count_down(float& timer, float dt) {
  if (timer <= 0.0f) return false;
  timer -= dt;
  return timer <= 0.0f;
}

// The tour track's voice on the tour track screen.
void play_tour_track_voice(MenuSounds& sounds, const FileSource& voices, const GameTables& tables,
                           const MenuSelection& selection) {
  const std::int32_t track = current_entry(tables.tour_tracks, selection.tour_track);
  const bool chase = tables.track(track).chase != 0;
  (void)play_voice_variant(sounds, voices, chase ? "CTI08_" : "CTI07_", track);
}

// The voices of the tour's final screen, one after the other.
void play_final_voice(MenuSounds& sounds, const FileSource& voices, MenuTimers& timers, const GameTables& tables,
                      const MenuSelection& selection) {
  std::string name;
  switch (timers.final_step) {
    case 0:
      name = "cdw07_04.wav";
      break;
    case 1:
      name = fmt::format("ccw08_{:02}.wav", current_entry(tables.tour_chars, selection.tour_char));
      break;
    default:
      name = "ccw08_05.wav";
      break;
  }
  const bool started = play_voice(sounds, voices, name);
  timers.final_timer = started ? sounds.voice_length + 1.5f : 1.5f;
  ++timers.final_step;
}

}  // namespace

void show_film_frame(MenuMedia& media, MenuView& view, std::uint32_t now) {
  const std::size_t count = media.film.frames.size();
  if (count == 0) return;
  const float elapsed = static_cast<float>(static_cast<std::int64_t>(now) - media.film_start_tick) / 1000.0f;
  const float at = elapsed * media.film.fps;
  std::size_t n = 0;
  if (at > 0.0f) n = at >= static_cast<float>(count - 1) ? count - 1 : static_cast<std::size_t>(at);
  n = std::min(n, count - 1);
  SharedImage picture = media.film.decode_frame(static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)));
  auto& overlays = view.forms[slot_number(FormSlot::WinFinal)].overlays;
  if (media.film_overlay && *media.film_overlay < overlays.size())
    overlays[*media.film_overlay].image = std::move(picture);
}

namespace {

// The track previews animate: the next of their frames every 2 s. True
// when the frame changed.
bool next_preview_frame(MenuTimers& timers, std::uint32_t now) {
  if (now < timers.preview_next_tick) return false;
  timers.preview_next_tick = now + kPreviewFrameMs;
  timers.preview_frame = (timers.preview_frame + 1) % kPreviewFrames;
  return true;
}

// The helper character leaves once the balloon is gone.
void update_helper(MenuMedia& media, const HelpBalloon& balloon, float dt) {
  AgentPlayer& agent = media.agent;
  if (!balloon.balloon_visible && (agent.state == AgentState::kShowing || agent.state == AgentState::kIdle)) {
    agent.state = AgentState::kHiding;
    agent.play("HIDING");
    if (!agent.animation) agent.state = AgentState::kHidden;
  }
  agent.update(dt);
}

// A frame with a dialog open: the top dialog takes the input, Esc and Enter
// click its cancel, close and OK buttons.
void dialog_frame(MenuApp& app, const InputEvent& input, std::int32_t slot) {
  const std::uint8_t top = app.view.dialogs.back().slot;
  auto top_unchanged = [&] { return !app.view.dialogs.empty() && app.view.dialogs.back().slot == top; };
  Form& form = app.view.forms[top];
  if (top == slot_number(FormSlot::KeySettings)) capture_key(app.options, app.view, app.data);
  if (top_unchanged()) {
    form.handle_input(input);
    process_menu_actions(app);
  }
  if (top_unchanged()) {
    if (input.key == kKeyEsc) {
      (void)click_widget(form, "btnCancel");
      process_menu_actions(app);
      if (top_unchanged()) {
        (void)click_widget(form, "btnClose");
        process_menu_actions(app);
      }
    } else if (input.key == kKeyEnter) {
      (void)click_widget(form, "btnOk1");
      process_menu_actions(app);
    }
  }
  // The screen and the dialogs, without the helper character.
  draw_menu_frame(menu_frame_parts(app), slot, false, false);
}

// A frame without a dialog, balloon or panel: the screen takes the input,
// the timers advance, and the race states run their race. False when a race
// ran: the frame neither draws nor waits.
bool screen_frame(MenuApp& app, const InputEvent& input, std::int32_t slot, std::uint32_t now, float dt) {
  // Esc opens the close dialog; it takes the input from the next frame.
  if (input.key == kKeyEsc) open_close_dialog(app.view);
  app.view.forms[static_cast<std::size_t>(slot)].handle_input(input);
  process_menu_actions(app);
  if (app.view.screen == kDifficultyScreen) show_difficulty_screen(screen_parts(app));
  if (app.view.screen == kCharacterScreen) app.selection.character_screen_seen = 1;

  if (count_down(app.timers.char_chosen_timer, dt)) {
    app.timers.char_chosen_timer = -1.0f;
    show_tour_track_screen(screen_parts(app));
    app.view.screen = kTourTrackScreen;
  }
  if (count_down(app.timers.track_voice_timer, dt) && app.view.screen == kTourTrackScreen)
    play_tour_track_voice(app.audio.sounds, app.data.res.source, app.data.tables, app.selection);
  if (count_down(app.audio.voice_cue.timer, dt) && app.view.screen == app.audio.voice_cue.state) {
    (void)play_voice_variant(app.audio.sounds, app.data.res.source, app.audio.voice_cue.prefix,
                             app.audio.voice_cue.index);
  }
  if (app.view.screen == kTourFinalScreen && app.timers.final_step < 3) {
    app.timers.final_timer -= dt;
    if (app.timers.final_timer <= 0.0f)
      play_final_voice(app.audio.sounds, app.data.res.source, app.timers, app.data.tables, app.selection);
  }
  bool intro_running = false;
  if (app.view.screen == kTrackIntroScreen && app.timers.intro_timer > 0.0f) {
    app.timers.intro_timer -= dt;
    if (app.timers.intro_timer > 0.0f) {
      intro_running = true;
    } else {
      app.timers.intro_timer = -1.0f;
      show_tour_track_screen(screen_parts(app));
      app.view.screen = kTourTrackScreen;
    }
  }
  if (!intro_running) {
    if (app.view.screen == kTourFinalScreen && app.media.film_open) show_film_frame(app.media, app.view, now);
    if (app.view.screen == kTourTrackScreen && next_preview_frame(app.timers, now))
      show_tour_track_screen(screen_parts(app));
    if (app.view.screen == kRunTourRace) {
      run_tour_race(app);
      return false;
    }
    if (app.view.screen == kQuickRaceScreen) {
      check_unlock(app);
      if (next_preview_frame(app.timers, now)) show_quick_race_track(screen_parts(app));
    }
    if (app.view.screen == kRunQuickRace) {
      run_quick_race(app);
      return false;
    }
  }
  draw_menu_frame(menu_frame_parts(app), slot, false, true);
  return true;
}

// A screen whose form could not be built would leave the player on a blank
// screen with nothing to click: the player is told, and the menu goes back
// to the screen shown before.
void keep_to_built_screens(MenuView& view) {
  if (view.screen == kRunQuickRace || view.screen == kRunTourRace || view.screen >= kLeaveMenu) return;
  if (report_unbuilt_form(view, form_slot_of_screen(view.screen))) {
    view.screen = view.shown_screen;
  } else {
    view.shown_screen = view.screen;
  }
}

// The screenshot run: slot 0, or slot 2 with the "quick:" prefix, drawn
// alone into a PNG file. False, told, when the file cannot be written.
bool write_menu_screenshot(MenuView& view, MenuResources& res, Canvas& canvas, const std::string& screenshot) {
  const std::string_view prefix = "quick:";
  const bool quick = screenshot.compare(0, prefix.size(), prefix) == 0;
  const std::string file = quick ? screenshot.substr(prefix.size()) : screenshot;
  view.forms[quick ? 2 : 0].draw(canvas, res);
  if (const WriteResult written = write_png(file, canvas.pixels, canvas.width, canvas.height); !written) {
    show_error(fmt::format("Cannot write the screenshot {}: {}.", file, written.error));
    return false;
  }
  return true;
}

}  // namespace

std::vector<ControlKey> read_control_keys(const Ini& menu_ini) {
  constexpr std::string_view kSection = "CONTROLKEYS";
  std::int64_t n = 1;
  if (const IniLine* line = menu_ini.find(kSection, "count")) {
    if (auto count = parse_int(line->value)) n = static_cast<std::int64_t>(*count) + 1;
  }
  // No more entries than the section has lines: a huge count neither runs
  // long nor overflows.
  const auto lines = std::count_if(menu_ini.lines.begin(), menu_ini.lines.end(),
                                   [&](const IniLine& l) { return equals_ignore_ascii_case(l.section, kSection); });
  n = std::min<std::int64_t>(n, lines);
  std::vector<ControlKey> keys;
  for (std::int64_t i = 0; i < n; ++i) {
    const IniLine* line = menu_ini.find(kSection, std::to_string(i));
    const std::vector<std::string> pieces = split_list(line ? line->value : std::string(), ',');
    if (pieces.size() >= 2) keys.push_back({parse_int(pieces[0]).value_or(0), pieces[1]});
  }
  return keys;
}

bool set_up_menu_loop(MenuApp& app, bool screenshot_run) {
  // Typed text is off until a dialog that takes text opens.
  Platform::set_text_input(false);

  if (!load_form_slot(app.view, app.data, 0)) {
    show_error("menu: no main screen in Menu.exe");
    return false;
  }
  adjust_form_slot(app.view, app.data.res, app.selection, 0);
  (void)Mixer::open();
  bind_form_slot(app.view, app.actions, 0);

  (void)load_form_slot(app.view, app.data, 1);
  adjust_form_slot(app.view, app.data.res, app.selection, 1);
  show_difficulty_screen(screen_parts(app));
  bind_form_slot(app.view, app.actions, 1);

  (void)load_form_slot(app.view, app.data, 2);
  app.selection.quick_char =
      last_position(app.data.tables.quick_chars, app.data.tables.quick_default_char, app.selection.quick_char);
  if (const std::string anim = resolve_path_nocase(app.files.game_dir, "L0_anim.ini"); !anim.empty())
    (void)app.data.anim_ini.load(anim);
  show_quick_race_track(screen_parts(app));
  show_quick_race_character(screen_parts(app));
  bind_form_slot(app.view, app.actions, 2);

  load_and_bind(app, 3);
  (void)load_form_slot(app.view, app.data, 4);
  adjust_form_slot(app.view, app.data.res, app.selection, 4);
  bind_form_slot(app.view, app.actions, 4);

  app.selection.tour_char =
      last_position(app.data.tables.tour_chars, app.data.tables.tour_default_char, app.selection.tour_char);
  (void)load_form_slot(app.view, app.data, 5);
  show_character_screen(screen_parts(app));
  bind_form_slot(app.view, app.actions, 5);

  for (std::int32_t slot = 6; slot <= 9; ++slot) load_and_bind(app, slot);
  for (std::int32_t slot = 10; slot <= 16; ++slot) (void)load_form_slot(app.view, app.data, slot);
  for (std::int32_t slot = 10; slot <= 16; ++slot) bind_form_slot(app.view, app.actions, slot);

  // A screenshot run only reads the save folder: another game may hold it.
  if (!screenshot_run) {
    remove_stale_save_files(app.files.save_dir);
    bring_back_set_aside_players(app.files.save_dir, app.data.tables.tour_chars.size());
  }
  // Joined like the save files, so an empty save folder is the current one.
  app.files.user_ini_path = join_path(app.files.save_dir, "menu.ini");
  (void)app.files.user_ini.load(app.files.user_ini_path);

  for (std::int32_t slot = 17; slot <= 27; ++slot) (void)load_form_slot(app.view, app.data, slot);
  for (std::int32_t slot : {17, 18, 19, 20}) {
    adjust_form_slot(app.view, app.data.res, app.selection, slot);
    bind_form_slot(app.view, app.actions, slot);
  }
  app.data.control_keys = read_control_keys(app.data.menu_ini);
  for (std::int32_t slot : {21, 27, 24, 25, 26}) {
    adjust_form_slot(app.view, app.data.res, app.selection, slot);
    bind_form_slot(app.view, app.actions, slot);
  }
  (void)load_form_slot(app.view, app.data, 28);
  bind_form_slot(app.view, app.actions, 28);
  adjust_form_slot(app.view, app.data.res, app.selection, 28);

  // The helper character; without its file it is never shown.
  const std::string& menu_dir = app.data.res.source.dir;
  auto character = std::make_shared<AgentCharacter>();
  if (const auto acs = read_menu_file(menu_dir, "Brelk.acs", kMaxAgentFileBytes, "MenuData/Brelk.acs")) {
    (void)character->load_bytes(*acs);
  }
  app.media.agent.character = std::move(character);
  if (const std::string ini = resolve_path_nocase(menu_dir, "Agent.ini"); !ini.empty())
    (void)app.data.agent_ini.load(ini);
  if (const auto hlp = read_menu_file(menu_dir, "Menu.hlp", kMaxHelpFileBytes, "MenuData/Menu.hlp")) {
    (void)app.data.help.parse(*hlp);
  }

  load_and_bind(app, 29);
  bind_help_buttons(app.view, app.actions);

  // Before a player is chosen, the player hears what keeps the tour or a
  // player from her. A screenshot run plays nothing and says nothing.
  if (!screenshot_run) {
    if (!app.data.static_ini_fault.empty()) {
      show_error(fmt::format("menu: {}: the tour cannot be played; the players' tour progress is kept",
                             app.data.static_ini_fault));
    }
    report_unreadable_players(player_parts(app));
  }
  (void)choose_start_player(player_parts(app));
  if (!screenshot_run) report_players_out_of_view(player_context(player_parts(app)));
  if (!screenshot_run) play_intro(app.data, app.files, app.canvas);
  app.audio.music_started = 1;
  start_menu_music(app.audio, app.files.game_dir, app.selection.player);
  return true;
}

void menu_frame(MenuApp& app, const InputEvent& input, std::uint32_t& last_tick) {
  // The slot of the state at the frame's start is used for the whole frame:
  // a new screen shows from the next frame.
  const std::int32_t slot = form_slot_of_screen(app.view.screen);
  const std::uint32_t now = Platform::ticks();
  const float dt = std::min(static_cast<float>(now - last_tick) / 1000.0f, 0.1f);
  update_helper(app.media, app.balloon, dt);
  bool wait = true;
  if (app.balloon.help_panel.visible || app.balloon.balloon_visible) {
    handle_help_input(app.balloon, app.data, input);
    draw_menu_frame(menu_frame_parts(app), slot, true, false);
  } else if (!app.view.dialogs.empty()) {
    dialog_frame(app, input, slot);
  } else {
    wait = screen_frame(app, input, slot, now, dt);
  }
  keep_to_built_screens(app.view);
  if (wait) Platform::delay(10);
  last_tick = now;
}

std::int32_t run_menu_loop(MenuApp& app, const std::string& screenshot) {
  if (!set_up_menu_loop(app, !screenshot.empty())) return 1;
  if (!screenshot.empty()) {
    return write_menu_screenshot(app.view, app.data.res, *app.canvas, screenshot) ? 0 : 1;
  }
  if (app.selection.current_player < 0) open_dialog(app.view, slot_number(FormSlot::NewPlayer), true);
  std::uint32_t last_tick = Platform::ticks();
  InputEvent input;
  while (app.view.screen != kLeaveMenu && !Platform::quit_requested()) {
    (void)Platform::poll(input);
    menu_frame(app, input, last_tick);
  }
  // Ended with the player dialog open: what was done in it stays done.
  if (std::any_of(app.view.dialogs.begin(), app.view.dialogs.end(),
                  [](const auto& d) { return d.slot == slot_number(FormSlot::Player); })) {
    keep_player_dialog_changes(player_parts(app));
  }
  save_current_player(player_parts(app));
  return 0;
}

}  // namespace torvane
