#pragma once
// Shell commands for fixture pipelines that are easiest written as one line
// (sox and ffmpeg with their many options). Quote every path. The commands
// read no input: their standard input is /dev/null.

#include <string>
#include <string_view>

namespace torvane::test {

// Runs a shell command; its exit code (-1 when it did not exit normally).
int run_shell(const std::string& command);
// Runs a shell command and returns what it writes to standard output.
std::string run_shell_output(const std::string& command);
// Quotes a text for the shell.
std::string shell_quote(std::string_view text);

}  // namespace torvane::test
