#include "menu/form_slots.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "menu/menu_app.h"
#include "platform/sys.h"

namespace torvane {

namespace {

struct PicturePair {
  const char* definition;
  const char* prefix;
};

struct SlotClass {
  const char* class_name;
  std::vector<PicturePair> own;
};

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

struct Binding {
  std::int32_t slot;
  const char* name;
  ActionKind kind;
  std::int32_t value = 0;
  const char* control = "";
};

using K = ActionKind;

// Every binding but the help buttons' and the control types of slot 20,
// which take their handler names from the form. The bindings of slots 22
// and 23 are made each time their dialog opens.
const std::vector<Binding>& bindings() {
  static const std::vector<Binding> kBindings = [] {
    std::vector<Binding> b{
        {0, "optQuickRaceClick", K::SetRaceMode, 1},
        {0, "optTourClick", K::SetRaceMode, 0},
        {0, "btnNextClick", K::Goto, 1},
        {0, "btnPlayerClick", K::OpenPlayerDialog},
        {0, "btnOptionsClick", K::OpenOptions},
        {0, "btnInternetClick", K::OpenDialog, 29},
        {1, "optEasyClick", K::SetDifficulty, 0},
        {1, "optMediumClick", K::SetDifficulty, 1},
        {1, "optHardClick", K::SetDifficulty, 2},
        {1, "btnPreviousClick", K::Goto, 0},
        {1, "btnNextClick", K::DifficultyNext},
        {2, "btnNextTrack1Click", K::QuickTrackStep, 1},
        {2, "btnPrevTrack1Click", K::QuickTrackStep, -1},
        {2, "btnNextCharClick", K::QuickCharStep, 1},
        {2, "btnPrevCharClick", K::QuickCharStep, -1},
        {2, "btnPreviousClick", K::Goto, 1},
        {2, "btnNextClick", K::StartRace, kRunQuickRace},
        {3, "btnOk1", K::CloseDialog},
        {4, "btnNextClick", K::Goto, kQuickRaceScreen},
        {5, "btnNextCharClick", K::TourCharStep, 1},
        {5, "btnPrevCharClick", K::TourCharStep, -1},
        {5, "btnPreviousClick", K::ShowCurrentCharacter},
        {5, "btnNextClick", K::ChooseTourChar},
        {6, "btnPreviousClick", K::Goto, 1},
        {6, "btnCloseClick", K::Goto, kLeaveMenu},
        {6, "btnChooseCharClick", K::ShowCharacterChoice},
        {6, "btnNextClick", K::ToTourTrack},
        {7, "btnPreviousClick", K::ShowCurrentCharacter},
        {7, "btnPrevTrackClick", K::TourTrackPrev},
        {7, "btnNextTrackClick", K::TourTrackNext},
        {7, "btnNextClick", K::EnterGarage},
        {8, "btnNextTUClick", K::TuneUpStep, 1},
        {8, "btnPrevTUClick", K::TuneUpStep, 4},
        {8, "btnBuyTuneUpClick", K::BuyTuneUp},
        {8, "btnPreviousClick", K::BackToTrack},
        {8, "btnNextClick", K::StartRace, kRunTourRace},
        {9, "btnOk1", K::CloseDialog},
        {9, "btnClose", K::CloseDialog},
        {10, "btnNextClick", K::ResultNext},
        {11, "btnNextClick", K::ResultNext},
        {13, "btnNextClick", K::ResultNext},
        {12, "btnNextClick", K::BackToTrack},
        {14, "btnNextClick", K::BackToTrack},
        {15, "btnNextClick", K::FinalNext},
        {16, "imgBackGroundClick", K::SkipTrackIntro},
        {17, "btnOk1", K::NewPlayerDone, 1},
        {17, "btnCancel", K::NewPlayerDone, 0},
        {17, "btnClose", K::NewPlayerDone, 0},
        {18, "btn1", K::PlayerButton, 0, "btn1"},
        {18, "btn2", K::PlayerButton, 0, "btn2"},
        {18, "btn3", K::PlayerButton, 0, "btn3"},
        {18, "btn4", K::PlayerButton, 0, "btn4"},
        {18, "btnOk1", K::CloseDialog},
        {18, "btnCancel", K::CancelPlayerDialog},
        {18, "btnClose", K::CancelPlayerDialog},
        {18, "btnDeletePlayerClick", K::AskDeletePlayer},
        {19, "btnOk1", K::DeletePlayer},
        {19, "btnCancel", K::CloseDialog},
        {19, "btnClose", K::CloseDialog},
        {20, "lblKeyboardClick", K::ForwardClick, 20, "optKeyboard"},
        {20, "lblJoystickClick", K::ForwardClick, 20, "optJoystick"},
        {20, "lblJoypadClick", K::ForwardClick, 20, "optJoyPad"},
        {20, "lblWheelClick", K::ForwardClick, 20, "optWheel"},
        {20, "lblVideoLowClick", K::ForwardClick, 20, "optVideoLow"},
        {20, "lblVideoMediumClick", K::ForwardClick, 20, "optVideoMedium"},
        {20, "lblVideoHighClick", K::ForwardClick, 20, "optVideoHigh"},
        {20, "lblClickAreaClick", K::ForwardClick, 20, "chkStartInfoOn"},
        {20, "lblVideo3dClick", K::ForwardClick, 20, "chkVideo3d"},
        {20, "optVideoLowClick", K::VideoOptionChanged},
        {20, "optVideoMediumClick", K::VideoOptionChanged},
        {20, "optVideoHighClick", K::VideoOptionChanged},
        {20, "chkVideo3dClick", K::VideoOptionChanged},
        {20, "sldrSoundChange", K::SoundSliderChanged},
        {20, "sldrVoiceChange", K::SoundSliderChanged},
        {20, "btnOkClick", K::OptionsOk},
        {20, "btnCancelClick", K::OptionsCancel},
        {20, "btnClose", K::OptionsCancel},
        {20, "btnVideoAdvancedClick", K::AdvancedVideo},
        {20, "btnControlsClick", K::OpenControlSettings},
        {21, "btnGas", K::WaitForKey, 0},
        {21, "btnBreak", K::WaitForKey, 1},
        {21, "btnLeft", K::WaitForKey, 2},
        {21, "btnRight", K::WaitForKey, 3},
        {21, "btnTurbo", K::WaitForKey, 4},
        {21, "btnParkingBrake", K::WaitForKey, 5},
        {21, "btnHorn", K::WaitForKey, 6},
        {21, "btnDefaultsClick", K::DefaultKeys},
        {21, "btnOkClick", K::KeySettingsOk},
        {21, "btnCancel", K::KeySettingsCancel},
        {21, "btnClose", K::KeySettingsCancel},
        {26, "btnOk1Click", K::CloseDialogOk},
        {26, "btnExit", K::CloseDialog},
        {26, "btnClose", K::CloseDialog},
        {27, "btnOk1", K::CloseDialog},
        {28, "btnOk1", K::HighScoreNameOk},
        {29, "btnOk1", K::InternetOk},
        {29, "btnCancel", K::CloseDialog},
        {29, "btnClose", K::CloseDialog},
    };
    for (std::int32_t slot : {24, 25}) {
      b.push_back({slot, "lblClickAreaClick", K::ForwardClick, slot, "chkStartInfo"});
      b.push_back({slot, "btnOkClick", K::StartInfoOk, slot});
      b.push_back({slot, "btnCancel", K::CloseDialog});
    }
    for (std::int32_t slot : {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 13, 14, 15, 16}) {
      b.push_back({slot, "btnCloseClick", K::OpenCloseDialog});
    }
    return b;
  }();
  return kBindings;
}

bool valid_slot(std::int32_t slot) { return slot >= 0 && static_cast<std::size_t>(slot) < kFormSlotCount; }

// Every widget whose OnClick is exactly `on_click` gets none, so that it
// reaches the handler bound to its own name.
void clear_on_click(Form& form, std::string_view on_click) {
  for (Widget& w : form.widgets) {
    if (w.on_click == on_click) w.on_click.clear();
  }
}

void set_visible(Form& form, std::string_view name, bool visible) {
  if (Widget* w = form.widget(name)) w->visible = visible;
}

}  // namespace

bool load_form_slot(MenuApp& app, std::int32_t slot) {
  if (!valid_slot(slot)) return false;
  const SlotClass& c = slot_classes()[static_cast<std::size_t>(slot)];
  ButtonPictureMap pictures;
  for (const PicturePair& p : c.own) pictures.emplace(p.definition, p.prefix);
  for (const PicturePair& p : kCommonPairs) pictures.emplace(p.definition, p.prefix);  // own pairs win
  Form& form = app.forms[static_cast<std::size_t>(slot)];
  const bool built = form.build(app.res, c.class_name, pictures);
  form.trace_clicks = app.switches.menu_trace;
  app.unbuilt_forms[static_cast<std::size_t>(slot)] = !built;
  return built;
}

bool report_unbuilt_form(const MenuApp& app, std::int32_t slot) {
  if (!valid_slot(slot) || !app.unbuilt_forms[static_cast<std::size_t>(slot)]) return false;
  show_error(fmt::format("menu: the form {} cannot be built from MenuData/Menu.exe",
                         app.forms[static_cast<std::size_t>(slot)].class_name));
  return true;
}

void set_form_handler(MenuApp& app, std::int32_t slot, const std::string& name, const Action& action) {
  if (!valid_slot(slot)) return;
  app.forms[static_cast<std::size_t>(slot)].handlers[name] = [queue = app.actions, action] { queue->push(action); };
}

void set_form_image(MenuApp& app, std::int32_t slot, std::string_view widget, std::string_view picture) {
  if (!valid_slot(slot)) return;
  SharedImage image = app.res.images.get(picture);
  if (Widget* w = app.forms[static_cast<std::size_t>(slot)].widget(widget)) w->picture = std::move(image);
}

void bind_form_slot(MenuApp& app, std::int32_t slot) {
  if (slot == 20) {
    // The control types' handler names are the radio buttons' own OnClick.
    static constexpr const char* kTypes[] = {"optKeyboard", "optJoystick", "optJoyPad", "optWheel"};
    for (std::int32_t type = 0; type < 4; ++type) {
      if (const Widget* w = app.forms[20].widget(kTypes[type])) {
        set_form_handler(app, 20, w->on_click, Action{K::SetControlType, type, ""});
      }
    }
  }
  for (const Binding& b : bindings()) {
    if (b.slot == slot) set_form_handler(app, slot, b.name, Action{b.kind, b.value, b.control});
  }
}

void bind_help_buttons(MenuApp& app) {
  for (std::int32_t slot = 0; valid_slot(slot); ++slot) {
    if (slot == 3 || slot == 6) continue;
    set_form_handler(app, slot, "btnHelpClick", Action{K::ShowHelp, slot, ""});
    set_form_handler(app, slot, "btnHelp", Action{K::ShowHelp, slot, ""});
  }
}

void adjust_form_slot(MenuApp& app, std::int32_t slot) {
  if (!valid_slot(slot)) return;
  Form& form = app.forms[static_cast<std::size_t>(slot)];
  switch (slot) {
    case 0:
      if (Widget* w = form.widget("optQuickRace")) w->checked = app.quick_race != 0;
      if (Widget* w = form.widget("optTour")) w->checked = app.quick_race == 0;
      set_form_image(app, 0, "imgItem", app.quick_race ? "quick.tga" : "tour.tga");
      break;
    case 1:
      form.background = app.res.images.get("quickdif.bmp");
      break;
    case 4:
      form.background = app.res.images.get("quickres.bmp");
      break;
    case 18:
      clear_on_click(form, "btn1Click");
      break;
    case 20:
      set_form_image(app, 20, "imgVideo3d", "opt_3dfx.tga");
      set_form_image(app, 20, "imgSound", "opt_soun.bmp");
      if (Widget* w = form.widget("btnVideoAdvanced")) w->enabled = false;
      break;
    case 21:
      clear_on_click(form, "btnClick");
      break;
    case 27:
    case 28:
      set_visible(form, "btnHelp", false);
      set_visible(form, "btnClose", false);
      break;
    default:
      break;
  }
}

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
