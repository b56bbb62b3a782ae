#pragma once
// Forms for the menu's tests that the synthetic menu does not have yet:
// the current character (slot 6), the player dialog (slot 18) and the
// options dialog (slot 20), each with the controls the tests click.

#include <vector>

#include "support/menu_program_writer.h"

namespace torvane::test {

std::vector<FormSpec> menu_test_forms();

}  // namespace torvane::test
