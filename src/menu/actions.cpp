/*
 * Keeps the menu's queue of pending actions, runs each action through its handler, and manages the
 * stack of open dialogs. Every queue operation takes a Borrow, which sets a flag while it lasts
 * and aborts the program if the flag is already set, so overlapping accesses to the queue's items
 * are caught. process_menu_actions pops one action at a time and hands it to run_action, whose
 * switch picks the handler and the parts of MenuApp it receives. open_dialog and close_dialog push
 * and pop the dialog stack and keep the platform's text input on only while the top dialog asked
 * for it.
 */
#include "menu/actions.h"

#include <cstdlib>

#include "menu/form_slots.h"
#include "menu/help_balloon.h"
#include "menu/high_score_dialog.h"
#include "menu/menu_app.h"
#include "menu/navigation.h"
#include "menu/options.h"
#include "menu/players_ui.h"
#include "menu/tour_results.h"
#include "platform/sys.h"
#include "res/output.h"

namespace torvane {

// A second Borrow while one is alive means a queue operation was entered from inside another one;
// that is treated as an internal error and ends the process after a message on stderr, so the
// items are never changed under a running operation.
ActionQueue::Borrow::Borrow(ActionQueue& queue) : queue_(queue) {
  if (queue_.borrowed_) {
    write_stderr("menu: internal error: the action queue is borrowed twice\n");
    std::abort();
  }
  queue_.borrowed_ = true;
}

// Clearing the flag when the operation's scope ends lets consecutive operations, such as a pop
// followed by a push from the popped action, each take their own borrow.
ActionQueue::Borrow::~Borrow() { queue_.borrowed_ = false; }

// New actions go to the back, so actions run in the order they were queued.
void ActionQueue::push(Action action) {
  Borrow borrow(*this);
  borrow.items().push_back(std::move(action));
}

// An empty queue gives nullopt, which ends the loop in process_menu_actions. The front is moved
// out before pop_front so the returned action outlives its removal, and the borrow ends on return,
// before the caller runs the action.
std::optional<Action> ActionQueue::pop() {
  Borrow borrow(*this);
  if (borrow.items().empty()) return std::nullopt;
  Action front = std::move(borrow.items().front());
  borrow.items().pop_front();
  return front;
}

// Counting also borrows, so calling it from inside another queue operation aborts as well.
std::size_t ActionQueue::size() {
  Borrow borrow(*this);
  return borrow.items().size();
}

void process_menu_actions(MenuApp& app) {
  // The queue is held only for each pop: a running action may queue more
  // (through a click) or run the queue itself.
  while (std::optional<Action> action = app.actions->pop()) run_action(app, *action);
}

// Only some kinds read a.value (v) or a.control; the others ignore them. Most handlers get a
// narrowed view of the app from navigation_parts or player_parts, or just the few members they
// use, instead of the whole MenuApp.
void run_action(MenuApp& app, const Action& a) {
  const std::int32_t v = a.value;
  switch (a.kind) {
    case ActionKind::SetRaceMode:
      act_set_race_mode(navigation_parts(app), v);
      break;
    case ActionKind::Goto:
      act_goto(app.view, v);
      break;
    case ActionKind::ShowCurrentCharacter:
      act_show_current_character(navigation_parts(app));
      break;
    case ActionKind::SetDifficulty:
      act_set_difficulty(navigation_parts(app), v);
      break;
    case ActionKind::DifficultyNext:
      act_difficulty_next(navigation_parts(app));
      break;
    case ActionKind::QuickTrackStep:
      act_quick_track_step(navigation_parts(app), v);
      break;
    case ActionKind::QuickCharStep:
      act_quick_char_step(navigation_parts(app), v);
      break;
    case ActionKind::CloseDialog:
      // The player dialog's OK keeps what was done in it.
      if (!app.view.dialogs.empty() && app.view.dialogs.back().slot == slot_number(FormSlot::Player)) {
        keep_player_dialog_changes(player_parts(app));
      }
      act_close_dialog(app.view);
      break;
    case ActionKind::OpenDialog:
      act_open_dialog(app.view, v);
      break;
    case ActionKind::TourCharStep:
      act_tour_char_step(navigation_parts(app), v);
      break;
    case ActionKind::ChooseTourChar:
      act_choose_tour_char(navigation_parts(app));
      break;
    case ActionKind::ShowCharacterChoice:
      act_show_character_choice(navigation_parts(app));
      break;
    case ActionKind::ToTourTrack:
      act_to_tour_track(navigation_parts(app));
      break;
    case ActionKind::TourTrackPrev:
      act_tour_track_prev(navigation_parts(app));
      break;
    case ActionKind::TourTrackNext:
      act_tour_track_next(navigation_parts(app));
      break;
    case ActionKind::EnterGarage:
      act_enter_garage(navigation_parts(app));
      break;
    case ActionKind::BackToTrack:
      act_back_to_track(navigation_parts(app));
      break;
    case ActionKind::TuneUpStep:
      act_tune_up_step(navigation_parts(app), v);
      break;
    case ActionKind::BuyTuneUp:
      act_buy_tune_up(navigation_parts(app));
      break;
    case ActionKind::ResultNext:
      act_result_next(navigation_parts(app), app.media);
      break;
    case ActionKind::FinalNext:
      act_final_next(navigation_parts(app));
      break;
    case ActionKind::SkipTrackIntro:
      act_skip_track_intro(app.timers);
      break;
    case ActionKind::OpenPlayerDialog:
      act_open_player_dialog(player_parts(app));
      break;
    case ActionKind::PlayerButton:
      act_player_button(player_parts(app), a.control);
      break;
    case ActionKind::CancelPlayerDialog:
      act_cancel_player_dialog(player_parts(app));
      break;
    case ActionKind::AskDeletePlayer:
      act_ask_delete_player(app.view, app.data.menu_ini, app.selection.player);
      break;
    case ActionKind::DeletePlayer:
      act_delete_player(player_parts(app));
      break;
    case ActionKind::NewPlayerDone:
      // Any nonzero value counts as true.
      act_new_player_done(player_parts(app), v != 0);
      break;
    case ActionKind::SetControlType:
      act_set_control_type(app.options, app.view, app.data.res, v);
      break;
    case ActionKind::ForwardClick:
      // This handler gets the whole app together with the clicked control and the value.
      act_forward_click(app, a.control, v);
      break;
    case ActionKind::VideoOptionChanged:
      act_video_option_changed(app);
      break;
    case ActionKind::OpenOptions:
      act_open_options(app);
      break;
    case ActionKind::SoundSliderChanged:
      act_sound_slider_changed(app.options, app.view, app.audio.sounds, app.data.res.source.archive);
      break;
    case ActionKind::OptionsOk:
      act_options_ok(app.options, player_parts(app));
      break;
    case ActionKind::OptionsCancel:
      act_options_cancel(player_parts(app));
      break;
    case ActionKind::AdvancedVideo:
      act_advanced_video();
      break;
    case ActionKind::WaitForKey:
      act_wait_for_key(app.options, app.view, app.data, v);
      break;
    case ActionKind::DefaultKeys:
      act_default_keys(app.options, app.view, app.data);
      break;
    case ActionKind::KeySettingsOk:
      act_key_settings_ok(app.options, app.view, app.data);
      break;
    case ActionKind::KeySettingsCancel:
      act_key_settings_cancel(app.options, app.view);
      break;
    case ActionKind::SensitivityOk:
      act_sensitivity_ok(app.options, app.view, v);
      break;
    case ActionKind::OpenControlSettings:
      // The queue itself is passed to this handler, so anything it queues is popped by the
      // process_menu_actions loop that is already running.
      act_open_control_settings(app.options, app.view, app.data, app.actions);
      break;
    case ActionKind::StartInfoOk:
      act_start_info_ok(player_parts(app), v);
      break;
    case ActionKind::StartRace:
      act_start_race(navigation_parts(app), v);
      break;
    case ActionKind::OpenCloseDialog:
      act_open_close_dialog(app.view);
      break;
    case ActionKind::CloseDialogOk:
      act_close_dialog_ok(app.view);
      break;
    case ActionKind::HighScoreNameOk:
      act_high_score_name_ok(app);
      break;
    case ActionKind::InternetOk:
      act_internet_ok(app.view, app.data.static_ini);
      break;
    case ActionKind::ShowHelp:
      show_help_balloon(app.balloon, app.media.agent, app.audio.sounds, app.view, app.data, v);
      break;
  }
}

// Pushes a dialog onto the stack of open ones, whose top is the last element. Slots outside
// 0..kFormSlotCount-1, and slots for which report_unbuilt_form returns true, leave the stack and
// the text input unchanged.
void open_dialog(MenuView& view, std::int32_t slot, bool text_input) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= kFormSlotCount) return;
  // A dialog without its form could not be closed.
  if (report_unbuilt_form(view, slot)) return;
  // The entry stores text_input as 0 or 1 and the slot as a byte; text input is then switched to
  // match this new top dialog.
  view.dialogs.push_back({static_cast<std::uint8_t>(text_input ? 1 : 0), static_cast<std::uint8_t>(slot)});
  Platform::set_text_input(text_input);
}

// Popping an empty stack does nothing. Text input then follows the dialog now on top: closing a
// text dialog that sits over a plain one turns it off, and closing the last dialog turns it off as
// well.
void close_dialog(MenuView& view) {
  if (!view.dialogs.empty()) view.dialogs.pop_back();
  Platform::set_text_input(!view.dialogs.empty() && view.dialogs.back().text_input != 0);
}

}  // namespace torvane
