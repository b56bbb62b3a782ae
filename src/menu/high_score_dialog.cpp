#include "menu/high_score_dialog.h"

#include "menu/menu_app.h"

namespace torvane {

// Still to come here: the best times on the screens and the name dialog.
// Until then these change nothing.
void format_best_time(MenuApp&, std::int32_t, std::int32_t) {}
void record_high_score(MenuApp&, std::int32_t, const RaceResult&) {}
void act_high_score_name_ok(MenuApp&) {}

}  // namespace torvane
