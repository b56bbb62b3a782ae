#pragma once
// Writes a whole menu program "Menu.exe" from descriptions: one description
// per form (class, ancestor, size, components), each written as an RCDATA
// form stream named after its class, and the Delphi class tables that link
// every form class to its ancestor. A form whose ancestor has a form of its
// own is written as an inherited form, so it is merged into its ancestor's
// when loaded. The form "TData" holds the menu font. No test framework here,
// so the folder tool and the benchmarks can use it too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvane::test {

// One component of a form: a control, or a TPanel / TGroupBox holding
// further components.
struct ComponentSpec {
  std::string cls;  // TGDIButton, TGDIRadioButton, TGDICheckBox, TLabel, TImage, TEdit, TPanel, ...
  std::string name;
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::string caption;     // "Caption" when not empty
  std::string on_click;    // "OnClick" when not empty
  std::string on_change;   // "OnChange" when not empty
  std::string definition;  // "Definition" as a qualified identifier, e.g. "dmData.gdfBtnNext"
  std::optional<bool> checked;
  std::optional<bool> visible;
  std::optional<bool> enabled;
  std::int32_t font_height = 0;              // "Font.Height" when not 0
  std::optional<std::uint32_t> font_colour;  // "Font.Color"
  bool word_wrap = false;
  bool centred = false;  // Alignment = taCenter
  std::int32_t max_length = 0;
  std::vector<ComponentSpec> children;
  // Written with the inherited flag: it changes the ancestor's component
  // of that name.
  bool inherited = false;
};

struct FormSpec {
  std::string cls;       // "TfrmMainScreen"
  std::string ancestor;  // "TForm", "TfrmCoolDialog", "TBalloonForm", ...
  std::int32_t client_width = 800;
  std::int32_t client_height = 600;
  std::vector<ComponentSpec> components;
};

// The form stream of one form. An inherited form's root carries the
// inherited flag.
std::vector<std::uint8_t> form_stream(const FormSpec& form, bool inherited);

// The "TData" form stream: the object "MenuFont1" whose "Data" holds the
// font file behind a 4-byte length.
std::vector<std::uint8_t> data_form_stream(const std::vector<std::uint8_t>& font);

struct MenuProgramSpec {
  std::vector<FormSpec> forms;
  // Classes without a form of their own (ancestors such as "TForm"),
  // as (class, parent) pairs; parent empty for none.
  std::vector<std::pair<std::string, std::string>> bare_classes{
      {"TForm", ""}, {"TfrmCoolDialog", "TForm"}, {"TBalloonForm", "TForm"}, {"TData", "TForm"}};
  // The font of "TData"; no "TData" form at all when none.
  std::optional<std::vector<std::uint8_t>> font;
  // Form classes whose stream is cut in half: the class is there, its form
  // cannot be read.
  std::vector<std::string> cut_forms;
};

// The whole PE file.
std::vector<std::uint8_t> menu_program_bytes(const MenuProgramSpec& spec);

}  // namespace torvane::test
