// The 30 form slots, their button pictures, handler bindings and the set-up's
// widget adjustments.
#include "menu/form_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "support/menu_game.h"
#include "support/menu_test_forms.h"
#include "support/platform_session.h"

namespace torvane {
namespace {

using test::form_slot_class;

// The menu state after the loop's set-up, on the synthetic menu with the
// test forms.
struct SetUpMenu {
  // Members are built in declaration order: the platform, then the game with the test forms, then
  // the app made from that game.
  test::PlatformSession platform{{.headless = true}};
  test::MenuGame game{{.extra_forms = test::menu_test_forms()}};
  std::unique_ptr<MenuApp> app = game.make_app();

  SetUpMenu() { EXPECT_TRUE(set_up_menu_loop(*app, true)); }

  // What clicking the slot's first widget of that name queues.
  std::vector<Action> click(std::int32_t slot, const std::string& name) {
    Form& form = app->view.forms[static_cast<std::size_t>(slot)];
    const Widget* w = form.widget(name);
    EXPECT_TRUE(w) << slot << " " << name;
    // A missing widget is reported and left unclicked, so only what is already queued is returned.
    if (w) form.click(static_cast<std::int32_t>(w - form.widgets.data()));
    std::vector<Action> queued;
    while (auto a = app->actions->pop()) queued.push_back(*a);
    // The queue is drained, so each call starts from an empty queue.
    return queued;
  }
};

TEST(FormSlots, EveryClickQueuesItsBoundAction) {
  SetUpMenu m;
  using K = ActionKind;
  struct Case {
    std::int32_t slot;
    const char* widget;
    std::optional<Action> action;
  };
  // Each row gives a slot, a widget name and the single action that clicking it must queue;
  // nullopt means the click queues nothing.
  const Case cases[] = {
      {0, "btnNext", Action{K::Goto, 1}},
      {0, "optQuickRace", Action{K::SetRaceMode, 1}},
      {0, "optTour", Action{K::SetRaceMode, 0}},
      {0, "btnInternet", Action{K::OpenDialog, 29}},
      {0, "btnPlayer", Action{K::OpenPlayerDialog}},
      {0, "btnOptions", Action{K::OpenOptions}},
      {0, "btnClose", Action{K::OpenCloseDialog}},
      {0, "btnHelp", Action{K::ShowHelp, 0}},
      {1, "btnPrevious", Action{K::Goto, 0}},
      {1, "btnNext", Action{K::DifficultyNext}},
      {1, "optHard", Action{K::SetDifficulty, 2}},
      {2, "btnNext", Action{K::StartRace, 3}},
      {2, "btnPrevTrack1", Action{K::QuickTrackStep, -1}},
      {3, "btnOk1", Action{K::CloseDialog}},
      {3, "btnHelp", std::nullopt},  // slots 3 and 6 have no help balloon
      {4, "btnNext", Action{K::Goto, 2}},
      {6, "btnClose", Action{K::Goto, 17}},  // leaves without the close dialog
      {6, "btnHelp", std::nullopt},
      {6, "btnChoose", Action{K::ShowCharacterChoice}},
      {17, "btnOk1", Action{K::NewPlayerDone, 1}},  // bound by its own name, no OnClick
      {17, "btnCancel", Action{K::NewPlayerDone, 0}},
      {17, "btnClose", Action{K::NewPlayerDone, 0}},  // inherited from the dialog base form
      {17, "btnHelp", Action{K::ShowHelp, 17}},
      {18, "btn3", Action{K::PlayerButton, 0, "btn3"}},  // its OnClick "btn1Click" was dropped
      {18, "btn0", std::nullopt},
      {20, "optKeyboard", Action{K::SetControlType, 0}},
      {20, "optJoystick", Action{K::SetControlType, 1}},
      {20, "lblKeyboard", Action{K::ForwardClick, 20, "optKeyboard"}},
      {20, "btnClose", Action{K::OptionsCancel}},
      {24, "lblClickArea", Action{K::ForwardClick, 24, "chkStartInfo"}},
      {24, "btnOk1", Action{K::StartInfoOk, 24}},
      {25, "btnOk1", Action{K::StartInfoOk, 25}},
      {25, "btnCancel", Action{K::CloseDialog}},
      {26, "btnOk1", Action{K::CloseDialogOk}},
      {26, "btnExit", Action{K::CloseDialog}},
      {26, "btnClose", Action{K::CloseDialog}},
      {26, "optQuit", std::nullopt},
      {28, "btnOk1", Action{K::HighScoreNameOk}},
  };
  for (const Case& c : cases) {
    const std::vector<Action> queued = m.click(c.slot, c.widget);
    if (c.action) {
      // Exactly one action must be queued, so an extra or missing copy fails.
      EXPECT_EQ(queued, std::vector<Action>{*c.action}) << c.slot << " " << c.widget;
    } else {
      EXPECT_TRUE(queued.empty()) << c.slot << " " << c.widget;
    }
  }
}

TEST(FormSlots, TwoClicksQueueTwoCopies) {
  SetUpMenu m;
  Form& main = m.app->view.forms[0];
  const Widget* next = main.widget("btnInternet");
  main.click(static_cast<std::int32_t>(next - main.widgets.data()));
  main.click(static_cast<std::int32_t>(next - main.widgets.data()));
  // Each click queues its own copy; nothing merges them.
  EXPECT_EQ(m.app->actions->size(), 2u);
  process_menu_actions(*m.app);
  // The dialog stack accepts the same slot twice, so both copies open dialog 29.
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 29}, {0, 29}}));
  EXPECT_EQ(m.app->actions->size(), 0u);
}

