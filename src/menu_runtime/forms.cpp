/*
 * Builds the menu's screens from the form trees stored in the menu program and runs them. build
 * loads a form's object tree, flattens it with collect_components (group boxes and panels name the
 * group of their children and shift them by their own position), turns each known class into a
 * Widget, lets the caps ini override captions, positions and fonts, moves widgets into canvas
 * coordinates and loads button pictures. handle_input takes one input event at a time: typing into
 * the first visible edit, slider dragging, hover, and a click when the button is released over the
 * widget it was pressed on. draw paints widgets in list order, so a later widget lies on top,
 * which is why hover and slider picking search the list from its end.
 */
#include "menu_runtime/forms.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>


#include "res/numbers.h"
#include "res/output.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// The room an edit leaves between its border and its text, on either side.
constexpr std::int32_t kEditMargin = 3;

// The sum is taken in 64 bits so it cannot overflow before clamp_to_i32 brings it back to 32.
std::int32_t add_i32(std::int32_t a, std::int32_t b) {
  return clamp_to_i32(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b));
}

const DfmValue* prop(const DfmObject& object, const char* key) {
  auto it = object.props.find(key);
  return it == object.props.end() ? nullptr : &it->second;
}

// Integers give their low 32 bits, floats are truncated; anything else (or
// no value) gives the default.
std::int32_t int_prop(const DfmObject& object, const char* key, std::int32_t def) {
  const DfmValue* v = prop(object, key);
  if (!v) return def;
  // Only the low 32 bits are kept, so 0x1FFFFFFFF gives -1.
  if (v->kind == DfmValueKind::Integer) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v->int_value));
  if (v->kind == DfmValueKind::Float) return truncate_to_i32(v->float_value);
  return def;
}

// Strings and identifiers give their text, anything else "".
std::string text_prop(const DfmObject& object, const char* key) {
  const DfmValue* v = prop(object, key);
  if (v && (v->kind == DfmValueKind::String || v->kind == DfmValueKind::Identifier)) return v->text;
  return {};
}

const DfmValue* bool_prop(const DfmObject& object, const char* key) {
  const DfmValue* v = prop(object, key);
  // A boolean carries its value in int_value, which make_widget tests against 0.
  return v && v->kind == DfmValueKind::Boolean ? v : nullptr;
}

// An integer colour with the alpha byte set; none for other kinds.
std::optional<std::uint32_t> colour_prop(const DfmObject& object, const char* key) {
  const DfmValue* v = prop(object, key);
  // Only the alpha byte is set: 0x0000FF gives 0xFF0000FF.
  if (v && v->kind == DfmValueKind::Integer) return static_cast<std::uint32_t>(v->int_value) | kOpaque;
  return std::nullopt;
}

bool has_pixels(const SharedImage& image) { return image && !image->pixels.empty(); }

// The root never counts as a container, so its own Left and Top never shift its widgets.
bool is_container(const DfmObject& root, const DfmObject& object) {
  return &object != &root && (object.class_name == "TGroupBox" || object.class_name == "TPanel");
}

// Font sizes in points to pixels at 96 dots per inch.
float points_to_px(std::int32_t points) { return static_cast<float>(points) * 96.0f / 72.0f; }

std::uint32_t caps_colour(std::string_view text) {
  // "0x00ffffff" gives 0xFFFFFFFF; a negative value keeps its two's-complement low 32 bits.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(parse_c_int(text))) | kOpaque;
}

