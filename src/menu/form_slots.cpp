/*
 * Builds the menu's forms into numbered slots and ties their widgets' handler names to Actions
 * pushed on the shared action queue. load_form_slot builds a slot's form from its class name and a
 * picture map that merges the slot's own pairs with the common ones, and records a failed build
 * for report_unbuilt_form to tell the player about later. bind_form_slot and bind_help_buttons
 * install handlers that each push one fixed copy of an Action, and adjust_form_slot then sets
 * pictures, checks, visibility and OnClick names from the current selection. click_widget presses
 * a widget by name as if it had been clicked.
 */
#include "menu/form_slots.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "menu/menu_app.h"
#include "platform/sys.h"

namespace torvane {

namespace {

// A button picture definition name and the prefix it maps to in the ButtonPictureMap given to
// Form::build.
struct PicturePair {
  const char* definition;
  const char* prefix;
};

// The form class built into one slot and the picture pairs only that slot gets.
struct SlotClass {
  const char* class_name;
  std::vector<PicturePair> own;
};

// Indexed by slot number, so the entries follow the slot order: TfrmJoyStickSettings sits at 22
// and TfrmWheelSettings at 23, the slots SensitivityOk carries, and the two start info forms at 24
// and 25.
const std::array<SlotClass, kFormSlotCount>& slot_classes() {
  static const std::array<SlotClass, kFormSlotCount> kSlots{{
      {"TfrmMainScreen",
       {{"gdfBtnTour", "tour"},
        {"gdfBtnQR", "quick"},
        {"gdfBtnInternet", "inter"},
        {"gdfBtnOptions", "optio"},
        {"gdfBtnPlayer", "playe"}}},
      {"TfrmDifficulty", {{"gdfBtnEasy", "easy"}, {"gdfBtnMedium", "norma"}, {"gdfBtnHard", "hard"}}},
      {"TfrmQuickRace", {}},
      {"TfrmUnlock", {}},
      {"TfrmResults", {}},
      {"TfrmCharacter", {}},
      {"TfrmCurrentChar", {{"gdfBtnChoose", "newch"}}},
      {"TfrmTrack", {}},
      {"TfrmGarage", {{"gdfBtnBuyTU", "buy"}, {"gdfBtnPrevious3", "back3"}, {"gdfBtnNext3", "next3"}}},
      {"TfrmNoMoney", {}},
      {"TfrmQualify", {}},
      {"TfrmWinNormal", {}},
      {"TfrmLoseNormal", {}},
      {"TfrmWinChase", {}},
      {"TfrmLoseChase", {}},
      {"TfrmWinFinal", {}},
      {"TfrmTrackIntro", {}},
      {"TfrmNewPlayer", {}},
      {"TfrmPlayer", {{"gdfBtnDeletePlayer", "delet"}, {"defEmpty", "butp1"}}},
      {"TfrmDeletePlayer", {}},
      {"TfrmOptions", {{"gdfBtnAdvVideo", "advan"}, {"gdfBtnCtrlSettings", "setti"}}},
      {"TfrmKeySettings", {{"gdfBtnDefault", "defau"}, {"gdfBtnKey", "key"}}},
      {"TfrmJoyStickSettings", {}},
      {"TfrmWheelSettings", {}},
      {"TfrmStartInfo", {}},
      {"TfrmStartInfoKeyBoard", {}},
      {"TfrmCloseDlg", {{"gdfBigRadioBtnMain", "radhm"}, {"gdfRadioBtnExit", "radex"}}},
      {"TfrmDoubleKeys", {}},
      {"TfrmHighScoreDlg", {}},
      {"TfrmInternetDlg", {}},
  }};
  return kSlots;
}

// Offered to every slot, after its own pairs.
constexpr PicturePair kCommonPairs[] = {
    {"gdfBtnPreviousItem", "back2"}, {"gdfBtnNextItem", "next2"},   {"gdfBtnClose", "end"},
    {"gdfBtnHelp", "helpm"},         {"gdfBtnOkDlg", "okay"},       {"gdfBtnOkSingleDlg", "okas"},
    {"gdfBtnNext", "nextm"},         {"gdfBtnNextSingle", "nexts"}, {"gdfBtnPrevious", "backm"},
    {"gdfBtnCancelDlg", "cance"},    {"gdfBtnCloseDlg", "cross"},   {"gdfBtnYesDlg", "ryes"},
    {"gdfBtnNoDlg", "lno"},          {"gdfRadioBtn", "radio"},      {"gdfCheckBox", "check"},
};

// One handler name in one slot and the Action its handler pushes; value and control stay 0 and
// empty unless given.
struct Binding {
  FormSlot slot;
  const char* name;
  ActionKind kind;
  std::int32_t value = 0;
  const char* control = "";
};

using K = ActionKind;
using S = FormSlot;

// Every binding but the help buttons' and the control types of the options
// dialog, which take their handler names from the form. The bindings of the
// joystick and wheel dialogs are made each time their dialog opens.
const std::vector<Binding>& bindings() {
  // Built once, on the first call, and kept for the rest of the run.
  static const std::vector<Binding> kBindings = [] {
    // The same handler name may appear in several slots, each entry keyed by its slot:
    // btnNextClick is Goto in Main but StartRace in QuickRace.
    std::vector<Binding> b{
        {S::Main, "optQuickRaceClick", K::SetRaceMode, 1},
        {S::Main, "optTourClick", K::SetRaceMode, 0},
        {S::Main, "btnNextClick", K::Goto, kDifficultyScreen},
        {S::Main, "btnPlayerClick", K::OpenPlayerDialog},
        {S::Main, "btnOptionsClick", K::OpenOptions},
        {S::Main, "btnInternetClick", K::OpenDialog, slot_number(S::Internet)},
        {S::Difficulty, "optEasyClick", K::SetDifficulty, 0},
        {S::Difficulty, "optMediumClick", K::SetDifficulty, 1},
        {S::Difficulty, "optHardClick", K::SetDifficulty, 2},
        {S::Difficulty, "btnPreviousClick", K::Goto, kMainScreen},
        {S::Difficulty, "btnNextClick", K::DifficultyNext},
        {S::QuickRace, "btnNextTrack1Click", K::QuickTrackStep, 1},
        {S::QuickRace, "btnPrevTrack1Click", K::QuickTrackStep, -1},
        {S::QuickRace, "btnNextCharClick", K::QuickCharStep, 1},
        {S::QuickRace, "btnPrevCharClick", K::QuickCharStep, -1},
        {S::QuickRace, "btnPreviousClick", K::Goto, kDifficultyScreen},
        {S::QuickRace, "btnNextClick", K::StartRace, kRunQuickRace},
        {S::Unlock, "btnOk1", K::CloseDialog},
        {S::Results, "btnNextClick", K::Goto, kQuickRaceScreen},
        {S::Character, "btnNextCharClick", K::TourCharStep, 1},
        {S::Character, "btnPrevCharClick", K::TourCharStep, -1},
        {S::Character, "btnPreviousClick", K::ShowCurrentCharacter},
        {S::Character, "btnNextClick", K::ChooseTourChar},
        {S::CurrentChar, "btnPreviousClick", K::Goto, kDifficultyScreen},
        {S::CurrentChar, "btnCloseClick", K::Goto, kLeaveMenu},
        {S::CurrentChar, "btnChooseCharClick", K::ShowCharacterChoice},
        {S::CurrentChar, "btnNextClick", K::ToTourTrack},
        {S::Track, "btnPreviousClick", K::ShowCurrentCharacter},
        {S::Track, "btnPrevTrackClick", K::TourTrackPrev},
        {S::Track, "btnNextTrackClick", K::TourTrackNext},
        {S::Track, "btnNextClick", K::EnterGarage},
        {S::Garage, "btnNextTUClick", K::TuneUpStep, 1},
        {S::Garage, "btnPrevTUClick", K::TuneUpStep, 4},
        {S::Garage, "btnBuyTuneUpClick", K::BuyTuneUp},
        {S::Garage, "btnPreviousClick", K::BackToTrack},
        {S::Garage, "btnNextClick", K::StartRace, kRunTourRace},
        {S::NoMoney, "btnOk1", K::CloseDialog},
        {S::NoMoney, "btnClose", K::CloseDialog},
        {S::Qualify, "btnNextClick", K::ResultNext},
        {S::WinNormal, "btnNextClick", K::ResultNext},
        {S::WinChase, "btnNextClick", K::ResultNext},
        {S::LoseNormal, "btnNextClick", K::BackToTrack},
        {S::LoseChase, "btnNextClick", K::BackToTrack},
        {S::WinFinal, "btnNextClick", K::FinalNext},
        {S::TrackIntro, "imgBackGroundClick", K::SkipTrackIntro},
        {S::NewPlayer, "btnOk1", K::NewPlayerDone, 1},
        {S::NewPlayer, "btnCancel", K::NewPlayerDone, 0},
        {S::NewPlayer, "btnClose", K::NewPlayerDone, 0},
        {S::Player, "btn1", K::PlayerButton, 0, "btn1"},
        {S::Player, "btn2", K::PlayerButton, 0, "btn2"},
        {S::Player, "btn3", K::PlayerButton, 0, "btn3"},
        {S::Player, "btn4", K::PlayerButton, 0, "btn4"},
        {S::Player, "btnOk1", K::CloseDialog},
        {S::Player, "btnCancel", K::CancelPlayerDialog},
        {S::Player, "btnClose", K::CancelPlayerDialog},
        {S::Player, "btnDeletePlayerClick", K::AskDeletePlayer},
        {S::DeletePlayer, "btnOk1", K::DeletePlayer},
        {S::DeletePlayer, "btnCancel", K::CloseDialog},
        {S::DeletePlayer, "btnClose", K::CloseDialog},
        {S::Options, "lblKeyboardClick", K::ForwardClick, slot_number(S::Options), "optKeyboard"},
        {S::Options, "lblJoystickClick", K::ForwardClick, slot_number(S::Options), "optJoystick"},
        {S::Options, "lblJoypadClick", K::ForwardClick, slot_number(S::Options), "optJoyPad"},
        {S::Options, "lblWheelClick", K::ForwardClick, slot_number(S::Options), "optWheel"},
        {S::Options, "lblVideoLowClick", K::ForwardClick, slot_number(S::Options), "optVideoLow"},
        {S::Options, "lblVideoMediumClick", K::ForwardClick, slot_number(S::Options), "optVideoMedium"},
        {S::Options, "lblVideoHighClick", K::ForwardClick, slot_number(S::Options), "optVideoHigh"},
        {S::Options, "lblClickAreaClick", K::ForwardClick, slot_number(S::Options), "chkStartInfoOn"},
        {S::Options, "lblVideo3dClick", K::ForwardClick, slot_number(S::Options), "chkVideo3d"},
        {S::Options, "optVideoLowClick", K::VideoOptionChanged},
        {S::Options, "optVideoMediumClick", K::VideoOptionChanged},
        {S::Options, "optVideoHighClick", K::VideoOptionChanged},
        {S::Options, "chkVideo3dClick", K::VideoOptionChanged},
        {S::Options, "sldrSoundChange", K::SoundSliderChanged},
        {S::Options, "sldrVoiceChange", K::SoundSliderChanged},
        {S::Options, "btnOkClick", K::OptionsOk},
        {S::Options, "btnCancelClick", K::OptionsCancel},
        {S::Options, "btnClose", K::OptionsCancel},
        {S::Options, "btnVideoAdvancedClick", K::AdvancedVideo},
        {S::Options, "btnControlsClick", K::OpenControlSettings},
        {S::KeySettings, "btnGas", K::WaitForKey, 0},
        {S::KeySettings, "btnBreak", K::WaitForKey, 1},
        {S::KeySettings, "btnLeft", K::WaitForKey, 2},
        {S::KeySettings, "btnRight", K::WaitForKey, 3},
        {S::KeySettings, "btnTurbo", K::WaitForKey, 4},
        {S::KeySettings, "btnParkingBrake", K::WaitForKey, 5},
        {S::KeySettings, "btnHorn", K::WaitForKey, 6},
        {S::KeySettings, "btnDefaultsClick", K::DefaultKeys},
        {S::KeySettings, "btnOkClick", K::KeySettingsOk},
        {S::KeySettings, "btnCancel", K::KeySettingsCancel},
        {S::KeySettings, "btnClose", K::KeySettingsCancel},
        {S::CloseDialog, "btnOk1Click", K::CloseDialogOk},
        {S::CloseDialog, "btnExit", K::CloseDialog},
        {S::CloseDialog, "btnClose", K::CloseDialog},
        {S::DoubleKeys, "btnOk1", K::CloseDialog},
        {S::HighScore, "btnOk1", K::HighScoreNameOk},
        {S::Internet, "btnOk1", K::InternetOk},
        {S::Internet, "btnCancel", K::CloseDialog},
        {S::Internet, "btnClose", K::CloseDialog},
    };
    // Both start info forms share these three bindings; StartInfoOk carries the form's own slot,
    // 24 or 25, so the action can tell which dialog closed.
    for (FormSlot slot : {S::StartInfo, S::StartInfoKeyboard}) {
      b.push_back({slot, "lblClickAreaClick", K::ForwardClick, slot_number(slot), "chkStartInfo"});
      b.push_back({slot, "btnOkClick", K::StartInfoOk, slot_number(slot)});
      b.push_back({slot, "btnCancel", K::CloseDialog});
    }
    // The close button of each listed screen opens the close dialog; the dialogs are not in this
    // list.
    for (FormSlot slot :
         {S::Main, S::Difficulty, S::QuickRace, S::Results, S::Character, S::Track, S::Garage, S::Qualify, S::WinNormal,
          S::LoseNormal, S::WinChase, S::LoseChase, S::WinFinal, S::TrackIntro}) {
      b.push_back({slot, "btnCloseClick", K::OpenCloseDialog});
    }
    return b;
  }();
  return kBindings;
}

// The sign check comes first, since casting -1 to size_t would give a huge index that passes the
// upper bound.
bool valid_slot(std::int32_t slot) { return slot >= 0 && static_cast<std::size_t>(slot) < kFormSlotCount; }

// Every widget whose OnClick is exactly `on_click` gets none, so that it
// reaches the handler bound to its own name.
void clear_on_click(Form& form, std::string_view on_click) {
  for (Widget& w : form.widgets) {
    if (w.on_click == on_click) w.on_click.clear();
  }
}

void set_visible(Form& form, std::string_view name, bool visible) {
  // A missing widget is passed over.
  if (Widget* w = form.widget(name)) w->visible = visible;
}

}  // namespace

bool load_form_slot(MenuView& view, MenuStaticData& data, std::int32_t slot) {
  if (!valid_slot(slot)) return false;
  const SlotClass& c = slot_classes()[static_cast<std::size_t>(slot)];
  ButtonPictureMap pictures;
  // emplace keeps the value of a key already present, so inserting the slot's own pairs first is
  // what lets them override the common ones.
  for (const PicturePair& p : c.own) pictures.emplace(p.definition, p.prefix);
  for (const PicturePair& p : kCommonPairs) pictures.emplace(p.definition, p.prefix);  // own pairs win
  Form& form = view.forms[static_cast<std::size_t>(slot)];
  const bool built = form.build(data.res, c.class_name, pictures);
  // The trace switch is copied on each load, so a rebuilt form follows the current setting.
  form.trace_clicks = data.switches.menu_trace;
  // The failure is kept per slot; report_unbuilt_form reads it when the dialog is about to open.
  view.unbuilt_forms[static_cast<std::size_t>(slot)] = !built;
  return built;
}

// True only when an error was shown; false for a slot out of range or a form that was built.
bool report_unbuilt_form(const MenuView& view, std::int32_t slot) {
  if (!valid_slot(slot) || !view.unbuilt_forms[static_cast<std::size_t>(slot)]) return false;
  show_error(fmt::format("menu: the form {} cannot be built from MenuData/Menu.exe",
                         view.forms[static_cast<std::size_t>(slot)].class_name));
  return true;
}

void set_form_handler(MenuView& view, const SharedActionQueue& actions, std::int32_t slot, const std::string& name,
                      const Action& action) {
  if (!valid_slot(slot)) return;
  // The lambda holds its own copy of the shared queue pointer and of the Action, so each click
  // pushes the same Action and the queue lives as long as any handler. A second binding of the
  // same name in a slot replaces the first.
  view.forms[static_cast<std::size_t>(slot)].handlers[name] = [queue = actions, action] { queue->push(action); };
}

void set_form_image(MenuView& view, MenuResources& res, std::int32_t slot, std::string_view widget,
                    std::string_view picture) {
  if (!valid_slot(slot)) return;
  // The picture is fetched even when the widget turns out to be missing.
  SharedImage image = res.picture(picture);
  if (Widget* w = view.forms[static_cast<std::size_t>(slot)].widget(widget)) w->picture = std::move(image);
}

void bind_form_slot(MenuView& view, const SharedActionQueue& actions, std::int32_t slot) {
  // The Options handlers come from the built form's widgets, so this slot must be loaded before it
  // is bound.
  if (slot == slot_number(S::Options)) {
    // The control types' handler names are the radio buttons' own OnClick.
    static constexpr const char* kTypes[] = {"optKeyboard", "optJoystick", "optJoyPad", "optWheel"};
    // The index into kTypes is the action's value: optKeyboard 0, optJoystick 1, optJoyPad 2,
    // optWheel 3; a widget not found binds nothing.
    for (std::int32_t type = 0; type < 4; ++type) {
      if (const Widget* w = view.forms[slot_number(S::Options)].widget(kTypes[type])) {
        set_form_handler(view, actions, slot, w->on_click, Action{K::SetControlType, type, ""});
      }
    }
  }
  // Scans the whole table and binds only the entries for this slot; the joystick and wheel slots
  // find none here.
  for (const Binding& b : bindings()) {
    if (slot_number(b.slot) == slot) set_form_handler(view, actions, slot, b.name, Action{b.kind, b.value, b.control});
  }
}

// Two help handler names per slot, each pushing ShowHelp with the slot number; Unlock and
// CurrentChar get none.
void bind_help_buttons(MenuView& view, const SharedActionQueue& actions) {
  for (std::int32_t slot = 0; valid_slot(slot); ++slot) {
    if (slot == slot_number(S::Unlock) || slot == slot_number(S::CurrentChar)) continue;
    set_form_handler(view, actions, slot, "btnHelpClick", Action{K::ShowHelp, slot, ""});
    set_form_handler(view, actions, slot, "btnHelp", Action{K::ShowHelp, slot, ""});
  }
}

void adjust_form_slot(MenuView& view, MenuResources& res, const MenuSelection& selection, std::int32_t slot) {
  if (!valid_slot(slot)) return;
  Form& form = view.forms[static_cast<std::size_t>(slot)];
  switch (slot) {
    case slot_number(S::Main):
      // Exactly one of the two radio buttons ends up checked.
      if (Widget* w = form.widget("optQuickRace")) w->checked = selection.quick_race != 0;
      if (Widget* w = form.widget("optTour")) w->checked = selection.quick_race == 0;
      // A nonzero quick_race shows "quick.tga", zero shows "tour.tga".
      set_form_image(view, res, slot, "imgItem", selection.quick_race ? "quick.tga" : "tour.tga");
      break;
    case slot_number(S::Difficulty):
      form.background = res.picture("quickdif.bmp");
      break;
    case slot_number(S::Results):
      form.background = res.picture("quickres.bmp");
      break;
    case slot_number(S::Player):
      // Widgets with this OnClick then reach the PlayerButton binding of their own name, which
      // carries that name as its control.
      clear_on_click(form, "btn1Click");
      break;
    case slot_number(S::Options):
      set_form_image(view, res, slot, "imgVideo3d", "opt_3dfx.tga");
      set_form_image(view, res, slot, "imgSound", "opt_soun.bmp");
      // click_widget passes over it, since it presses only enabled widgets.
      if (Widget* w = form.widget("btnVideoAdvanced")) w->enabled = false;
      break;
    case slot_number(S::KeySettings):
      // The key buttons then reach their own WaitForKey bindings, btnGas with index 0 through
      // btnHorn with 6.
      clear_on_click(form, "btnClick");
      break;
    case slot_number(S::DoubleKeys):
    case slot_number(S::HighScore):
      // These two dialogs show neither a help nor a close button.
      set_visible(form, "btnHelp", false);
      set_visible(form, "btnClose", false);
      break;
    default:
      break;
  }
}

// Presses the first widget of that name that is both visible and enabled; hidden or disabled ones
// of the same name are skipped, and false means none qualified.
bool click_widget(Form& form, std::string_view name) {
  for (std::size_t i = 0; i < form.widgets.size(); ++i) {
    const Widget& w = form.widgets[i];
    if (w.name == name && w.visible && w.enabled) {
      form.click(static_cast<std::int32_t>(i));
      return true;
    }
  }
  return false;
}

}  // namespace torvane
