#include "menu/tour_results.h"

#include "menu/menu_app.h"

namespace torvane {

// Still to come here: the tour's rules and result screens. Until then a
// tour race leaves the progress as it was.
void apply_tour_result(MenuApp&, std::int32_t, const TrackInfo&, std::int32_t, const RaceResult&) {}
void act_result_next(MenuApp&) {}
void act_final_next(MenuApp&) {}

}  // namespace torvane
