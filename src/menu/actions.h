#pragma once
// What a click on a menu screen or dialog decides: an Action, put on the
// shared action queue by the handler bound to the clicked widget, and run
// afterwards by process_menu_actions. Also the dialog stack's open and close.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace torvane {

struct MenuApp;
struct MenuView;

enum class ActionKind : std::uint8_t {
  SetRaceMode = 0,  // mode: 1 quick race, 0 tour
  Goto = 1,         // screen state
  ShowCurrentCharacter = 2,
  SetDifficulty = 3,  // difficulty 0..2
  DifficultyNext = 4,
  QuickTrackStep = 5,  // step +1 or -1
  QuickCharStep = 6,   // step +1 or -1
  CloseDialog = 7,
  OpenDialog = 8,    // form slot
  TourCharStep = 9,  // step +1 or -1
  ChooseTourChar = 10,
  ShowCharacterChoice = 11,
  ToTourTrack = 12,
  TourTrackPrev = 13,
  TourTrackNext = 14,
  EnterGarage = 15,
  BackToTrack = 16,
  TuneUpStep = 17,  // step 1 or 4
  BuyTuneUp = 18,
  ResultNext = 19,
  FinalNext = 20,
  SkipTrackIntro = 21,
  OpenPlayerDialog = 22,
  PlayerButton = 23,  // control name
  CancelPlayerDialog = 24,
  AskDeletePlayer = 25,
  DeletePlayer = 26,
  NewPlayerDone = 27,   // ok flag
  SetControlType = 28,  // control type 0..3
  ForwardClick = 29,    // control name and form slot
  VideoOptionChanged = 30,
  OpenOptions = 31,
  SoundSliderChanged = 32,
  OptionsOk = 33,
  OptionsCancel = 34,
  AdvancedVideo = 35,
  WaitForKey = 36,  // key index 0..6
  DefaultKeys = 37,
  KeySettingsOk = 38,
  KeySettingsCancel = 39,
  SensitivityOk = 40,  // form slot 22 or 23
  OpenControlSettings = 41,
  StartInfoOk = 42,  // form slot 24 or 25
  StartRace = 43,    // screen state 3 or 10
  OpenCloseDialog = 44,
  CloseDialogOk = 45,
  HighScoreNameOk = 46,
  InternetOk = 47,
  ShowHelp = 48,  // form slot
};

// One decision. `value` holds the small integer payload (a screen state, a
// form slot, a mode, a step, a difficulty, a control type, a key index or an
// ok flag; the form slot of ForwardClick); `control` the control name of
// PlayerButton and ForwardClick.
struct Action {
  ActionKind kind = ActionKind::Goto;
  std::int32_t value = 0;
  std::string control;

  bool operator==(const Action&) const = default;
};

// The menu's first-in, first-out action queue, shared between the menu
// state and every bound handler. It is borrowed for one push or one pop at
// a time; a second borrow while one is held is an internal contradiction
// that stops the program.
class ActionQueue {
 public:
  // Holds the queue borrowed until it goes out of scope.
  class Borrow {
   public:
    explicit Borrow(ActionQueue& queue);
    ~Borrow();
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    std::deque<Action>& items() { return queue_.items_; }

   private:
    ActionQueue& queue_;
  };

  void push(Action action);
  // The front action, taken off the queue; none when it is empty.
  std::optional<Action> pop();
  std::size_t size();

 private:
  std::deque<Action> items_;
  bool borrowed_ = false;
};

using SharedActionQueue = std::shared_ptr<ActionQueue>;

// Runs the action queue until it is empty. Re-entered from inside a running
// action (ForwardClick): the nested run empties the queue, and the outer run
// then finds it empty.
void process_menu_actions(MenuApp& app);

// Runs one action by its kind.
void run_action(MenuApp& app, const Action& action);

// The dialog stack. Opening pushes the slot and starts typed-text input when
// `text_input` is set, else stops it; closing pops the top dialog (if any)
// and sets typed-text input by the new top (off with an empty stack). In a
// headless run text input is never touched. A slot whose form could not be
// built is not opened; the player is told.
void open_dialog(MenuView& view, std::int32_t slot, bool text_input);
void close_dialog(MenuView& view);

}  // namespace torvane
