#pragma once
// The menu's 30 form slots: each built once from a form class of the menu
// program, with the button pictures of its slot, and the handler bound to
// every handler name of every slot, each queueing its Action.

#include <cstdint>
#include <string>
#include <string_view>

#include "menu/actions.h"
#include "menu_runtime/forms.h"

namespace torvane {

struct MenuResources;
struct MenuSelection;
struct MenuStaticData;
struct MenuView;

// Builds the slot's form from its form class with the slot's button picture
// map (its own pairs and the common ones). False when the menu program has
// no such form class; the slot then has that class name and no widgets.
bool load_form_slot(MenuView& view, MenuStaticData& data, std::int32_t slot);

// True, after telling the player in a message box, when the slot's form
// could not be built: a screen or dialog of it would have nothing to click.
bool report_unbuilt_form(const MenuView& view, std::int32_t slot);

// Binds a handler name of a slot to a handler that queues a copy of the
// action each time it is called. A name bound before is replaced.
void set_form_handler(MenuView& view, const SharedActionQueue& actions, std::int32_t slot, const std::string& name,
                      const Action& action);

// The picture of that name (through the menu's picture cache, none when it
// cannot be read) becomes the picture of the slot's first widget of that
// name. Nothing without such a widget.
void set_form_image(MenuView& view, MenuResources& res, std::int32_t slot, std::string_view widget,
                    std::string_view picture);

// Every binding of a slot but the help button's.
void bind_form_slot(MenuView& view, const SharedActionQueue& actions, std::int32_t slot);
// The help buttons of every slot but 3 and 6.
void bind_help_buttons(MenuView& view, const SharedActionQueue& actions);
// The widget adjustments the set-up makes once (slots 0, 1, 4, 18, 20, 21,
// 27 and 28; nothing for the others).
void adjust_form_slot(MenuView& view, MenuResources& res, const MenuSelection& selection, std::int32_t slot);

// Clicks the first widget of that name that is visible and enabled; false
// when there is none.
bool click_widget(Form& form, std::string_view name);

}  // namespace torvane