Widget make_widget(const FormComponent& component, WidgetKind kind, ImageCache& images, const FileSource& from) {
  const DfmObject& o = *component.object;
  Widget w;
  w.name = o.name;
  w.class_name = o.class_name;
  w.kind = kind;
  w.group = component.group;
  w.x = int_prop(o, "Left", 0);
  w.y = int_prop(o, "Top", 0);
  w.width = int_prop(o, "Width", 0);
  w.height = int_prop(o, "Height", 0);
  if (const DfmValue* v = bool_prop(o, "Visible")) w.visible = v->int_value != 0;
  if (const DfmValue* v = bool_prop(o, "Enabled")) w.enabled = v->int_value != 0;
  if (const DfmValue* v = bool_prop(o, "Checked")) w.checked = v->int_value != 0;
  w.caption = text_prop(o, "Caption");
  w.definition = text_prop(o, "Definition");
  // "Unit.gdfBtnOk" becomes "gdfBtnOk", the key looked up in the picture map in build_from_tree.
  if (auto dot = w.definition.rfind('.'); dot != std::string::npos) w.definition.erase(0, dot + 1);
  w.on_click = text_prop(o, "OnClick");
  w.max_length = int_prop(o, "MaxLength", 0);
  w.on_change = text_prop(o, "OnChange");
  if (kind == WidgetKind::Slider) {
    // A slider wider than 150 pixels gets the long track picture.
    w.picture = images.get(from, w.width > 150 ? "slidelon.bmp" : "slidesho.bmp");
    w.pictures[kPictureUp] = images.get(from, "slider.bmp");
  }
  if (auto c = colour_prop(o, "Color")) w.back_color = *c;
  // An edit starts empty with black text; a Font.Color read below still replaces the colour.
  if (kind == WidgetKind::Edit) {
    w.caption.clear();
    w.color = kOpaque;
  }
  // Font.Height is taken by its absolute value, 13 pixels when absent; the 64-bit abs keeps the
  // smallest int32 from overflowing.
  w.font_px = static_cast<float>(std::abs(static_cast<std::int64_t>(int_prop(o, "Font.Height", -13))));
  // A Font.Color that is present but not an integer gives white.
  if (prop(o, "Font.Color")) w.color = colour_prop(o, "Font.Color").value_or(kWhite);
  if (const DfmValue* v = bool_prop(o, "WordWrap")) w.word_wrap = v->int_value != 0;
  w.centered = text_prop(o, "Alignment") == "taCenter";
  // Anchor labels only mark positions; a caption equal to the name is the
  // designer's placeholder.
  if (kind == WidgetKind::Label && (w.caption == w.name || (w.name.size() > 5 && w.name.starts_with("lblAnc")))) {
    w.caption.clear();
  }
  return w;
}

void apply_caps(const Ini& caps, const std::string& section, std::vector<Widget>& widgets) {
  // Every label first gets the caps default colour and size; the per-widget keys in the form's own
  // section are applied after, so they win.
  const std::uint32_t label_colour = caps_colour(caps.get_string("DEFAULT", "FontColor", "0x00ffffff"));
  float label_px = 16.0f;
  if (const IniLine* line = caps.find("DEFAULT", "FontSize")) {
    // FontSize is in points: 12 gives 16 pixels; 16 pixels when absent or not a number.
    if (auto v = parse_int(line->value)) label_px = points_to_px(*v);
  }
  for (Widget& w : widgets) {
    if (w.kind == WidgetKind::Label) {
      w.color = label_colour;
      w.font_px = label_px;
    }
    auto line = [&](const char* property) { return caps.find(section, w.name + "." + property); };
    if (const IniLine* l = line("Caption")) w.caption = l->value;
    // A Left or Top that does not parse places the widget at 0, not at the form's value.
    if (const IniLine* l = line("Left")) w.x = parse_int(l->value).value_or(0);
    if (const IniLine* l = line("Top")) w.y = parse_int(l->value).value_or(0);
    if (const IniLine* l = line("FontSize")) w.font_px = points_to_px(parse_int(l->value).value_or(0));
    if (const IniLine* l = line("FontColor")) w.color = caps_colour(l->value);
  }
}

void trace_line(const std::string& line) {
  write_stdout(line);
}

