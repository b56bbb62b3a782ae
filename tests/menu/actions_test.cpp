// The action queue, its run loop, forwarded clicks and the dialog stack with
// its typed-text switch.
#include "menu/actions.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "support/menu_game.h"
#include "support/menu_test_forms.h"
#include "support/platform_session.h"

namespace torvane {
namespace {

using K = ActionKind;

// The members are built in declaration order, so the headless platform exists before the game and
// the app made from it. A failed set-up is recorded but does not stop the test.
struct Menu {
  test::PlatformSession platform;
  test::MenuGame game;
  std::unique_ptr<MenuApp> app;

  explicit Menu(const test::SyntheticMenuOptions& options = {.extra_forms = test::menu_test_forms()})
      : platform({.headless = true}), game(options), app(game.make_app()) {
    EXPECT_TRUE(set_up_menu_loop(*app, true));
  }
  void queue(std::vector<Action> actions) {
    for (Action& a : actions) app->actions->push(std::move(a));
  }
};

TEST(ProcessMenuActions, RunsTheQueueInOrderUntilItIsEmpty) {
  Menu m;
  // Open 3 and open 9, the close removes 9, then open 26: the stack ends as 3 under 26.
  m.queue({{K::OpenDialog, 3}, {K::OpenDialog, 9}, {K::CloseDialog}, {K::OpenDialog, 26}});
  process_menu_actions(*m.app);
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 3}, {0, 26}}));
  EXPECT_EQ(m.app->actions->size(), 0u);
  process_menu_actions(*m.app);  // an empty queue returns at once
  EXPECT_EQ(m.app->view.dialogs.size(), 2u);
}

TEST(ProcessMenuActions, AnActionQueuedInANestedRunRunsBeforeTheOuterRunReturns) {
  Menu m;
  // The label forwards to the radio button, whose own handler queues behind
  // what is already queued; the nested run takes both.
  set_form_handler(m.app->view, m.app->actions, 20, "optKeyboardClick", Action{K::OpenDialog, 9});
  m.queue({{K::ForwardClick, 20, "optKeyboard"}, {K::OpenDialog, 3}});
  process_menu_actions(*m.app);
  // Dialog 3 was queued first, so it opens before the 9 queued by the forwarded click's handler.
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 3}, {0, 9}}));
  EXPECT_TRUE(m.app->view.forms[20].widget("optKeyboard")->checked);
  EXPECT_EQ(m.app->actions->size(), 0u);
  // The forwarding flag is cleared once the nested run is done.
  EXPECT_FALSE(m.app->options.forwarding_click);
}

TEST(ProcessMenuActions, ForwardingClicksOnlyVisibleEnabledControls) {
  Menu m;
  set_form_handler(m.app->view, m.app->actions, 20, "optKeyboardClick", Action{K::OpenDialog, 9});
  // Hidden first, then visible: only the visible control passes the forwarded click to its handler
  // and opens a dialog.
  for (bool hidden : {true, false}) {
    Widget* target = m.app->view.forms[20].widget("optKeyboard");
    target->visible = !hidden;
    target->enabled = true;
    m.queue({{K::ForwardClick, 20, "optKeyboard"}});
    process_menu_actions(*m.app);
    EXPECT_EQ(m.app->view.dialogs.size(), hidden ? 0u : 1u);
  }
}

// A damaged menu program whose control forwards its click to itself.
TEST(ProcessMenuActions, ASelfForwardingControlEnds) {
  std::vector<test::FormSpec> forms = test::menu_test_forms();
  for (test::FormSpec& f : forms) {
    if (f.cls != "TfrmOptions") continue;
    for (test::ComponentSpec& c : f.components) {
      if (c.name == "optKeyboard") c.on_click = "lblKeyboardClick";
    }
  }
  Menu m({.extra_forms = forms});
  Form& options = m.app->view.forms[20];
  // A click is addressed by the widget's index, found as its offset in the form's widget vector.
  options.click(static_cast<std::int32_t>(options.widget("optKeyboard") - options.widgets.data()));
  EXPECT_EQ(m.app->actions->size(), 1u);
  process_menu_actions(*m.app);
  // The self-forwarding click is consumed without looping forever, and the queue ends empty.
  EXPECT_EQ(m.app->actions->size(), 0u);
  EXPECT_FALSE(m.app->options.forwarding_click);
}

