#pragma once
// Forms for the menu's tests that the synthetic menu does not have yet:
// the current character (slot 6), the player dialog (slot 18) and the
// options dialog (slot 20), each with the controls the tests click; and the
// form class the menu builds each of its 30 slots from.

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/menu_program_writer.h"

namespace torvane::test {

std::vector<FormSpec> menu_test_forms();

// The form class of slot 0..29; empty for any other slot.
std::string_view form_slot_class(std::int32_t slot);

}  // namespace torvane::test
