#include "support/shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace torvane::test {

namespace {

// The command with the shell's standard input, and so every program's that it
// starts, taken from /dev/null: a key typed meanwhile never reaches them.
std::string without_input(const std::string& command) { return "exec </dev/null\n" + command; }

}  // namespace

int run_shell(const std::string& command) {
  const int status = std::system(without_input(command).c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string run_shell_output(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(without_input(command).c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace torvane::test