// Where the UTF-8 character that starts at `i` ends.
std::size_t next_char(std::string_view text, std::size_t i) {
  ++i;
  while (i < text.size() && (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // Counts characters, not bytes; a stray continuation byte at the start counts as one.
  for (std::size_t i = 0; i < text.size(); i = next_char(text, i)) ++n;
  return n;
}

void remove_last_char(std::string& text) {
  if (text.empty()) return;
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

// True when the click mask lets a click at (dx, dy) of the widget through:
// outside the mask, or on a colour other than its bottom-left pixel's.
bool mask_hit(const Image& mask, std::int64_t dx, std::int64_t dy) {
  const std::int64_t mw = mask.width, mh = mask.height;
  if (dx >= mw || dy >= mh) return true;
  // A mask whose pixel buffer is smaller than its size lets every click through.
  if (mask.pixels.size() < static_cast<std::size_t>(mw * mh)) return true;
  constexpr std::uint32_t kRgb = 0x00FFFFFFu;
  // The bottom-left pixel's colour marks the parts that do not take clicks; alpha is ignored in
  // the comparison.
  std::uint32_t corner = mask.pixels[static_cast<std::size_t>((mh - 1) * mw)];
  std::uint32_t at = mask.pixels[static_cast<std::size_t>(dy * mw + dx)];
  return (at & kRgb) != (corner & kRgb);
}

bool clickable(const Widget& w) {
  switch (w.kind) {
    case WidgetKind::Button:
    case WidgetKind::RadioButton:
    case WidgetKind::CheckBox: return true;
    // A label takes clicks only when it names an OnClick handler.
    case WidgetKind::Label: return !w.on_click.empty();
    default: return false;
  }
}

void draw_picture(Canvas& canvas, const SharedImage& image, std::int32_t x, std::int32_t y) {
  if (image) blit(canvas, *image, x, y, 1.0f);
}

// The picture a button-like widget shows: disabled, down (pressed on it, or
// checked), hover or up, falling back to up when that state has none.
const SharedImage& state_picture(const Widget& w, bool hovered, bool pressed) {
  std::size_t state = kPictureUp;
  if (!w.enabled) state = kPictureDisabled;
  else if ((hovered && pressed) || w.checked) state = kPictureDown;
  else if (hovered) state = kPictureHover;
  // Disabled wins over checked and hover, and any state without pixels shows the up picture.
  return has_pixels(w.pictures[state]) ? w.pictures[state] : w.pictures[kPictureUp];
}

// Half the room that a text of that width leaves in the widget.
std::int32_t centring_offset(const Widget& w, const MenuFont& font, std::string_view text) {
  // Width 100 and text 60 wide give 20; a text wider than the widget gives a negative offset, so
  // it overflows evenly on both sides.
  return truncate_to_i32((static_cast<float>(w.width) - font.text_width(text, w.font_px)) * 0.5f);
}

// The top of one text line centred vertically in the widget.
std::int32_t middle_top(const Widget& w) {
  // Height 30 with a 16 px font gives y + 7.
  return clamp_to_i32(w.y + (static_cast<std::int64_t>(w.height) - truncate_to_i32(w.font_px)) / 2);
}

void draw_label(Canvas& canvas, const MenuFont& font, const Widget& w) {
  if (w.caption.empty()) return;
  std::vector<std::string> lines =
      w.word_wrap ? font.wrap_text(w.caption, w.font_px, static_cast<float>(w.width)) : std::vector{w.caption};
  for (std::size_t j = 0; j < lines.size(); ++j) {
    // Lines are 1.15 font heights apart: at 16 px they start 0, 18 and 36 pixels down.
    const std::int32_t dy = truncate_to_i32(static_cast<float>(j) * w.font_px * 1.15f);
    const std::int32_t dx = w.centered ? centring_offset(w, font, lines[j]) : 0;
    draw_text(canvas, font, add_i32(w.x, dx), add_i32(w.y, dy), lines[j], w.font_px, w.color);
  }
}

void draw_edit(Canvas& canvas, const MenuFont& font, const Widget& w, std::uint32_t ticks) {
  blend_rect(canvas, w.x, w.y, w.width, w.height, w.back_color, 1.0f);
  // The caret shows for 500 ms in every 1000: from 500 to 999, 1500 to 1999 and so on.
  const bool caret = (ticks / 500) % 2 == 1;
  // The text stays inside the edit. Once it and its caret no longer fit
  // between the margins, it scrolls left, as a Windows edit does, so that
  // the caret at its end stays in sight; the blinking caret always takes
  // its room, so the text does not jump.
  const double room = static_cast<double>(w.width) - 2.0 * kEditMargin;
  const double wide = font.text_width(w.caption + "_", w.font_px);
  // Width 100 leaves room 94; text with caret 100.4 wide scrolls by ceil(6.4) = 7 pixels.
  const std::int64_t scroll = wide > room ? truncate_to_i32(std::ceil(wide - room)) : 0;
  draw_text(canvas, font, clamp_to_i32(std::int64_t{w.x} + kEditMargin - scroll), middle_top(w),
            caret ? w.caption + "_" : w.caption, w.font_px, w.color, ClipRect{w.x, w.y, w.width, w.height});
}

void draw_slider(Canvas& canvas, const Widget& w) {
  draw_picture(canvas, w.picture, w.x, w.y);
  const SharedImage& thumb = w.pictures[kPictureUp];
  if (!thumb) return;
  // Width 200, thumb 20 and value 50 put the thumb at x + 90; values outside 0..100 are clamped.
  const std::int64_t v = std::clamp(w.value, 0, 100);
  const std::int64_t travel = static_cast<std::int64_t>(w.width) - thumb->width;
  draw_picture(canvas, thumb, clamp_to_i32(w.x + travel * v / 100), w.y);
}

void draw_button(Canvas& canvas, const MenuFont& font, const Widget& w, bool hovered, bool pressed) {
  draw_picture(canvas, state_picture(w, hovered, pressed), w.x, w.y);
  if (!w.show_caption || w.caption.empty()) return;
  // Without caption_middle the caption sits with its top one font height plus 12 pixels above the
  // bottom edge.
  const std::int32_t top =
      w.caption_middle ? middle_top(w)
                       : clamp_to_i32(static_cast<std::int64_t>(w.y) + w.height - truncate_to_i32(w.font_px) - 12);
  // A caption wider than its button is cut at the button's edges, as a
  // Windows button cuts its own: centred, it loses as much on either side.
  draw_text(canvas, font, add_i32(w.x, centring_offset(w, font, w.caption)), top, w.caption, w.font_px, w.color,
            ClipRect{w.x, w.y, w.width, w.height});
}

// The first widget of the list named exactly `name`, or null.
template <typename Widgets>
auto first_named(Widgets& widgets, std::string_view name) -> decltype(widgets.data()) {
  auto it = std::find_if(widgets.begin(), widgets.end(), [name](const Widget& w) { return w.name == name; });
  return it == widgets.end() ? nullptr : &*it;
}

}  // namespace

void load_gdf_button_images(Widget& w, ImageCache& images, const FileSource& from, std::string_view prefix) {
  // Every picture slot gets a file name of prefix, suffix and ".tga", even when no such file
  // exists; state_picture falls back to up for any slot without pixels.
  static constexpr const char* kSuffixes[kPictureCount] = {"_up", "_hi", "_do", "_fo", "_di"};
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    w.pictures[i] = images.get(from, fmt::format("{}{}.tga", prefix, kSuffixes[i]));
  }
  w.mask = images.get(from, fmt::format("{}_re.bmp", prefix));
  // With an up picture the button takes its size, replacing the form's Width and Height.
  if (const SharedImage& up = w.pictures[kPictureUp]; has_pixels(up)) {
    w.width = clamp_to_i32(up->width);
    w.height = clamp_to_i32(up->height);
  }
}

WidgetKind widget_kind_of_class(std::string_view class_name) {
  // Classes missing from this map give None, and build_from_tree makes no widget for them.
  static const std::map<std::string_view, WidgetKind> kClasses = {
      {"TImage", WidgetKind::Image},          {"TLabel", WidgetKind::Label},
      {"TKelvLinkLabel", WidgetKind::Label},  {"TGDIButton", WidgetKind::Button},
      {"TGDIRadioButton", WidgetKind::RadioButton}, {"TGDICheckBox", WidgetKind::CheckBox},
      {"TGDIGraphic", WidgetKind::Graphic},   {"TEdit", WidgetKind::Edit},
      {"TKelvGraphicSlider", WidgetKind::Slider},
  };
  auto it = kClasses.find(class_name);
  return it == kClasses.end() ? WidgetKind::None : it->second;
}

bool Widget::contains(std::int32_t px, std::int32_t py) const {
  const std::int64_t mx = px, my = py;
  // Half-open in 64 bits: x 10 and width 5 contain 10 to 14, and x + width cannot overflow.
  return x <= mx && mx < static_cast<std::int64_t>(x) + width && y <= my && my < static_cast<std::int64_t>(y) + height;
}

std::string background_base_name(std::string_view class_name) {
  std::string_view rest = class_name;
  // Drops the first four characters when the name is longer, lower-cases the rest and keeps eight:
  // "TfrmMainMenu" gives "mainmenu".
  std::size_t head = first_chars(class_name, 4).size();
  if (head < class_name.size()) rest.remove_prefix(head);
  return first_chars(to_ascii_lower(rest), 8);
}

// Leading blanks, then a sign, then base 16 after "0x" only when a hex digit follows, base 8 after
// a leading 0, else base 10; parsing stops at the first non-digit. "0x1F" gives 31, "017" gives
// 15, "0x" gives 0 and text without digits gives 0.
std::int64_t parse_c_int(std::string_view text) {
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  auto hex_digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hex_digit(text[i + 2])) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    base = 8;
  }
  auto digit = [base](char c) -> int {
    int d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    return d < base ? d : -1;
  };
  // The magnitude saturates just above the largest negative value's.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int d = digit(text[i]);
    if (d < 0) break;
    // magnitude * base + d would pass kLimit exactly when magnitude > (kLimit - d) / base; once
    // saturated it stays at kLimit.
    if (magnitude > (kLimit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) magnitude = kLimit;
    else magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // A magnitude of kLimit is exactly the smallest int64 when negative and clamps to the largest
  // when positive.
  if (negative) return magnitude >= kLimit ? kMin : -static_cast<std::int64_t>(magnitude);
  return magnitude >= kLimit ? kMax : static_cast<std::int64_t>(magnitude);
}

