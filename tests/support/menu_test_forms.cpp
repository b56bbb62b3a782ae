/*
 * Builds three test form descriptions from small 40 by 30 controls, each placed by position with
 * an OnClick handler and sometimes a Definition, and maps a menu slot number to the form class
 * name for that slot. The control helper sets only class, name, position, size, OnClick and
 * Definition. Every other ComponentSpec field keeps its default, so no caption, flags or font are
 * written.
 */
#include "support/menu_test_forms.h"

#include <array>
#include <string>

namespace torvane::test {

namespace {

// Both string arguments default to empty, and the writer writes OnClick and Definition only when
// they are not empty.
ComponentSpec control(const char* cls, std::string name, std::int32_t x, std::int32_t y, std::string on_click = {},
                      std::string definition = {}) {
  // Every control gets the same 40 by 30 size. Only the position tells controls apart on screen.
  ComponentSpec c{.cls = cls, .name = std::move(name), .x = x, .y = y, .w = 40, .h = 30};
  c.on_click = std::move(on_click);
  c.definition = std::move(definition);
  return c;
}

}  // namespace

std::vector<FormSpec> menu_test_forms() {
  FormSpec current{.cls = "TfrmCurrentChar", .ancestor = "TForm"};
  current.components = {control("TGDIButton", "btnClose", 40, 530, "btnCloseClick"),
                        control("TGDIButton", "btnHelp", 750, 20, "btnHelpClick"),
                        control("TGDIButton", "btnChoose", 300, 530, "btnChooseCharClick", "dmMenu.gdfBtnChoose")};

  // All player buttons share one OnClick in the form.
  FormSpec player{.cls = "TfrmPlayer", .ancestor = "TfrmCoolDialog", .client_width = 400, .client_height = 300};
  // Five buttons, btn0 to btn4, are placed 70 pixels apart on row 60. For example, i = 4 gives x =
  // 20 + 280 = 300.
  for (int i = 0; i < 5; ++i) {
    player.components.push_back(control("TGDIButton", "btn" + std::to_string(i), 20 + 70 * i, 60, "btn1Click"));
  }
  // btnOther shares the buttons' handler but names a Definition, "dmMenu.gdfBtnUnknown", unlike
  // the five above.
  player.components.push_back(control("TGDIButton", "btnOther", 20, 200, "btn1Click", "dmMenu.gdfBtnUnknown"));

  // A caption forwards its click to the radio button of its control type.
  FormSpec options{.cls = "TfrmOptions", .ancestor = "TfrmCoolDialog", .client_width = 400, .client_height = 300};
  // lblKeyboard sits on the same row as optKeyboard (y = 60), just to its right, with a handler of
  // its own.
  options.components = {control("TGDIRadioButton", "optKeyboard", 20, 60, "optKeyboardClick"),
                        control("TGDIRadioButton", "optJoystick", 20, 100, "optJoystickClick"),
                        control("TLabel", "lblKeyboard", 70, 60, "lblKeyboardClick"),
                        control("TGDIButton", "btnVideoAdvanced", 200, 200, "btnVideoAdvancedClick")};
  // The order is fixed: current character, player, then options.
  return {current, player, options};
}

// The index is the slot number. For example, slot 6 is TfrmCurrentChar, 18 is TfrmPlayer and 20 is
// TfrmOptions, which are the three forms built above.
std::string_view form_slot_class(std::int32_t slot) {
  static constexpr std::array<std::string_view, 30> kClasses{
      "TfrmMainScreen", "TfrmDifficulty", "TfrmQuickRace", "TfrmUnlock", "TfrmResults", "TfrmCharacter",
      "TfrmCurrentChar", "TfrmTrack", "TfrmGarage", "TfrmNoMoney", "TfrmQualify", "TfrmWinNormal", "TfrmLoseNormal",
      "TfrmWinChase", "TfrmLoseChase", "TfrmWinFinal", "TfrmTrackIntro", "TfrmNewPlayer", "TfrmPlayer",
      "TfrmDeletePlayer", "TfrmOptions", "TfrmKeySettings", "TfrmJoyStickSettings", "TfrmWheelSettings",
      "TfrmStartInfo", "TfrmStartInfoKeyBoard", "TfrmCloseDlg", "TfrmDoubleKeys", "TfrmHighScoreDlg",
      "TfrmInternetDlg",
  };
  // Negative slots and slots of 30 or more give an empty view. The names live in static storage,
  // so the returned views stay valid for the program's life.
  return slot >= 0 && slot < static_cast<std::int32_t>(kClasses.size()) ? kClasses[static_cast<std::size_t>(slot)]
                                                                         : std::string_view();
}

}  // namespace torvane::test
