#pragma once
// Runs the independent tools that make fixtures and decode them again
// (ImageMagick, pngcheck, xorriso, Free Pascal, the mingw binutils ...).

#include <cstdint>
#include <string>
#include <vector>

#include "support/process.h"

namespace torvane::test {

// The full path of a program found on PATH; throws when it is missing, so a
// test that needs it fails.
std::string find_tool(const std::string& name);

// Runs a tool found on PATH (argv[0] is its name) in `cwd` (a fresh
// temporary folder when empty), with the test environment of run_process.
ProcessResult run_tool(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs a program found on PATH (or at a path) in `cwd`; throws when it does
// not exit with code 0, with its standard error in the message.
ProcessResult run_tool_checked(const std::string& name, const std::vector<std::string>& args, const std::string& cwd);

// Free Pascal's ObjectTextToBinary: a text form to a "TPF0" stream.
std::vector<std::uint8_t> form_text_to_binary(const std::string& text);
// Free Pascal's ObjectBinaryToText: a "TPF0" stream to its text form.
std::string form_binary_to_text(const std::vector<std::uint8_t>& stream);

}  // namespace torvane::test