void collect_components(const DfmObject& root, const DfmObject& object, std::int32_t x_offset,
                        std::int32_t y_offset, const std::string& group, std::vector<FormComponent>& list) {
  // Walked with an explicit stack: merged trees may nest deeper than any
  // single stream.
  std::vector<FormComponent> stack{{group, &object, x_offset, y_offset}};
  // The list comes out in preorder, each parent before its children, so later children are drawn
  // above earlier ones.
  while (!stack.empty()) {
    FormComponent c = std::move(stack.back());
    stack.pop_back();
    const DfmObject& o = *c.object;
    // Children of a container get its name as group and its Left and Top added; children of any
    // other object inherit the parent's group and offsets.
    FormComponent inner{c.group, nullptr, c.x_offset, c.y_offset};
    if (is_container(root, o)) {
      inner.group = o.name;
      inner.x_offset = add_i32(c.x_offset, int_prop(o, "Left", 0));
      inner.y_offset = add_i32(c.y_offset, int_prop(o, "Top", 0));
    }
    list.push_back(std::move(c));
    // Pushed in reverse so they are popped, and listed, in their stored order.
    for (auto it = o.children.rbegin(); it != o.children.rend(); ++it) {
      inner.object = &*it;
      stack.push_back(inner);
    }
  }
}

