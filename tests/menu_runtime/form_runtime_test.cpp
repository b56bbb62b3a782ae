/*
 * Drives Form::handle_input, click, edit_text and widget one frame at a time and checks the
 * resulting widget state and handler calls. Recorder wraps a Form: bind installs handlers that
 * append their names to calls, and press, move and release each build one InputEvent. Clicks need
 * a press and a release over the same widget, while sliders are dragged from a press until the
 * release. Edits take typed text and backspaces from the same event. With trace_clicks set, every
 * release prints a line on standard output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "menu_runtime/forms.h"
#include "support/menu_fixtures.h"

namespace torvane {
namespace {


// Only the size matters where this is used: it sets a slider thumb's width.
SharedImage picture(std::uint32_t w, std::uint32_t h) { return test::solid_picture(w, h, 0xFF000000u); }

// A form whose handlers record their names in call order.
struct Recorder {
  Form form;
  std::vector<std::string> calls;

  void bind(const std::string& name) {
    // The handler captures this, so a Recorder must stay in place once bound.
    form.handlers[name] = [this, name] { calls.push_back(name); };
  }
  // pressed means the button went down this frame, held that it is down, and released that it came
  // up.
  void frame(std::int32_t mx, std::int32_t my, bool pressed, bool held, bool released) {
    InputEvent in;
    in.mouse_x = mx;
    in.mouse_y = my;
    in.button_pressed = pressed;
    in.button_held = held;
    in.button_released = released;
    form.handle_input(in);
  }
  void press(std::int32_t mx, std::int32_t my) { frame(mx, my, true, true, false); }
  void move(std::int32_t mx, std::int32_t my) { frame(mx, my, false, true, false); }
  void release(std::int32_t mx, std::int32_t my) { frame(mx, my, false, false, true); }
  void click_at(std::int32_t mx, std::int32_t my) {
    press(mx, my);
    release(mx, my);
  }
};

// ---- Typing -------------------------------------------------------------------------

TEST(FormTypingTest, EditsTakeTypedTextAndBackspaces) {
  // max_length 0 means no limit. The limit counts UTF-8 characters, and text beyond it is dropped.
  // Backspaces are applied before the typed text ("abc", one backspace, "Z" gives "abZ"). Each
  // backspace removes one whole character, and backspacing past the start leaves an empty caption.
  struct Case {
    const char* label;
    const char* before;
    std::int32_t max_length;
    std::int32_t backspaces;
    const char* typed;
    const char* after;
  } cases[] = {
      {"append", "ab", 0, 0, "cd", "abcd"},
      {"limit takes the first only", "ab", 3, 0, "cd", "abc"},
      {"already over the limit", "abcd", 3, 0, "e", "abcd"},
      {"control characters dropped", "", 0, 0, "a\tb\rc\n", "abc"},
      {"backspaces past the start", "x", 0, 2, "", ""},
      {"backspaces then typing", "abc", 0, 1, "Z", "abZ"},
      {"a backspace removes a whole character", "aé", 0, 1, "", "a"},
      {"limits count characters", "é", 2, 0, "üö", "éü"},
  };
  for (const auto& c : cases) {
    Form form;
    form.widgets.push_back(test::widget_at(WidgetKind::Edit, "edName", 0, 0, 10, 10));
    form.widgets[0].caption = c.before;
    form.widgets[0].max_length = c.max_length;
    InputEvent in;
    // One event carries both the typed text and the backspace count.
    in.text = c.typed;
    in.backspaces = c.backspaces;
    form.handle_input(in);
    EXPECT_EQ(form.widgets[0].caption, c.after) << c.label;
  }
}

TEST(FormTypingTest, OnlyTheFirstVisibleEditReceives) {
  Form form;
  form.widgets.push_back(test::widget_at(WidgetKind::Edit, "hidden", 0, 0, 10, 10));
  form.widgets.push_back(test::widget_at(WidgetKind::Label, "lbl", 0, 0, 10, 10));
  form.widgets.push_back(test::widget_at(WidgetKind::Edit, "first", 0, 0, 10, 10));
  form.widgets.push_back(test::widget_at(WidgetKind::Edit, "second", 0, 0, 10, 10));
  // Hidden, so the text skips it and goes to "first", even though that edit is disabled.
  form.widgets[0].visible = false;
  form.widgets[2].enabled = false;  // disabled edits still receive
  InputEvent in;
  in.text = "hi";
  form.handle_input(in);
  EXPECT_EQ(form.widgets[0].caption, "");
  EXPECT_EQ(form.widgets[1].caption, "");
  EXPECT_EQ(form.widgets[2].caption, "hi");
  EXPECT_EQ(form.widgets[3].caption, "");
  // edit_text reads the first edit, visible or not.
  EXPECT_EQ(&form.edit_text(), &form.widgets[0].caption);
}

TEST(FormTypingTest, EditTextFallsBackToTheFormsText) {
  Form form;
  form.widgets.push_back(test::widget_at(WidgetKind::Label, "lbl", 0, 0, 10, 10));
  // With no edit on the form, edit_text returns a reference to form.text.
  form.edit_text() = "name";
  EXPECT_EQ(form.text, "name");
}

// ---- Sliders ------------------------------------------------------------------------

TEST(FormSliderTest, ValueFollowsTheMouse) {
  // The cases follow value = (mouse_x - x - thumb / 2) * 100 / (width - thumb), clamped to 0..100.
  // A missing thumb picture counts as 6 px, and width <= thumb gives 0. Example: thumb 20, width
  // 200, mouse 210 gives 100 * 100 / 180 = 55.
  struct Case {
    std::uint32_t thumb;  // 0: no thumb picture
    std::int32_t width;
    std::int32_t mouse_x;
    std::int32_t value;
  } cases[] = {
      {20, 200, 110, 0},  {20, 200, 200, 50},  {20, 200, 210, 55}, {20, 200, 290, 100}, {20, 200, 500, 100},
      {20, 200, 101, 0},  {0, 200, 200, 50},   {0, 200, 103, 0},   {0, 200, 299, 100},  {20, 20, 110, 0},
      {20, 21, 120, 100}, {0, 6, 105, 0},      {0, 7, 105, 100},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.form.widgets.push_back(test::widget_at(WidgetKind::Slider, "sld", 100, 50, c.width, 10));
    r.form.widgets[0].value = 33;
    if (c.thumb) r.form.widgets[0].pictures[kPictureUp] = picture(c.thumb, 10);
    // The press starts the drag and already sets the value, replacing the initial 33.
    r.press(100, 55);
    r.move(c.mouse_x, 55);
    EXPECT_EQ(r.form.widgets[0].value, c.value) << c.thumb << " " << c.width << " " << c.mouse_x;
  }
}

TEST(FormSliderTest, DragCallsTheChangeHandlerOnChangesOnly) {
  Recorder r;
  r.form.widgets.push_back(test::widget_at(WidgetKind::Slider, "sldLow", 100, 50, 200, 10));
  r.form.widgets.push_back(test::widget_at(WidgetKind::Slider, "sldTop", 100, 50, 200, 10));  // later one wins
  r.form.widgets.push_back(test::widget_at(WidgetKind::Slider, "sldNoHandler", 100, 80, 200, 10));
  r.form.widgets[0].on_change = "lowChange";
  r.form.widgets[1].on_change = "topChange";
  r.bind("lowChange");
  r.bind("topChange");
  r.bind("sldNoHandler");  // no fall-back to the widget's name

  // Without thumbs the width is 6. The press gives 97 * 100 / 194 = 50, the move to 250 gives 75
  // and the release at 290 gives 96. That makes three changes and three calls; the move that keeps
  // 50 calls nothing.
  r.press(200, 55);
  EXPECT_EQ(r.form.dragged, 1);
  r.move(200, 500);  // off the slider: still dragged, same value
  r.move(250, 500);
  r.release(290, 0);
  EXPECT_EQ(r.form.dragged, -1);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"topChange", "topChange", "topChange"}));
  EXPECT_EQ(r.form.widgets[1].value, 96);
  EXPECT_EQ(r.form.widgets[0].value, 0);

  r.move(110, 55);  // held without a press: nothing is dragged
  EXPECT_EQ(r.form.widgets[1].value, 96);

  r.calls.clear();
  // The press and release set 50 but call nothing: without on_change there is no handler lookup by
  // name.
  r.press(200, 85);
  r.release(200, 85);
  EXPECT_EQ(r.form.widgets[2].value, 50);
  EXPECT_TRUE(r.calls.empty());
}

TEST(FormSliderTest, HiddenSlidersAreNotDragged) {
  Recorder r;
  r.form.widgets.push_back(test::widget_at(WidgetKind::Slider, "sld", 0, 0, 100, 10));
  r.form.widgets[0].visible = false;
  r.press(50, 5);
  EXPECT_EQ(r.form.dragged, -1);
  EXPECT_EQ(r.form.widgets[0].value, 0);
}

// ---- Hover and clicks --------------------------------------------------------------

TEST(FormClickTest, PressAndReleaseOnTheSameWidgetClick) {
  Recorder r;
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnA", 0, 0, 50, 50));
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnB", 100, 0, 50, 50));
  r.bind("btnA");
  r.bind("btnB");

  // Pressing btnA and releasing on btnB clicks neither, and pressed is reset to -1 on release.
  r.press(10, 10);
  r.move(110, 10);
  r.release(110, 10);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.form.pressed, -1);

  r.press(10, 10);
  // Leaving the widget clears hover but keeps it pressed, so returning and releasing still clicks
  // it.
  r.move(300, 300);
  EXPECT_EQ(r.form.hover, -1);
  r.move(20, 20);
  r.release(20, 20);
  EXPECT_EQ(r.calls, std::vector<std::string>{"btnA"});

  r.press(300, 300);  // press on nothing
  r.release(300, 300);
  EXPECT_EQ(r.calls.size(), 1u);
}

TEST(FormClickTest, TheTopmostWidgetWinsUnlessItsMaskSaysOtherwise) {
  Recorder r;
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnUnder", 0, 0, 100, 100));
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnOver", 0, 0, 40, 40));
  // The mask is 20x20: transparent (its bottom-left colour, whatever the
  // alpha) in the left half; a point outside the mask but inside the widget
  // still hits.
  auto mask = std::make_shared<Image>();
  mask->width = 20;
  mask->height = 20;
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      mask->pixels.push_back(x >= 10 ? 0xFF112234u : y < 10 ? 0xFF112233u : 0x00112233u);
    }
  }
  // The mask maps one to one onto the widget from its origin. Its left half matches the
  // bottom-left colour 0x00112233 in RGB, so (5,5) falls through to btnUnder while (15,5) hits
  // btnOver.
  r.form.widgets[1].mask = mask;
  struct Case {
    std::int32_t x, y, hover;
  } cases[] = {{15, 5, 1}, {5, 5, 0}, {30, 5, 1}, {5, 30, 1}, {50, 50, 0}, {100, 50, -1}, {-1, 5, -1}};
  for (const auto& c : cases) {
    r.move(c.x, c.y);
    EXPECT_EQ(r.form.hover, c.hover) << c.x << "," << c.y;
  }
}

TEST(FormClickTest, OnlyVisibleEnabledClickableWidgetsAreHovered) {
  struct Case {
    const char* label;
    WidgetKind kind;
    const char* on_click;
    bool visible, enabled;
    bool hovered;
  } cases[] = {
      {"button", WidgetKind::Button, "", true, true, true},
      {"radio", WidgetKind::RadioButton, "", true, true, true},
      {"check box", WidgetKind::CheckBox, "", true, true, true},
      {"label with OnClick", WidgetKind::Label, "lblClick", true, true, true},
      {"label without", WidgetKind::Label, "", true, true, false},
      {"image", WidgetKind::Image, "imgClick", true, true, false},
      {"graphic", WidgetKind::Graphic, "grfClick", true, true, false},
      {"edit", WidgetKind::Edit, "", true, true, false},
      {"slider", WidgetKind::Slider, "", true, true, false},
      {"hidden button", WidgetKind::Button, "", false, true, false},
      {"disabled button", WidgetKind::Button, "", true, false, false},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnBelow", 0, 0, 50, 50));
    Widget top = test::widget_at(c.kind, "top", 0, 0, 50, 50);
    top.on_click = c.on_click;
    top.visible = c.visible;
    top.enabled = c.enabled;
    r.form.widgets.push_back(top);
    // When the top widget cannot be hovered, hover falls through to the button below (index 0).
    r.move(10, 10);
    EXPECT_EQ(r.form.hover, c.hovered ? 1 : 0) << c.label;
  }
}

TEST(FormClickTest, HandlersAreFoundByOnClickOrByName) {
  Recorder r;
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnNext", 0, 0, 10, 10));
  r.form.widgets.push_back(test::widget_at(WidgetKind::Label, "lblLink", 20, 0, 10, 10));
  r.form.widgets[1].on_click = "linkClick";
  r.bind("btnNext");
  r.bind("linkClick");
  r.bind("lblLink");
  // A widget without on_click is looked up by name. One with on_click uses only that, so lblLink's
  // own handler is never called.
  r.click_at(5, 5);
  r.click_at(25, 5);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"btnNext", "linkClick"}));
}

TEST(FormClickTest, RadioButtonsAndCheckBoxes) {
  Recorder r;
  r.form.widgets.push_back(test::widget_at(WidgetKind::RadioButton, "optA", 0, 0, 10, 10));
  r.form.widgets.push_back(test::widget_at(WidgetKind::RadioButton, "optB", 0, 0, 10, 10));
  r.form.widgets.push_back(test::widget_at(WidgetKind::RadioButton, "optOther", 0, 0, 10, 10));
  r.form.widgets.push_back(test::widget_at(WidgetKind::CheckBox, "chk", 0, 0, 10, 10));
  r.form.widgets[2].group = "grpOther";
  r.form.widgets[1].checked = true;
  r.form.widgets[2].checked = true;
  r.form.widgets[3].group = "";  // a check box in the radio buttons' group is left alone
  r.form.widgets[3].checked = true;
  auto checked = [&] {
    std::string s;
    for (const Widget& w : r.form.widgets) s += w.checked ? '1' : '0';
    return s;
  };
  // Checking optA unchecks optB in the same group but not optOther in grpOther. Clicking a checked
  // radio button keeps it checked.
  r.form.click(0);
  EXPECT_EQ(checked(), "1011");
  r.form.click(0);
  EXPECT_EQ(checked(), "1011");
  // A check box toggles on each click and ignores the radio buttons' group.
  r.form.click(3);
  EXPECT_EQ(checked(), "1010");
  r.form.click(3);
  EXPECT_EQ(checked(), "1011");
  r.form.click(-1);  // outside the list: nothing
  r.form.click(4);
  EXPECT_EQ(checked(), "1011");
}

TEST(FormClickTest, AHandlerMayRebindItsOwnName) {
  Form form;
  form.widgets.push_back(test::widget_at(WidgetKind::Button, "btn", 0, 0, 10, 10));
  int calls = 0;
  form.handlers["btn"] = [&] {
    ++calls;
    form.handlers["btn"] = [&] { calls += 10; };
  };
  // The first call replaces its own entry while it runs, and the second click finds the new one: 1
  // + 10 = 11.
  form.click(0);
  form.click(0);
  EXPECT_EQ(calls, 11);
}

TEST(FormWidgetTest, FindsTheFirstExactName) {
  Form form;
  form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnGo", 0, 0, 1, 1));
  form.widgets.push_back(test::widget_at(WidgetKind::Label, "btnGo", 0, 0, 1, 1));
  // The lookup is case-sensitive and returns the first match. The const overload returns the same
  // widget.
  EXPECT_EQ(form.widget("btnGo"), &form.widgets[0]);
  EXPECT_EQ(form.widget("btngo"), nullptr);
  const Form& view = form;
  EXPECT_EQ(view.widget("btnGo"), &form.widgets[0]);
}

// ---- Trace lines ---------------------------------------------------------------------

TEST(FormTraceTest, ClicksAreTracedOnStandardOutput) {
  Recorder r;
  r.form.trace_clicks = true;
  r.form.class_name = "TfrmMain";
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnGo", 0, 20, 10, 10));
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnQuit", 20, 20, 10, 10));
  r.form.widgets[1].on_click = "quitClick";
  r.bind("btnGo");
  testing::internal::CaptureStdout();
  // A release traces even without a press or a widget under it. A click adds a "clicked" line with
  // the on_click name in brackets, and ": no handler" when none is bound.
  r.release(5, 7);
  r.click_at(5, 25);
  r.click_at(25, 25);
  // Pressing btnGo and releasing on btnQuit traces the release with pressed 0 but clicks nothing.
  r.press(5, 25);
  r.release(25, 25);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "menu: click at 5,7 on nothing (pressed -1)\n"
            "menu: click at 5,25 on btnGo (pressed 0)\n"
            "menu: TfrmMain clicked btnGo ()\n"
            "menu: click at 25,25 on btnQuit (pressed 1)\n"
            "menu: TfrmMain clicked btnQuit (quitClick): no handler\n"
            "menu: click at 25,25 on btnQuit (pressed 0)\n");
  EXPECT_EQ(r.calls, std::vector<std::string>{"btnGo"});
}

TEST(FormTraceOffTest, NothingIsPrintedWithoutTheSwitch) {
  Recorder r;
  r.form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnGo", 0, 0, 10, 10));
  testing::internal::CaptureStdout();
  r.click_at(5, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace torvane