TEST(FormSlots, ALaterBindingReplacesTheEarlierOne) {
  SetUpMenu m;
  // Rebinding btnNextClick on slot 0 to Goto 2 replaces the set-up's binding, and the handler map
  // keeps one entry under that name.
  set_form_handler(m.app->view, m.app->actions, 0, "btnNextClick", Action{ActionKind::Goto, 2});
  EXPECT_EQ(m.click(0, "btnNext"), (std::vector<Action>{Action{ActionKind::Goto, 2}}));
  EXPECT_EQ(m.app->view.forms[0].handlers.count("btnNextClick"), 1u);
}

TEST(FormSlots, ButtonsGetTheirSlotsPictures) {
  SetUpMenu m;
  MenuResources& res = m.app->data.res;
  struct Case {
    std::int32_t slot;
    const char* widget;
    const char* up_picture;  // null: no pictures
  };
  // Shows where a button's up picture can come from: its own slot's pair, the common pair, another
  // slot's pair, a dialog's OK default, or nowhere.
  const Case cases[] = {
      {0, "optTour", "tour_up.tga"},          // own pair
      {0, "btnHelp", "helpm_up.tga"},         // common pair
      {26, "optMainScreen", "radhm_up.tga"},  // own pair of another slot
      {26, "btnOk1", "okay_up.tga"},          // a dialog's OK without a Definition
      {18, "btnOther", nullptr},              // a Definition in neither list
  };
  for (const Case& c : cases) {
    const Widget* w = m.app->view.forms[static_cast<std::size_t>(c.slot)].widget(c.widget);
    ASSERT_TRUE(w) << c.widget;
    if (c.up_picture) {
      // Asserting first keeps a missing picture from being reported only as a mismatch.
      ASSERT_TRUE(w->pictures[kPictureUp]) << c.widget;
      EXPECT_EQ(w->pictures[kPictureUp], res.picture(c.up_picture)) << c.widget;
    } else {
      EXPECT_FALSE(w->pictures[kPictureUp]) << c.widget;
    }
  }
}

