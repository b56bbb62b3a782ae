/*
 * Checks how Form::build turns a Delphi form stream into a positioned widget list, using a class
 * tree, a picture cache, an optional "MenuCaps.ini" and a button picture map. Most tests assemble
 * a program in memory through MenuFixture. Forms and classes go into a PeBuilder, the program is
 * loaded from its bytes on the first build, and pictures go straight into the ImageCache, so any
 * other name is a miss. DfmWriter streams are written in pre-order: an empty property name closes
 * each property list and end() closes each child list. One test reads a game folder on disk and
 * clicks a button, and the last checks parse_c_int alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "menu_runtime/forms.h"
#include "support/dfm_writer.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/menu_fixtures.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::DfmWriter;
using test::PeBuilder;

// Every picture has the same fill, so tests tell pictures apart only by size and by which shared
// pointer a field holds.
SharedImage picture(std::uint32_t w, std::uint32_t h) { return test::solid_picture(w, h, 0xFF102030u); }

// A menu program with form streams and a class tree, and a picture cache
// filled in memory (no archive, no folder: every other name is a miss).
struct MenuFixture {
  // Holds the resources and class list that make up the program bytes; changes after the first
  // build are not seen, because prog is loaded only once.
  PeBuilder builder;
  // Empty until the first build loads it from builder.
  DelphiProgram prog;
  // Filled by add_picture; build looks names up here, and the button picture test shows build also
  // records misses here.
  ImageCache images;
  Ini caps;
  // Decides whether build gets &caps or nullptr; a caps file with no matching section still
  // changes labels, so this flag matters on its own.
  bool with_caps = false;
  // Maps a Definition to a file base; it is empty unless a test assigns it.
  ButtonPictureMap picture_map;

  // TForm with an empty parent is the root that the class trees in these tests end at, apart from
  // the TfrmLoop pair.
  MenuFixture() { add_class("TForm", ""); }

  void add_form(const std::string& class_name, const std::vector<std::uint8_t>& stream) {
    // The resource is named after the class, which is how build finds the form for a class name.
    builder.resources.push_back({class_name, 0, 10, 0x409, stream});
  }
  void add_class(const std::string& name, const std::string& parent) { builder.classes.push_back({name, parent}); }
  void add_picture(const std::string& name, SharedImage img) { images.images[name] = std::move(img); }
  void set_caps(const std::string& text) {
    // Parsed from raw bytes, as the ini would be read from a file.
    caps.parse(std::vector<std::uint8_t>(text.begin(), text.end()));
    with_caps = true;
  }
  Form build(const std::string& class_name, bool expect = true) {
    // Loads the program once and reuses it after that, so every add_form and add_class call must
    // come before the first build.
    if (prog.resources.empty()) {
      EXPECT_TRUE(prog.load_bytes(builder.build().bytes));
    }
    Form form;
    // The result is checked against expect, but the form is returned either way, so failure tests
    // can inspect what a failed build leaves.
    EXPECT_EQ(form.build(&prog, with_caps ? &caps : nullptr, images, {}, class_name, picture_map), expect);
    return form;
  }
};

// A form with no properties whose children are written by `body`.
template <typename Body>
std::vector<std::uint8_t> form_stream(std::string_view class_name, Body body) {
  // Writes the root object and ends its property list at once with the empty name. Then body
  // writes the children, and end() closes the child list.
  DfmWriter w;
  w.object(class_name, "form").name("");
  body(w);
  w.end();
  return w.bytes();
}

std::vector<std::uint8_t> empty_form(std::string_view class_name) {
  // No properties and no children, so the form gets only defaults plus whatever its class name and
  // the picture cache give.
  return form_stream(class_name, [](DfmWriter&) {});
}

// ---- Background, size and dialog placement ----------------------------------

TEST(BackgroundNameTest, DropsThePrefixLowerCasesAndCuts) {
  // A leading "Tfrm" is dropped and the rest is lower-cased and cut to eight characters:
  // "TfrmMainScreen" becomes "mainscreen" and then "mainscre". Without the prefix the T stays, as
  // in "tabc". The last case keeps the non-ASCII letter unchanged and counts it as one of the
  // eight characters.
  struct Case {
    const char* class_name;
    const char* base;
  } cases[] = {
      {"TfrmMainScreen", "mainscre"}, {"TAbc", "tabc"},   {"TfrmAB", "ab"},
      {"T", "t"},                     {"", ""},           {"TfrmÄBCdefghij", "Äbcdefgh"},
  };
  // A failing case prints its class name.
  for (const auto& c : cases) EXPECT_EQ(background_base_name(c.class_name), c.base) << c.class_name;
}

TEST(FormBuildTest, ScreensUseTheirBmpBackgroundAndClientSize) {
  MenuFixture f;
  // Screens append ".bmp" to the base name to find their background.
  f.add_picture("mainscre.bmp", picture(800, 600));
  f.add_picture("tabc.bmp", picture(4, 4));
  f.add_picture("mainscre.tga", picture(10, 10));  // not a dialog: never used
  f.add_form("TfrmMainScreen", empty_form("TfrmMainScreen"));
  DfmWriter sized;
  // The written client size wins over the size of the 4 by 4 background picture.
  sized.object("TAbc", "abc").name("ClientWidth").int16(640).name("ClientHeight").int16(480).name("").end();
  f.add_form("TAbc", sized.bytes());
  f.add_class("TfrmMainScreen", "TForm");

  Form main = f.build("TfrmMainScreen");
  EXPECT_EQ(main.background, f.images.images["mainscre.bmp"]);
  EXPECT_FALSE(main.is_dialog);
  // Screens are not moved, so x stays 0.
  EXPECT_EQ(main.x, 0);
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);

  Form abc = f.build("TAbc");
  EXPECT_EQ(abc.background, f.images.images["tabc.bmp"]);
  EXPECT_EQ(abc.width, 640);
  EXPECT_EQ(abc.height, 480);
  EXPECT_EQ(abc.x, 0);
}

TEST(FormBuildTest, ClientSizeFollowsTheIntegerRule) {
  // Each case writes one kind of value for ClientWidth. Floats are truncated toward zero (640.7
  // gives 640, -20.9 gives -20) and saturate at the int32 maximum. The 64-bit 0x100000280, which
  // is 2^32 + 640, gives 640, so wide integers keep only their low 32 bits. Strings and booleans
  // are ignored, and the width stays at the default 800.
  struct Case {
    const char* label;
    void (*write)(DfmWriter&);
    std::int32_t width;
  } cases[] = {
      {"float", [](DfmWriter& w) { w.extended(0xA02CCCCCCCCCCCCDull, 0x4008); }, 640},  // 640.7
      {"negative float", [](DfmWriter& w) { w.single(-20.9f); }, -20},
      {"huge float", [](DfmWriter& w) { w.single(1e12f); }, std::numeric_limits<std::int32_t>::max()},
      {"string", [](DfmWriter& w) { w.string("640"); }, 800},
      {"64-bit integer", [](DfmWriter& w) { w.int64(0x100000280ll); }, 640},
      {"boolean", [](DfmWriter& w) { w.boolean(true); }, 800},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh fixture, because a fixture loads its program only once.
    MenuFixture f;
    DfmWriter w;
    w.object("TfrmSized", "sized").name("ClientWidth");
    c.write(w);
    w.name("").end();
    f.add_form("TfrmSized", w.bytes());
    EXPECT_EQ(f.build("TfrmSized").width, c.width) << c.label;
  }
}

struct DialogFixture : MenuFixture {
  // The chain TfrmDeletePlayer, TfrmMiddle, TfrmCoolDialog, TForm makes the form a dialog through
  // an ancestor two levels up. The form has a 300 by 101 client size and the base name "deletepl".
  DialogFixture() {
    add_class("TfrmCoolDialog", "TForm");
    add_class("TfrmMiddle", "TfrmCoolDialog");
    add_class("TfrmDeletePlayer", "TfrmMiddle");
    DfmWriter w;
    w.object("TfrmDeletePlayer", "frmDeletePlayer").name("ClientWidth").int16(300).name("ClientHeight").int16(101);
    w.name("").end();
    add_form("TfrmDeletePlayer", w.bytes());
    add_picture("deletepl.bmp", picture(2, 2));
  }
};

// With its popup picture a dialog takes that picture's size and background;
// without it, its client size and ".bmp" background. Centred either way.
TEST(FormBuildTest, DialogsAreCentred) {
  // Both cases centre the dialog on the 800 by 600 screen. With the 400 by 250 popup, x = (800 -
  // 400) / 2 = 200 and y = (600 - 250) / 2 = 175. Without it the client size gives x = (800 - 300)
  // / 2 = 250 and y = 249.
  struct Case {
    bool popup;
    const char* background;
    std::int32_t width, height, x, y;
  } cases[] = {
      {true, "popempty.tga", 400, 250, 200, 175},
      {false, "deletepl.bmp", 300, 101, 250, 249},  // (600 - 101) / 2 truncated
  };
  for (const auto& c : cases) {
    DialogFixture f;
    // Only the first case supplies popempty.tga, and its presence switches the size source from
    // the client size to the picture.
    if (c.popup) f.add_picture("popempty.tga", picture(400, 250));
    f.add_picture("deletepl.tga", picture(10, 10));  // the shared popup is this class's picture
    Form form = f.build("TfrmDeletePlayer");
    EXPECT_TRUE(form.is_dialog);
    // For this class the popup looked up is popempty.tga, so deletepl.tga is the background in
    // neither case. TfrmPlaced, further down, does use its own placed.tga.
    EXPECT_EQ(form.background, f.images.images[c.background]) << c.background;
    EXPECT_EQ(form.width, c.width);
    EXPECT_EQ(form.height, c.height);
    EXPECT_EQ(form.x, c.x);
    EXPECT_EQ(form.y, c.y);
  }
}

TEST(FormBuildTest, DialogClassesAreFoundUpTheClassTree) {
  MenuFixture f;
  f.add_class("TBalloonForm", "TForm");
  f.add_class("THelpBalloon", "TBalloonForm");
  // TfrmLoop and TfrmLoop2 name each other as parents, so the walk up the tree must stop without
  // ever reaching TForm.
  f.add_class("TfrmLoop", "TfrmLoop2");
  f.add_class("TfrmLoop2", "TfrmLoop");
  f.add_class("TfrmOwnDialog", "TForm");
  for (const char* c : {"THelpBalloon", "TfrmLoop", "TfrmOwnDialog", "TBalloonForm"}) f.add_form(c, empty_form(c));
  // THelpBalloon is a dialog through its parent TBalloonForm, which is a dialog class itself.
  EXPECT_TRUE(f.build("THelpBalloon").is_dialog);
  EXPECT_TRUE(f.build("TBalloonForm").is_dialog);
  EXPECT_FALSE(f.build("TfrmLoop").is_dialog);       // a looping class tree still ends
  EXPECT_FALSE(f.build("TfrmOwnDialog").is_dialog);  // names match exactly, not by pattern
  Form balloon = f.build("THelpBalloon");
  // A dialog with no picture and no client size keeps the default width 800, so centring gives x =
  // (800 - 800) / 2 = 0.
  EXPECT_EQ(balloon.width, 800);
  EXPECT_EQ(balloon.x, 0);
}

TEST(FormBuildTest, AMissingOrBrokenFormLeavesAFreshForm) {
  MenuFixture f;
  DfmWriter broken;
  // The raw byte written after Caption is not a value the form reader accepts, so building this
  // form fails.
  broken.object("TfrmBroken", "b").name("Caption").byte(21).name("").end();
  f.add_form("TfrmBroken", broken.bytes());
  // "TfrmBroken" maps to "broken.bmp", so a background exists; the checks show a failed read still
  // leaves background empty.
  f.add_picture("broken.bmp", picture(2, 2));
  for (const char* name : {"TfrmMissing", "TfrmBroken"}) {
    // TfrmMissing has no resource at all, and both names must make build return false.
    Form form = f.build(name, false);
    // Only the class name is kept. Widgets, background, size and the dialog flag stay as in a
    // fresh Form.
    EXPECT_EQ(form.class_name, name);
    EXPECT_TRUE(form.widgets.empty());
    EXPECT_FALSE(form.background);
    EXPECT_EQ(form.width, 800);
    EXPECT_FALSE(form.is_dialog);
  }
}

TEST(FormBuild, BuildingWithoutTheMenuProgramFailsAndSaysWhy) {
  ImageCache images;
  Form form;
  // build writes its reason to stderr, which is captured here so the test can match it.
  testing::internal::CaptureStderr();
  // A null program pointer, with no caps and an empty picture map.
  EXPECT_FALSE(form.build(nullptr, nullptr, images, {}, "TfrmMainScreen", {}));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("MenuResources::prog"));
  EXPECT_TRUE(form.widgets.empty());
}

// ---- Components and widgets ---------------------------------------------------

std::vector<std::string> names(const Form& form) {
  // Widget names in list order, which is the pre-order of the form tree.
  std::vector<std::string> out;
  for (const Widget& w : form.widgets) out.push_back(w.name);
  return out;
}

// Object with Left and Top and nothing else.
void placed(DfmWriter& w, std::string_view cls, std::string_view name, std::int32_t left, std::int32_t top) {
  // Ends the property list but leaves the object open, so the caller writes any children and then
  // end().
  w.object(cls, name).name("Left").int32(left).name("Top").int32(top).name("");
}

// Only known widget classes become widgets. TPanel and TGroupBox are containers: they add their
// Left and Top to everything below them and give it their name as group. TButton is neither a
// widget nor a container. Class names match case-sensitively, so "tgdibutton" is dropped, while an
// empty component name still makes a widget.
TEST(FormBuildTest, WidgetsComeFromKnownClassesInPreOrderWithContainerOffsetsAndGroups) {
  MenuFixture f;
  f.add_form("TfrmKinds", form_stream("TfrmKinds", [](DfmWriter& w) {
    placed(w, "TImage", "img", 1, 2);
    w.end();
    placed(w, "TPanel", "pnlOuter", 100, 10);
    placed(w, "TGDIRadioButton", "optA", 5, 6);
    w.end();
    w.object("TGroupBox", "grpInner").name("");  // no properties: adds nothing
    // grpInner has no Left or Top, so optB keeps pnlOuter's offset (100, 10) and lands at (107,
    // 18), but its group becomes grpInner.
    placed(w, "TGDIRadioButton", "optB", 7, 8);
    w.end();
    placed(w, "TGroupBox", "grpDeep", 20, 30);
    // Offsets add up through nesting: pnlOuter (100, 10) plus grpDeep (20, 30) plus (1, 1) gives
    // (121, 41), and the group is the nearest container, grpDeep.
    placed(w, "TGDICheckBox", "chkDeep", 1, 1);
    w.end();
    w.end();  // grpDeep
    w.end();  // grpInner
    placed(w, "TGDIButton", "btnInPanel", 0, 0);
    w.end();
    w.end();  // pnlOuter
    placed(w, "TLabel", "lblA", 0, 0);
    w.end();
    placed(w, "TKelvLinkLabel", "lnk", 0, 0);
    w.end();
    placed(w, "TButton", "notAWidget", 0, 0);
    placed(w, "TGDIGraphic", "insideUnknown", 3, 3);  // an unknown parent is no container
    w.end();
    w.end();
    placed(w, "TEdit", "edName", 0, 0);
    w.end();
    placed(w, "TKelvGraphicSlider", "sld", 0, 0);
    w.end();
    placed(w, "TGDIRadioButton", "optTop1", 0, 0);
    w.end();
    placed(w, "TGDIRadioButton", "optTop2", 0, 0);
    w.end();
    placed(w, "TGDIButton", "", 0, 0);  // unnamed components still count
    w.end();
    placed(w, "tgdibutton", "wrongCase", 0, 0);
    w.end();
  }));
  Form form = f.build("TfrmKinds");
  // Thirteen names; the containers, TButton and the wrong-case button are absent.
  const std::vector<std::string> expected = {"img", "optA", "optB", "chkDeep", "btnInPanel", "lblA", "lnk",
                                             "insideUnknown", "edName", "sld", "optTop1", "optTop2", ""};
  ASSERT_EQ(names(form), expected);
  struct Expect {
    const char* name;
    WidgetKind kind;
    const char* group;
    std::int32_t x, y;
  } table[] = {
      {"img", WidgetKind::Image, "", 1, 2},
      {"optA", WidgetKind::RadioButton, "pnlOuter", 105, 16},
      {"optB", WidgetKind::RadioButton, "grpInner", 107, 18},
      {"chkDeep", WidgetKind::CheckBox, "grpDeep", 121, 41},
      {"btnInPanel", WidgetKind::Button, "pnlOuter", 100, 10},
      {"lblA", WidgetKind::Label, "", 0, 0},
      {"lnk", WidgetKind::Label, "", 0, 0},
      {"insideUnknown", WidgetKind::Graphic, "", 3, 3},
      {"edName", WidgetKind::Edit, "", 0, 0},
      {"sld", WidgetKind::Slider, "", 0, 0},
      {"optTop1", WidgetKind::RadioButton, "", 0, 0},
  };
  for (const auto& e : table) {
    // Looks a widget up by name; a null result stops the checks for that row.
    const Widget* w = form.widget(e.name);
    ASSERT_TRUE(w) << e.name;
    EXPECT_EQ(w->kind, e.kind) << e.name;
    EXPECT_EQ(w->group, e.group) << e.name;
    EXPECT_EQ(w->x, e.x) << e.name;
    EXPECT_EQ(w->y, e.y) << e.name;
  }
}

// Called directly, collect_components lists its starting object first. A TPanel passed in as the
// root does not act as a container: its child gets neither the root's Left of 50 nor its name as
// group.
TEST(CollectComponentsTest, TheRootIsListedAndIsNoContainer) {
  DfmObject root{"TPanel", "root", {}, {}, false};
  root.props["Left"].kind = DfmValueKind::Integer;
  root.props["Left"].int_value = 50;
  DfmObject child{"TGDIButton", "btn", {}, {}, false};
  root.children.push_back(child);
  std::vector<FormComponent> list;
  // Both object arguments are the root, with zero starting offsets and an empty group.
  collect_components(root, root, 0, 0, "", list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].object, &root);
  EXPECT_EQ(list[1].group, "");
  EXPECT_EQ(list[1].x_offset, 0);
}

// One widget of the given class with properties written by `props`.
template <typename Props>
Widget single_widget(std::string_view cls, std::string_view name, Props props, MenuFixture f = {}) {
  // The fixture is taken by value, so a caller can pass one that already holds pictures or caps;
  // the default is a fresh one.
  f.add_form("TfrmOne", form_stream("TfrmOne", [&](DfmWriter& w) {
    w.object(cls, name);
    props(w);
    w.name("").end();
  }));
  Form form = f.build("TfrmOne");
  EXPECT_EQ(form.widgets.size(), 1u);
  // With no widget, a default Widget is returned, so the caller's checks fail instead of indexing
  // an empty vector.
  return form.widgets.empty() ? Widget{} : form.widgets[0];
}

TEST(FormBuildTest, UnsetPropertiesGiveTheDefaults) {
  // Defaults are white in both colour fields, a 13 px font, visible and enabled, every flag off,
  // zero size and no pictures.
  Widget w = single_widget("TGDIButton", "btn", [](DfmWriter&) {});
  EXPECT_EQ(w.class_name, "TGDIButton");
  EXPECT_EQ(w.caption, "");
  EXPECT_EQ(w.color, 0xFFFFFFFFu);
  EXPECT_EQ(w.back_color, 0xFFFFFFFFu);
  EXPECT_EQ(w.font_px, 13.0f);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.enabled);
  EXPECT_FALSE(w.checked || w.centered || w.word_wrap || w.show_caption || w.caption_middle);
  EXPECT_EQ(w.width, 0);
  EXPECT_FALSE(w.pictures[0] || w.mask || w.picture);
}

TEST(FormBuildTest, PropertiesFollowTheirRules) {
  Widget w = single_widget("TGDIButton", "btn", [](DfmWriter& d) {
    // Integers of any width are read, and the float Height 30.99 is truncated to 30.
    d.name("Left").int16(-5).name("Top").int8(7).name("Width").int32(90).name("Height").single(30.99f);
    d.name("Visible").boolean(false).name("Enabled").boolean(false).name("Checked").boolean(true);
    // Definition keeps only the text after the last dot, so "gdf.Buttons.gdfNext" becomes
    // "gdfNext".
    d.name("Caption").string("Go").name("Definition").ident("gdf.Buttons.gdfNext");
    d.name("OnClick").ident("btnNextClick").name("OnChange").string("chg").name("MaxLength").int8(12);
    // Color sets back_color and Font.Color sets color. In both, the top byte becomes 0xFF and the
    // lower three bytes are kept: 0x00123456 gives 0xFF123456, and 0x7F0000FF gives 0xFF0000FF.
    // Font.Height -20 gives 20 px.
    d.name("Color").int32(0x00123456).name("Font.Height").int8(-20).name("Font.Color").int32(0x7F0000FF);
    // The identifier taCenter sets centered; the unknown property is ignored.
    d.name("WordWrap").boolean(true).name("Alignment").ident("taCenter").name("Unknown").int8(1);
  });
  EXPECT_EQ(w.x, -5);
  EXPECT_EQ(w.y, 7);
  EXPECT_EQ(w.width, 90);
  EXPECT_EQ(w.height, 30);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.enabled);
  EXPECT_TRUE(w.checked);
  EXPECT_EQ(w.caption, "Go");
  EXPECT_EQ(w.definition, "gdfNext");
  EXPECT_EQ(w.on_click, "btnNextClick");
  EXPECT_EQ(w.on_change, "chg");
  EXPECT_EQ(w.max_length, 12);
  EXPECT_EQ(w.back_color, 0xFF123456u);
  EXPECT_EQ(w.font_px, 20.0f);
  EXPECT_EQ(w.color, 0xFF0000FFu);
  EXPECT_TRUE(w.word_wrap);
  EXPECT_TRUE(w.centered);
}

TEST(FormBuildTest, PropertiesOfOtherKindsFallBack) {
  Widget w = single_widget("TGDIButton", "btn", [](DfmWriter& d) {
    // Each value here is of a kind its property's rule does not take, so each field stays at its
    // default. Integers do not set booleans or the caption, identifiers such as clRed are not read
    // as colours, and Alignment must be an identifier.
    d.name("Visible").int8(0).name("Enabled").int8(0).name("Checked").int8(1).name("Caption").int8(3);
    d.name("Definition").string("trailing.").name("Color").ident("clRed").name("Font.Height").string("x");
    d.name("Font.Color").ident("clRed").name("WordWrap").int8(1).name("Alignment").string("taLeftJustify");
    // A set value leaves Width at 0.
    d.name("Width").set({"a"});
  });
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.enabled);
  EXPECT_FALSE(w.checked);
  EXPECT_EQ(w.caption, "");
  EXPECT_EQ(w.definition, "");
  EXPECT_EQ(w.back_color, 0xFFFFFFFFu);
  EXPECT_EQ(w.font_px, 13.0f);
  EXPECT_EQ(w.color, 0xFFFFFFFFu);
  EXPECT_FALSE(w.word_wrap);
  EXPECT_FALSE(w.centered);
  EXPECT_EQ(w.width, 0);

  Widget extreme = single_widget("TLabel", "lbl", [](DfmWriter& d) {
    // The magnitude is taken without int32 overflow: the minimum, -2147483648, gives 2147483648
    // px.
    d.name("Font.Height").int32(std::numeric_limits<std::int32_t>::min());
  });
  EXPECT_EQ(extreme.font_px, 2147483648.0f);
}

TEST(FormBuildTest, KindSpecificSteps) {
  MenuFixture f;
  // Sliders pick their track by width: above 150 they take the long picture, at 150 the short one.
  // Both get slider.bmp as their up picture.
  f.add_picture("slidelon.bmp", picture(200, 10));
  f.add_picture("slidesho.bmp", picture(100, 10));
  f.add_picture("slider.bmp", picture(20, 10));
  f.add_form("TfrmSteps", form_stream("TfrmSteps", [](DfmWriter& w) {
    w.object("TKelvGraphicSlider", "sldLong").name("Width").int16(151).name("").end();
    w.object("TKelvGraphicSlider", "sldShort").name("Width").int16(150).name("").end();
    // Edits drop their caption and default to a black text colour instead of white; Font.Height
    // -11 gives 11 px.
    w.object("TEdit", "edName").name("Caption").string("typed").name("Font.Height").int8(-11).name("").end();
    // A written Font.Color still wins over the edit's black, so 0xFF becomes 0xFF0000FF.
    w.object("TEdit", "edColoured").name("Font.Color").int32(0xFF).name("").end();
    // A label whose caption equals its own name comes out empty. So do lblAncTop and lblAnc with
    // the caption "Anchor", while lblAn keeps "Short".
    w.object("TLabel", "lblSame").name("Caption").string("lblSame").name("").end();
    w.object("TLabel", "lblAncTop").name("Caption").string("Anchor").name("").end();
    w.object("TLabel", "lblAnc").name("Caption").string("Anchor").name("").end();
    w.object("TLabel", "lblAn").name("Caption").string("Short").name("").end();
    // The same-name rule covers labels only, so the button keeps "btnSame".
    w.object("TGDIButton", "btnSame").name("Caption").string("btnSame").name("").end();
  }));
  Form form = f.build("TfrmSteps");
  EXPECT_EQ(form.widget("sldLong")->picture, f.images.images["slidelon.bmp"]);
  EXPECT_EQ(form.widget("sldShort")->picture, f.images.images["slidesho.bmp"]);
  EXPECT_EQ(form.widget("sldShort")->pictures[kPictureUp], f.images.images["slider.bmp"]);
  EXPECT_EQ(form.widget("edName")->caption, "");
  EXPECT_EQ(form.widget("edName")->color, 0xFF000000u);
  EXPECT_EQ(form.widget("edName")->font_px, 11.0f);
  EXPECT_EQ(form.widget("edColoured")->color, 0xFF0000FFu);
  EXPECT_EQ(form.widget("lblSame")->caption, "");
  EXPECT_EQ(form.widget("lblAncTop")->caption, "");
  EXPECT_EQ(form.widget("lblAnc")->caption, "");
  EXPECT_EQ(form.widget("lblAn")->caption, "Short");
  EXPECT_EQ(form.widget("btnSame")->caption, "btnSame");
}

// ---- "MenuCaps.ini" -------------------------------------------------------------

std::vector<std::uint8_t> caps_form() {
  // lblTitle and btnGo both set a 20 px font and a colour, so the caps tests can show which kinds
  // the caps file overrides. lblAncName carries only a caption.
  return form_stream("TfrmCaps", [](DfmWriter& w) {
    w.object("TLabel", "lblTitle").name("Font.Height").int8(-20).name("Font.Color").int32(0x0000FF);
    w.name("Caption").string("Title").name("").end();
    w.object("TLabel", "lblAncName").name("Caption").string("x").name("").end();
    w.object("TGDIButton", "btnGo").name("Font.Height").int8(-20).name("Font.Color").int32(0x0000FF).name("");
    w.end();
  });
}

// With any caps file, labels take the default colour and size even when the form sets its own. A
// section matching neither the default nor the form is ignored: FontSize=40 under [OTHER] goes
// unused, and lblTitle gets 16 px (12 * 96 / 72).
TEST(FormCapsTest, LabelsTakeTheDefaultsWhateverTheFormSays) {
  MenuFixture f;
  f.set_caps("[OTHER]\nFontSize=40\n");
  f.add_form("TfrmCaps", caps_form());
  Form form = f.build("TfrmCaps");
  EXPECT_EQ(form.widget("lblTitle")->color, 0xFFFFFFFFu);
  EXPECT_EQ(form.widget("lblTitle")->font_px, 16.0f);
  EXPECT_EQ(form.widget("btnGo")->color, 0xFF0000FFu);  // only labels
  EXPECT_EQ(form.widget("btnGo")->font_px, 20.0f);

  // Without a caps file the label keeps the 20 px from its Font.Height.
  MenuFixture without;
  without.add_form("TfrmCaps", caps_form());
  EXPECT_EQ(without.build("TfrmCaps").widget("lblTitle")->font_px, 20.0f);
}

TEST(FormCapsTest, DefaultsAndPerWidgetLines) {
  MenuFixture f;
  // Section, key and widget names match regardless of case ("[tfrmcaps]", "fontcolor",
  // "LBLANCNAME.caption"), and values are trimmed, so " Named " gives "Named". Numbers go through
  // parse_c_int, so "abc" and "x" give 0. [Default] sets the colour and size for labels, and
  // per-widget lines apply to any kind, including btnGo.
  f.set_caps(
      "[Default]\nfontcolor=0x0000ff00\nFontSize=9\n"
      "[tfrmcaps]\nlblTitle.FontSize=12\nLBLANCNAME.caption = Named \nbtnGo.Left=abc\nbtnGo.Top=-4\n"
      "btnGo.FontColor=255\nbtnGo.FontSize=x\nlblTitle.Caption=\n");
  f.add_form("TfrmCaps", caps_form());
  Form form = f.build("TfrmCaps");
  const Widget& title = *form.widget("lblTitle");
  // The default colour 0x0000ff00 gets 0xFF in its top byte.
  EXPECT_EQ(title.color, 0xFF00FF00u);
  EXPECT_EQ(title.font_px, 16.0f);  // 12 points at 96 dpi
  EXPECT_EQ(title.caption, "");     // an empty line still replaces the caption
  const Widget& anchor = *form.widget("lblAncName");
  EXPECT_EQ(anchor.caption, "Named");
  EXPECT_EQ(anchor.font_px, 12.0f);  // the default 9 points
  const Widget& go = *form.widget("btnGo");
  EXPECT_EQ(go.x, 0);
  EXPECT_EQ(go.y, -4);
  EXPECT_EQ(go.color, 0xFF0000FFu);
  // FontSize=x parses as 0 points, which gives 0 px.
  EXPECT_EQ(go.font_px, 0.0f);
}

// A caps Left replaces the widget's own Left but is still shifted by its containers and by the
// dialog's position.
TEST(FormCapsTest, PositionsAreInFormCoordinatesInsideContainersAndDialogs) {
  MenuFixture f;
  f.add_class("TfrmCoolDialog", "TForm");
  f.add_class("TfrmPlaced", "TfrmCoolDialog");
  f.add_form("TfrmPlaced", form_stream("TfrmPlaced", [](DfmWriter& w) {
    placed(w, "TPanel", "pnl", 100, 20);
    placed(w, "TGDIButton", "btnIn", 1, 1);
    w.end();
    w.end();
  }));
  // The dialog takes its size from placed.tga, giving x = (800 - 500) / 2 = 150 and y = (600 -
  // 100) / 2 = 250.
  f.add_picture("placed.tga", picture(500, 100));
  f.set_caps("[TfrmPlaced]\nbtnIn.Left=10\n");
  Form form = f.build("TfrmPlaced");
  ASSERT_EQ(form.x, 150);
  // 150 for the dialog, plus 100 for pnl, plus the caps Left of 10 in place of 1, gives 260. Y has
  // no caps line, so it keeps the button's own Top.
  EXPECT_EQ(form.widget("btnIn")->x, 260);
  EXPECT_EQ(form.widget("btnIn")->y, 250 + 20 + 1);
}

// ---- Button pictures --------------------------------------------------------------

TEST(FormBuildTest, ButtonPicturesComeFromTheMapAndSizeTheWidget) {
  MenuFixture f;
  // Each Definition maps to a file base. The state pictures are "<base>_<suffix>.tga" for the
  // suffixes up, hi, do, fo and di, and the mask is "<base>_re.bmp".
  f.picture_map = {{"gdfNext", "next"}, {"gdfBtnOkDlg", "okdlg"}, {"gdfPartial", "part"}};
  for (const char* s : {"up", "hi", "do", "fo", "di"}) {
    f.add_picture(std::string("next_") + s + ".tga", picture(120, 40));
  }
  f.add_picture("next_re.bmp", picture(120, 40));
  f.add_picture("okdlg_up.tga", picture(60, 20));
  f.add_picture("part_hi.tga", picture(7, 7));
  f.add_class("TfrmCoolDialog", "TForm");
  f.add_class("TfrmAsk", "TfrmCoolDialog");
  f.add_form("TfrmAsk", form_stream("TfrmAsk", [](DfmWriter& w) {
    // The prefix before the last dot is dropped, and the written 10 by 10 size is replaced by the
    // 120 by 40 up picture.
    w.object("TGDIButton", "btnNext").name("Definition").ident("gdf.gdfNext").name("Width").int16(10);
    w.name("Height").int16(10).name("").end();
    // In a dialog, btnOk1 with no Definition is given gdfBtnOkDlg, and through it the okdlg
    // pictures.
    w.object("TGDIButton", "btnOk1").name("").end();
    // Only the hover picture exists, so the written width 33 stays: the size comes from the up
    // picture alone.
    w.object("TGDIButton", "btnPartial").name("Definition").ident("gdfPartial").name("Width").int16(33).name("");
    w.end();
    w.object("TGDIGraphic", "grfNext").name("Definition").ident("gdfNext").name("").end();
    // The map lookup is case-sensitive, so "GDFNEXT" finds nothing.
    w.object("TGDIButton", "btnNone").name("Definition").ident("GDFNEXT").name("").end();
  }));
  Form form = f.build("TfrmAsk");
  ASSERT_TRUE(form.is_dialog);

  const Widget& next = *form.widget("btnNext");
  for (std::size_t i = 0; i < kPictureCount; ++i) EXPECT_TRUE(next.pictures[i]) << i;
  EXPECT_EQ(next.pictures[kPictureDown], f.images.images["next_do.tga"]);
  EXPECT_EQ(next.mask, f.images.images["next_re.bmp"]);
  EXPECT_EQ(next.width, 120);
  EXPECT_EQ(next.height, 40);

  const Widget& ok = *form.widget("btnOk1");
  EXPECT_EQ(ok.definition, "gdfBtnOkDlg");
  EXPECT_EQ(ok.width, 60);

  const Widget& partial = *form.widget("btnPartial");
  EXPECT_FALSE(partial.pictures[kPictureUp]);
  EXPECT_TRUE(partial.pictures[kPictureHover]);
  EXPECT_EQ(partial.width, 33);

  EXPECT_EQ(form.widget("grfNext")->width, 120);  // every kind, not only buttons
  EXPECT_FALSE(form.widget("btnNone")->pictures[kPictureUp]);
  // Misses are remembered under the lower-cased name.
  EXPECT_TRUE(f.images.images.contains("part_up.tga"));
  // contains must be checked first, because operator[] on this line inserts an empty entry by
  // itself.
  EXPECT_FALSE(f.images.images["part_up.tga"]);
}

// On a screen, btnOk1 gets no default Definition, so the map entry for gdfBtnOkDlg goes unused.
TEST(FormBuildTest, AnOkButtonOfAScreenKeepsItsEmptyDefinition) {
  MenuFixture f;
  f.picture_map = {{"gdfBtnOkDlg", "okdlg"}};
  f.add_picture("okdlg_up.tga", picture(60, 20));
  f.add_form("TfrmScreen", form_stream("TfrmScreen", [](DfmWriter& w) {
    w.object("TGDIButton", "btnOk1").name("").end();
  }));
  // at(0) throws instead of reading past an empty list.
  const Widget ok = f.build("TfrmScreen").widgets.at(0);
  EXPECT_EQ(ok.definition, "");
  EXPECT_FALSE(ok.pictures[kPictureUp]);
}

// ---- Through the menu's resources on disk ------------------------------------------

TEST(FormBuildTest, AnInheritedDialogFromTheMenuFolder) {
  // Writes a menu folder on disk holding the program with a base form and an inherited form, a
  // caps file, the popup and a button picture. It is then opened through open_menu_resources.
  test::TempDir tmp;
  test::GameFolder game(tmp.path());
  DfmWriter base;
  base.object("TfrmCoolDialog", "frmCoolDialog").name("").object("TGDIButton", "btnOk1").name("Left").int16(10);
  base.name("Top").int16(20).name("").end().end();
  DfmWriter derived;
  // The third argument marks an inherited object; the derived form's btnOk1 below overrides only
  // Top.
  derived.object("TfrmDeletePlayer", "frmDeletePlayer", true).name("");
  derived.object("TLabel", "lblQuestion").name("Caption").string("lblQuestion").name("").end();
  derived.object("TGDIButton", "btnOk1", true).name("Top").int16(30).name("").end().end();
  PeBuilder pe;
  pe.resources = {{"TfrmCoolDialog", 0, 10, 0x409, base.bytes()}, {"TfrmDeletePlayer", 0, 10, 0x409, derived.bytes()}};
  pe.classes = {{"TForm", ""}, {"TfrmCoolDialog", "TForm"}, {"TfrmDeletePlayer", "TfrmCoolDialog"}};
  game.add_file("MenuData/Menu.exe", pe.build().bytes);
  game.add_text("MenuData/MENUCAPS.INI", "[TfrmDeletePlayer]\nlblQuestion.Caption=Delete this player?\n");
  // The 400 by 200 popup sizes the dialog: x = (800 - 400) / 2 = 200 and y = (600 - 200) / 2 =
  // 200.
  game.add_file("MenuData/PopEmpty.tga", test::tga_bytes(400, 200, std::vector<std::uint32_t>(400 * 200, 0xFF102030u)));
  game.add_menu_entry("okdlg_up.tga", test::tga_bytes(64, 32, std::vector<std::uint32_t>(64 * 32, 0xFF00FF00u)));
  game.write();
  MenuResources res;
  // An empty string means success; otherwise it holds the error.
  ASSERT_EQ(open_menu_resources(res, game.game_dir()), "");

  Form form;
  ASSERT_TRUE(form.build(res, "TfrmDeletePlayer", {{"gdfBtnOkDlg", "okdlg"}}));
  EXPECT_TRUE(form.is_dialog);
  EXPECT_EQ(form.x, 200);
  EXPECT_EQ(form.y, 200);
  ASSERT_TRUE(form.background);
  EXPECT_EQ(form.background->width, 400u);
  // Components from the base form come first, then the one the derived form adds.
  ASSERT_EQ(names(form), (std::vector<std::string>{"btnOk1", "lblQuestion"}));
  const Widget& ok = form.widgets[0];
  // Left 10 from the base and Top 30 from the derived override, each shifted by the dialog's 200,
  // give (210, 230). The size comes from the 64 by 32 okdlg_up.tga.
  EXPECT_EQ(ok.x, 210);
  EXPECT_EQ(ok.y, 230);
  EXPECT_EQ(ok.width, 64);
  EXPECT_EQ(ok.height, 32);
  EXPECT_EQ(form.widgets[1].caption, "Delete this player?");

  int clicks = 0;
  // Handlers are keyed by widget name.
  form.handlers["btnOk1"] = [&clicks] { ++clicks; };
  InputEvent in;
  // The point (220, 240) lies inside the button's box, which runs from (210, 230) to (274, 262).
  in.mouse_x = 220;
  in.mouse_y = 240;
  in.button_pressed = in.button_held = true;
  form.handle_input(in);
  in.button_held = in.button_pressed = false;
  // After the press and then the release over the button, the handler has run exactly once.
  in.button_released = true;
  form.handle_input(in);
  EXPECT_EQ(clicks, 1);
}

// ---- parse_c_int --------------------------------------------------------------------

TEST(ParseCIntTest, ReadsLikeTheCLibrary) {
  // The cases read with base detection as in strtoll with base 0. "0x" means hex and a leading 0
  // means octal, so "09" stops at the 9 and gives 0. Leading whitespace and one sign are skipped,
  // but "- 5" gives 0 because a space follows the sign. Trailing text is ignored, and results
  // saturate at the int64 limits, the hex all-ones value included.
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"0x00ffffff", 16777215},
      {"010", 8},
      {"0x", 0},
      {" -12", -12},
      {"", 0},
      {"   ", 0},
      {"0X1fz", 31},
      {"0xg", 0},
      {"09", 0},
      {"+7x", 7},
      {"\t\n\v\f\r 42", 42},
      {"-0x10", -16},
      {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"0xFFFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
      {"- 5", 0},
      {"abc", 0},
  };
  // A failing case prints its input in quotes.
  for (const auto& c : cases) EXPECT_EQ(parse_c_int(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace torvane