bool Form::build(const DelphiProgram* prog, const Ini* caps, ImageCache& images, const FileSource& from,
                 std::string_view name, const ButtonPictureMap& picture_map) {
  class_name = std::string(name);
  if (!prog) {
    write_stderr("menu: internal error: MenuResources::prog\n");
    return false;
  }
  // When the form is not found the result is false and only the class name has been set.
  std::optional<DfmObject> root = prog->load_form(class_name);
  if (!root) return false;
  build_from_tree(*root, *prog, caps, images, from, picture_map);
  return true;
}

bool Form::build(MenuResources& resources, std::string_view name, const ButtonPictureMap& picture_map) {
  return build(resources.prog.get(), resources.caps.get(), resources.images, resources.source, name, picture_map);
}

void Form::build_from_tree(const DfmObject& root, const DelphiProgram& prog, const Ini* caps, ImageCache& images,
                           const FileSource& from, const ButtonPictureMap& picture_map) {
  // Background and dialog placement.
  const std::string base = background_base_name(class_name);
  // These three forms use the shared "popempty" picture as their dialog picture.
  const bool shared_popup =
      class_name == "TfrmDoubleKeys" || class_name == "TfrmInternetDlg" || class_name == "TfrmDeletePlayer";
  SharedImage dialog_picture = images.get(from, fmt::format("{}.tga", shared_popup ? "popempty" : base));
  background = images.get(from, fmt::format("{}.bmp", base));
  width = int_prop(root, "ClientWidth", kCanvasWidth);
  height = int_prop(root, "ClientHeight", kCanvasHeight);
  is_dialog = false;
  std::set<std::string> seen;  // a damaged class tree may loop
  // Walks up the parent classes; the upper-cased names in seen stop the walk at the first repeat,
  // and an empty name ends it.
  for (std::string n = class_name; !n.empty() && !is_dialog && seen.insert(to_ascii_upper(n)).second;
       n = prog.parent_class(n)) {
    is_dialog = n == "TBalloonForm" || n == "TfrmCoolDialog";
  }
  // A dialog takes its picture's size when it has one and is centred: a 400-wide dialog on a
  // 640-wide canvas gets x 120.
  if (is_dialog) {
    if (has_pixels(dialog_picture)) {
      width = clamp_to_i32(dialog_picture->width);
      height = clamp_to_i32(dialog_picture->height);
      background = dialog_picture;
    }
    x = clamp_to_i32((static_cast<std::int64_t>(kCanvasWidth) - width) / 2);
    y = clamp_to_i32((static_cast<std::int64_t>(kCanvasHeight) - height) / 2);
  }

  // Widgets.
  std::vector<FormComponent> components;
  collect_components(root, root, 0, 0, "", components);
  std::vector<const FormComponent*> placed;
  for (const FormComponent& c : components) {
    // The root is the first component and is never a widget.
    if (c.object == &root) continue;
    WidgetKind kind = widget_kind_of_class(c.object->class_name);
    if (kind == WidgetKind::None) continue;
    widgets.push_back(make_widget(c, kind, images, from));
    // placed runs parallel to widgets: placed[i] is the component of widgets[i], a pointer into
    // components that lives only in this function.
    placed.push_back(&c);
  }
  // Caps are applied before the offsets below, so a caps Left or Top is also taken relative to its
  // container and the form.
  if (caps) apply_caps(*caps, class_name, widgets);
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    Widget& w = widgets[i];
    // A dialog's OK button without a Definition gets the dialog OK pictures.
    if (is_dialog && w.name == "btnOk1" && w.definition.empty()) w.definition = "gdfBtnOkDlg";
    // Widget positions become canvas coordinates: own position plus container offsets plus the
    // form's position.
    w.x = add_i32(w.x, add_i32(placed[i]->x_offset, x));
    w.y = add_i32(w.y, add_i32(placed[i]->y_offset, y));
    if (auto it = picture_map.find(w.definition); it != picture_map.end()) {
      load_gdf_button_images(w, images, from, it->second);
    }
  }
}