TEST(FormSlots, TheSetUpAdjustsItsWidgets) {
  SetUpMenu m;
  MenuApp& app = *m.app;
  MenuResources& res = app.data.res;
  // The set-up starts in quick-race mode: its option is checked and imgItem shows quick.tga.
  EXPECT_TRUE(app.view.forms[0].widget("optQuickRace")->checked);
  EXPECT_FALSE(app.view.forms[0].widget("optTour")->checked);
  ASSERT_TRUE(app.view.forms[0].widget("imgItem")->picture);
  EXPECT_EQ(app.view.forms[0].widget("imgItem")->picture, res.picture("quick.tga"));
  ASSERT_TRUE(app.view.forms[1].background);
  EXPECT_EQ(app.view.forms[1].background, res.picture("quickdif.bmp"));
  EXPECT_EQ(app.view.forms[4].background, res.picture("quickres.bmp"));
  // Slot 28 hides both its help and close buttons, while slot 26 keeps its close button.
  for (const char* name : {"btnHelp", "btnClose"}) EXPECT_FALSE(app.view.forms[28].widget(name)->visible) << name;
  EXPECT_TRUE(app.view.forms[26].widget("btnClose")->visible);
  // The set-up clears these slot 18 buttons' click handler names, but leaves btnHelp's.
  for (const char* name : {"btn0", "btn1", "btn4", "btnOther"})
    EXPECT_EQ(app.view.forms[18].widget(name)->on_click, "");
  EXPECT_EQ(app.view.forms[18].widget("btnHelp")->on_click, "btnHelpClick");
  EXPECT_FALSE(app.view.forms[20].widget("btnVideoAdvanced")->enabled);

  set_form_image(app.view, app.data.res, 0, "imgItem", "tour.tga");
  EXPECT_EQ(app.view.forms[0].widget("imgItem")->picture, res.picture("tour.tga"));
  // A picture name that is not in the resources leaves the image empty rather than keeping
  // tour.tga.
  set_form_image(app.view, app.data.res, 0, "imgItem", "missing.tga");
  EXPECT_FALSE(app.view.forms[0].widget("imgItem")->picture);
}

TEST(FormSlots, AClassTheProgramLacksLeavesItsSlotWithoutWidgets) {
  ASSERT_EQ(form_slot_class(slot_number(FormSlot::Wheel)), "TfrmWheelSettings");
  test::PlatformSession platform({.headless = true});
  // The game is built without the wheel settings class.
  test::MenuGame game({.left_out_forms = {std::string(form_slot_class(slot_number(FormSlot::Wheel)))}});
  std::unique_ptr<MenuApp> app = game.make_app();
  ASSERT_TRUE(app && set_up_menu_loop(*app, true));
  EXPECT_TRUE(app->view.forms[slot_number(FormSlot::Wheel)].widgets.empty());
  // Loading that slot again fails and leaves it empty.
  EXPECT_FALSE(load_form_slot(app->view, app->data, slot_number(FormSlot::Wheel)));
}

TEST(FormSlots, SlotsAreBuiltFromTheirClasses) {
  SetUpMenu m;
  // Each of the 30 slots carries the class form_slot_class gives for it.
  for (std::int32_t slot = 0; slot < 30; ++slot) {
    EXPECT_EQ(m.app->view.forms[static_cast<std::size_t>(slot)].class_name, form_slot_class(slot)) << slot;
  }
  // Dialogs are centred on their pictures; screens fill the canvas.
  const Form& close = m.app->view.forms[26];
  EXPECT_TRUE(close.is_dialog);
  // With a 400x240 picture on the 800x600 canvas, the close dialog sits at (200, 180).
  EXPECT_EQ(close.x, (800 - 400) / 2);
  EXPECT_EQ(close.y, (600 - 240) / 2);
  EXPECT_FALSE(m.app->view.forms[0].is_dialog);
  EXPECT_EQ(m.app->view.forms[0].x, 0);
}

}  // namespace
}  // namespace torvane
