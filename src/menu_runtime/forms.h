#pragma once
// Live menu screens and dialogs: a Form built from one Delphi form of the
// menu program, its controls as Widgets, and the form's input handling.
//
// A form's widgets are its components in pre-order; every widget rectangle
// is in canvas coordinates (800x600). Handler names (OnClick, OnChange, or a
// widget's own name) are bound to callables by the menu screens.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/canvas.h"
#include "menu_runtime/canvas.h"
#include "platform/sys.h"
#include "plix/inifile.h"
#include "res/image.h"
#include "winfiles/delphi.h"
#include "winfiles/dfm.h"

namespace torvane {

enum class WidgetKind : std::int32_t {
  None = 0,
  Image = 1,        // TImage
  Label = 2,        // TLabel, TKelvLinkLabel
  Button = 3,       // TGDIButton
  RadioButton = 4,  // TGDIRadioButton
  CheckBox = 5,     // TGDICheckBox
  Graphic = 6,      // TGDIGraphic
  Edit = 7,         // TEdit
  Slider = 8,       // TKelvGraphicSlider
};

// The widget kind a Delphi class makes (exact class name); None for every
// class that makes no widget.
WidgetKind widget_kind_of_class(std::string_view class_name);

// Picture indices of a button-like widget.
inline constexpr std::size_t kPictureUp = 0;
inline constexpr std::size_t kPictureHover = 1;
inline constexpr std::size_t kPictureDown = 2;
inline constexpr std::size_t kPictureFocus = 3;
inline constexpr std::size_t kPictureDisabled = 4;
inline constexpr std::size_t kPictureCount = 5;

// What a click or a slider change calls; the menu screens bind one per
// handler name.
using FormHandler = std::function<void()>;

// A widget's Definition to the prefix of its picture files.
using ButtonPictureMap = std::map<std::string, std::string>;

// An extra picture drawn over a form's widgets.
struct FormOverlay {
  SharedImage image;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct Widget {
  std::string name;
  std::string class_name;
  std::string caption;
  std::string definition;  // key into the button picture map
  std::string on_click;
  std::string on_change;
  // The nearest enclosing TGroupBox or TPanel; radio buttons of one group
  // exclude each other.
  std::string group;
  // Up, hover, down, focus, disabled; a slider keeps its thumb at 0.
  SharedImage pictures[kPictureCount];
  SharedImage mask;     // a button's click mask
  SharedImage picture;  // an image's or graphic's picture, a slider's track
  WidgetKind kind = WidgetKind::None;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float font_px = 13.0f;
  std::uint32_t color = 0xFFFFFFFFu;
  std::int32_t max_length = 0;  // 0: no limit
  std::int32_t value = 0;       // slider position 0..100
  std::uint32_t back_color = 0xFFFFFFFFu;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  bool centered = false;
  bool word_wrap = false;
  bool show_caption = false;
  bool caption_middle = false;

  // True when the point lies inside the widget's rectangle.
  bool contains(std::int32_t px, std::int32_t py) const;
};

// One component met while walking a form's object tree, with the offsets
// and group of the containers around it.
struct FormComponent {
  std::string group;
  const DfmObject* object = nullptr;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
};

struct Form {
  std::string class_name;
  std::vector<Widget> widgets;
  std::vector<FormOverlay> overlays;
  // The typed text of a form without an edit widget.
  std::string text;
  SharedImage background;
  std::map<std::string, FormHandler> handlers;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = kCanvasWidth;
  std::int32_t height = kCanvasHeight;
  std::int32_t hover = -1;
  std::int32_t pressed = -1;
  std::int32_t dragged = -1;
  bool is_dialog = false;
  // Clicks are traced on standard output (QX_MENU_TRACE).
  bool trace_clicks = false;

  // Builds this (fresh) form from the form class of the menu program:
  // background, dialog placement, widgets, the "MenuCaps.ini" overrides
  // (`caps`, may be null) and the button pictures (through `images`, read
  // from `from`). False when the class has no readable form; only
  // `class_name` has changed then. A null program is an internal error: it is
  // reported on stderr and the build fails.
  bool build(const DelphiProgram* prog, const Ini* caps, ImageCache& images, const FileSource& from,
             std::string_view class_name, const ButtonPictureMap& picture_map);
  // The same with the menu's resources (program, captions file, pictures).
  bool build(MenuResources& resources, std::string_view class_name, const ButtonPictureMap& picture_map);
  // The same from a form's object tree already loaded. `class_name` must be
  // set first (it picks the pictures and the captions section); `prog` gives
  // the class tree.
  void build_from_tree(const DfmObject& root, const DelphiProgram& prog, const Ini* caps, ImageCache& images,
                       const FileSource& from, const ButtonPictureMap& picture_map);

  // One frame of input: typing into the first visible edit, dragging a
  // slider, the widget under the mouse, and a press and release on the same
  // widget as a click.
  void handle_input(const InputEvent& input);
  // The click of one widget: radio and check-box state, then the handler
  // bound to its OnClick name (or its own name). An index outside the
  // widget list does nothing.
  void click(std::int32_t index);

  // Paints the form: a screen clears the canvas to black first, a dialog is
  // drawn over what is there; then the background, the visible widgets in
  // list order and the overlays. Edit carets blink with the clock.
  void draw(Canvas& canvas, const MenuResources& resources) const;
  // The same at a given time in milliseconds (the caret shows in every odd
  // 500 ms period).
  void draw(Canvas& canvas, const MenuFont& font, std::uint32_t ticks) const;

  // The first widget named exactly `name`; null when there is none.
  Widget* widget(std::string_view name);
  const Widget* widget(std::string_view name) const;
  // The caption of the first edit widget, or `text` without one.
  std::string& edit_text();
};

// A button's state pictures "{prefix}_up.tga", "_hi", "_do", "_fo", "_di"
// and its mask "{prefix}_re.bmp" (a missing one leaves none); the up
// picture, when there is one, gives the button its size.
void load_gdf_button_images(Widget& w, ImageCache& images, const FileSource& from, std::string_view prefix);

// Appends `object` and, in pre-order, its descendants. Children of a
// TGroupBox or TPanel (other than the root) get the container's name as
// their group and its Left and Top added to their offsets.
void collect_components(const DfmObject& root, const DfmObject& object, std::int32_t x_offset,
                        std::int32_t y_offset, const std::string& group, std::vector<FormComponent>& list);

// The C library's base-0 integer reading (blanks, sign, "0x" hexadecimal,
// leading "0" octal, else decimal), saturating to the 64-bit range; 0
// without digits.
std::int64_t parse_c_int(std::string_view text);

// The picture base name of a form class: the class name without its first
// four characters (when longer), lower-cased, cut to eight characters.
std::string background_base_name(std::string_view class_name);

}  // namespace torvane