void Form::handle_input(const InputEvent& input) {
  // The count is capped to int32 so that every index fits dragged, hover and pressed, which use -1
  // for none.
  const auto count =
      static_cast<std::int32_t>(std::min<std::size_t>(widgets.size(), std::numeric_limits<std::int32_t>::max()));
  auto valid = [count](std::int32_t i) { return i >= 0 && i < count; };

  // Typing goes to the first visible edit.
  for (Widget& w : widgets) {
    if (w.kind != WidgetKind::Edit || !w.visible) continue;
    // Each backspace removes one whole UTF-8 character.
    for (std::int32_t i = 0; i < input.backspaces && !w.caption.empty(); ++i) remove_last_char(w.caption);
    const std::string_view text = input.text;
    std::size_t length = char_count(w.caption);
    const auto limit = static_cast<std::size_t>(std::max(w.max_length, 0));
    for (std::size_t i = 0, end = 0; i < text.size(); i = end) {
      end = next_char(text, i);
      // Single-byte control characters are dropped; the limit counts characters, and MaxLength 0
      // or below means none.
      if (end - i == 1 && static_cast<std::uint8_t>(text[i]) < 32) continue;
      if (w.max_length != 0 && length >= limit) continue;
      w.caption.append(text.substr(i, end - i));
      ++length;
    }
    // Only the first visible edit ever takes typing.
    break;
  }

  // Sliders follow the mouse from the press until the button is let go.
  if (input.button_pressed) {
    dragged = -1;
    // A press picks the last, and so topmost, visible slider under the mouse.
    for (std::int32_t i = count - 1; i >= 0; --i) {
      const Widget& w = widgets[static_cast<std::size_t>(i)];
      if (w.kind == WidgetKind::Slider && w.visible && w.contains(input.mouse_x, input.mouse_y)) {
        dragged = i;
        break;
      }
    }
  }
  if (valid(dragged) && (input.button_pressed || input.button_held || input.button_released)) {
    Widget& w = widgets[static_cast<std::size_t>(dragged)];
    const bool has_thumb = has_pixels(w.pictures[kPictureUp]);
    // Without a thumb picture the thumb counts as 6 pixels wide.
    const std::int64_t thumb = has_thumb ? w.pictures[kPictureUp]->width : 6;
    std::int32_t v = 0;
    // The track must be wider than the thumb, else the value is 0 and nothing is divided by 0.
    // Width 200, thumb 20, x 100, mouse 210: offset 100, value 100 * 100 / 180 = 55.
    if (has_thumb ? thumb < w.width : w.width >= 7) {
      const std::int64_t offset = static_cast<std::int64_t>(input.mouse_x) - thumb / 2 - w.x;
      v = static_cast<std::int32_t>(std::clamp<std::int64_t>(offset * 100 / (w.width - thumb), 0, 100));
    }
    if (v != w.value) {
      w.value = v;
      if (auto it = handlers.find(w.on_change); it != handlers.end() && it->second) {
        // A copy, as in click, so that the handler may rebind its own name.
        FormHandler handler = it->second;
        handler();
      }
    }
  }
  // The drag ends on any event without the button held, after that event has still moved the
  // value.
  if (!input.button_held) dragged = -1;

  // The widget under the mouse: the topmost clickable one whose mask lets
  // the point through.
  hover = -1;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    const Widget& w = widgets[static_cast<std::size_t>(i)];
    // Only a clickable, visible and enabled widget can be hovered; its mask, when it has pixels,
    // can let the point fall through to widgets below.
    if (!clickable(w) || !w.visible || !w.enabled || !w.contains(input.mouse_x, input.mouse_y)) continue;
    if (has_pixels(w.mask) && !mask_hit(*w.mask, static_cast<std::int64_t>(input.mouse_x) - w.x,
                                        static_cast<std::int64_t>(input.mouse_y) - w.y)) {
      continue;
    }
    hover = i;
    break;
  }

  if (input.button_pressed) pressed = hover;
  if (input.button_released) {
    if (trace_clicks) {
      trace_line(fmt::format("menu: click at {},{} on {} (pressed {})\n", input.mouse_x, input.mouse_y,
                             valid(hover) ? widgets[static_cast<std::size_t>(hover)].name : "nothing", pressed));
    }
    // A click needs the release over the same widget as the press, so moving off before releasing
    // cancels it.
    if (pressed != -1 && pressed == hover) click(pressed);
    pressed = -1;
  }
}