TEST(ProcessMenuActions, CloseDialogOkLeavesOrReturnsToTheMainScreen) {
  // Runs the dialog once with its default choice and once with optQuit clicked.
  for (bool quit : {false, true}) {
    Menu m;
    m.app->view.screen = 4;
    m.queue({{K::OpenCloseDialog}});
    process_menu_actions(*m.app);
    Form& close = m.app->view.forms[slot_number(FormSlot::CloseDialog)];
    // The close dialog opens with the main-screen choice checked.
    EXPECT_TRUE(close.widget("optMainScreen")->checked);
    EXPECT_FALSE(close.widget("optQuit")->checked);
    ASSERT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 26}}));
    if (quit) close.click(static_cast<std::int32_t>(close.widget("optQuit") - close.widgets.data()));
    m.queue({{K::CloseDialogOk}});
    process_menu_actions(*m.app);
    EXPECT_TRUE(m.app->view.dialogs.empty());
    EXPECT_EQ(m.app->view.screen, quit ? kLeaveMenu : kMainScreen);
  }
}

TEST(ActionQueueDeathTest, ASecondBorrowStopsTheProgram) {
  ActionQueue queue;
  ActionQueue::Borrow held(queue);
  // Pushing while a Borrow is held aborts with this message.
  EXPECT_DEATH(queue.push(Action{}), "menu: internal error: the action queue is borrowed twice");
}

TEST(DialogStack, TypedTextFollowsTheTopDialog) {
  // A real, non-headless platform, so the dialog stack actually switches SDL's text input.
  test::PlatformSession platform(WindowConfig{});
  ASSERT_TRUE(platform.ok());
  test::MenuGame game;
  auto menu = game.make_app();
  MenuApp& app = *menu;
  // Whatever SDL started with, the set-up leaves typed text off.
  SDL_StartTextInput();
  ASSERT_TRUE(set_up_menu_loop(app, true));
  EXPECT_FALSE(SDL_IsTextInputActive());
  // true turns typed text on for this dialog and false turns it off; closing a dialog restores the
  // state of the one below.
  open_dialog(app.view, slot_number(FormSlot::NewPlayer), true);
  EXPECT_TRUE(SDL_IsTextInputActive());
  open_dialog(app.view, slot_number(FormSlot::CloseDialog), false);
  EXPECT_FALSE(SDL_IsTextInputActive());
  close_dialog(app.view);
  EXPECT_TRUE(SDL_IsTextInputActive());
  close_dialog(app.view);
  EXPECT_FALSE(SDL_IsTextInputActive());
  EXPECT_TRUE(app.view.dialogs.empty());
  // Closing with an empty stack does nothing.
  close_dialog(app.view);  // nothing to close
  EXPECT_TRUE(app.view.dialogs.empty());
}

TEST(DialogStack, AHeadlessRunLeavesTypedTextAlone) {
  Menu m;
  SDL_StartTextInput();
  open_dialog(m.app->view, slot_number(FormSlot::CloseDialog), false);
  EXPECT_TRUE(SDL_IsTextInputActive());
  close_dialog(m.app->view);
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_StopTextInput();
  open_dialog(m.app->view, slot_number(FormSlot::NewPlayer), true);
  EXPECT_FALSE(SDL_IsTextInputActive());
  // In a headless run the text input stays as the test left it, and the dialog is still stacked.
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{1, 17}}));
}

}  // namespace
}  // namespace torvane
