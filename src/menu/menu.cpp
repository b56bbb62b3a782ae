#include "menu/menu.h"

namespace torvane {

std::int32_t run_menu(const GameFiles&, const SharedArchive&, const std::string&, const std::string&) { return 0; }

}  // namespace torvane