void Form::click(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= widgets.size()) return;
  Widget& w = widgets[static_cast<std::size_t>(index)];
  // Checking a radio button unchecks every other one of its group, the name of its enclosing
  // container.
  if (w.kind == WidgetKind::RadioButton) {
    for (Widget& other : widgets) {
      if (other.kind == WidgetKind::RadioButton && other.group == w.group) other.checked = false;
    }
    w.checked = true;
  } else if (w.kind == WidgetKind::CheckBox) {
    w.checked = !w.checked;
  }
  // The handler is looked up by the OnClick name, or by the widget's own name when that is empty.
  const std::string& handler_name = w.on_click.empty() ? w.name : w.on_click;
  auto it = handlers.find(handler_name);
  const bool bound = it != handlers.end() && it->second;
  if (trace_clicks) {
    trace_line(
        fmt::format("menu: {} clicked {} ({}){}\n", class_name, w.name, w.on_click, bound ? "" : ": no handler"));
  }
  if (bound) {
    // A copy, so that the handler may rebind its own name.
    FormHandler handler = it->second;
    handler();
  }
}

void Form::draw(Canvas& canvas, const MenuResources& resources) const {
  draw(canvas, resources.font, Platform::ticks());
}

void Form::draw(Canvas& canvas, const MenuFont& font, std::uint32_t ticks) const {
  // A dialog draws over what the canvas already shows; any other form first clears it to black.
  if (!is_dialog) std::fill(canvas.pixels.begin(), canvas.pixels.end(), kOpaque);
  draw_picture(canvas, background, x, y);
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const Widget& w = widgets[i];
    if (!w.visible) continue;
    switch (w.kind) {
      case WidgetKind::Image:
      case WidgetKind::Graphic: draw_picture(canvas, w.picture, w.x, w.y); break;
      case WidgetKind::Label: draw_label(canvas, font, w); break;
      case WidgetKind::Edit: draw_edit(canvas, font, w, ticks); break;
      case WidgetKind::Slider: draw_slider(canvas, w); break;
      case WidgetKind::Button:
      case WidgetKind::RadioButton:
      case WidgetKind::CheckBox: {
        const auto index = static_cast<std::int64_t>(i);
        // Button states come from the hover and pressed indices that handle_input keeps.
        draw_button(canvas, font, w, hover == index, pressed == index);
        break;
      }
      case WidgetKind::None: break;
    }
  }
  // Overlays are drawn last, above every widget.
  for (const FormOverlay& overlay : overlays) draw_picture(canvas, overlay.image, overlay.x, overlay.y);
}

Widget* Form::widget(std::string_view name) { return first_named(widgets, name); }

const Widget* Form::widget(std::string_view name) const { return first_named(widgets, name); }

// The first edit's caption, visible or not; a form without an edit gives its own text instead.
std::string& Form::edit_text() {
  for (Widget& w : widgets) {
    if (w.kind == WidgetKind::Edit) return w.caption;
  }
  return text;
}

}  // namespace torvane
