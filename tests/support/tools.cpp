/*
 * Finds programs on PATH and runs them through run_process, either in a given folder or a
 * throwaway TempDir, or as a checked run that throws on a non-zero exit. The two form converters
 * share one Free Pascal helper, compiled at most once per process and cached in the build folder
 * under a hash of its source text. Each conversion writes its input into a fresh TempDir, runs the
 * helper with a direction word ("t2b" or "b2t") and reads the output file back.
 */
#include "support/tools.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "support/bytes.h"
#include "support/temp_dir.h"

namespace torvane::test {

namespace fs = std::filesystem;

std::string find_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to "/usr/bin:/bin".
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Using `<=` lets a trailing empty entry (as in "/bin:") be tried too. An empty entry gives just
  // `name`, which access() checks relative to the current folder.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    // The first executable match wins, so earlier PATH entries take precedence.
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  throw std::runtime_error("tool not installed: " + name + " (run scripts/setup)");
}

ProcessResult run_tool(const std::vector<std::string>& argv, const std::string& cwd) {
  ProcessOptions options;
  // An empty argv throws std::out_of_range from at().
  options.binary = find_tool(argv.at(0));
  options.args.assign(argv.begin() + 1, argv.end());
  if (!cwd.empty()) {
    options.cwd = cwd;
    return run_process(options);
  }
  // The temporary folder lives until this function returns, after run_process has given its
  // result.
  TempDir folder;
  options.cwd = folder.path();
  return run_process(options);
}

ProcessResult run_tool_checked(const std::string& name, const std::vector<std::string>& args, const std::string& cwd) {
  ProcessOptions options;
  // A name containing '/' is used as a path without a PATH search; this is how the cached
  // converter binary is run.
  options.binary = name.find('/') == std::string::npos ? find_tool(name) : name;
  options.args = args;
  options.cwd = cwd;
  ProcessResult result = run_process(options);
  if (result.exit_code != 0)
    throw std::runtime_error(name + " failed (" + std::to_string(result.exit_code) + "): " + result.err + result.out);
  return result;
}

namespace {

// The converter is compiled once per source version and kept in the build
// folder; parallel test processes each compile into their own folder and
// rename the result into place.
std::string converter_binary() {
  // The lambda runs once per process; later calls return the same path without reading the source
  // again.
  static const std::string binary = [] {
    const std::string source = read_text(std::string(TORVANE_SOURCE_DIR) + "/tests/support/dfm_convert.pas");
    const fs::path cached =
        fs::path(TORVANE_TEST_BUILD_DIR) / ("dfm_convert-" + std::to_string(std::hash<std::string>{}(source)));
    if (fs::exists(cached)) return cached.string();
    TempDir work;
    write_text(work.sub("dfm_convert.pas"), source);
    // The process id suffix keeps parallel test processes from writing the same output file.
    // rename(2) replaces an existing target, so a second finisher just swaps in an equal build.
    const std::string mine = cached.string() + "." + std::to_string(getpid());
    // -FU sends the unit files into the work folder, so only the binary lands in the build folder.
    run_tool_checked("fpc", {"-O1", "-v0", "-FU" + work.path(), "-o" + mine, "dfm_convert.pas"}, work.path());
    fs::rename(mine, cached);
    return cached.string();
  }();
  return binary;
}

}  // namespace

std::vector<std::uint8_t> form_text_to_binary(const std::string& text) {
  TempDir work;
  write_text(work.sub("in.txt"), text);
  run_tool_checked(converter_binary(), {"t2b", work.sub("in.txt"), work.sub("out.bin")}, work.path());
  return read_file(work.sub("out.bin"));
}

std::string form_binary_to_text(const std::vector<std::uint8_t>& stream) {
  TempDir work;
  write_file(work.sub("in.bin"), stream);
  run_tool_checked(converter_binary(), {"b2t", work.sub("in.bin"), work.sub("out.txt")}, work.path());
  return read_text(work.sub("out.txt"));
}

}  // namespace torvane::test
