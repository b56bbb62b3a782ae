#pragma once
// Runs the torvane binary the way the tests need it: no display, a dummy or
// disk audio driver, a fresh user data folder, a timeout.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::test {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  bool timed_out = false;
  std::string out;
  std::string err;
  // The largest resident set size the process reached, in KiB (-1 unknown).
  long peak_rss_kb = -1;
};

struct ProcessOptions {
  std::string binary = TORVANE_BINARY;
  std::vector<std::string> args;
  // The working folder; also holds "xdg" and "home" unless set below.
  std::string cwd;
  // Variables to set (an empty optional removes the variable).
  std::map<std::string, std::optional<std::string>> env;
  // Only a run that never ends reaches it: on a loaded machine a sanitizer
  // build runs many times slower than alone, so it leaves room for that.
  std::chrono::milliseconds timeout{300000};
  // When set, called with each piece of standard output as it arrives, while
  // the program runs (the whole output is in the result all the same).
  std::function<void(std::string_view)> on_output;
  // When set, called with the process id once the process is started (it
  // leads a process group of its own).
  std::function<void(int)> on_start;
  // The largest file the process may write, in bytes (ulimit -f; SIGXFSZ
  // ends the process unless it ignores it).
  std::optional<std::uint64_t> file_size_limit;
  // When set, the program runs in a mount namespace of its own, in a user
  // namespace where the caller is root (unshare): these shell commands run
  // there first, `after_mounts` once the program has ended, and what they
  // mounted goes with the namespace.
  std::string mounts;
  std::string after_mounts;
  // The program's standard input: /dev/null, or with a text, a pipe that
  // holds the text and then ends (at most 4096 bytes, as a person types).
  std::optional<std::string> input;
  // Signals the program starts with ignored, as nohup leaves SIGHUP; every
  // other one is at its default.
  std::vector<int> ignored_signals;
  // When the caller is root, the program runs as the user nobody instead
  // (kNobody, in the group of the same number), so that the permissions of
  // root's files hold for it.
  bool without_root = false;
  // Where standard output and standard error go: pipes whose text the
  // result holds, unless set here.
  struct Stream {
    enum class Kind {
      Read,
      Closed,
      Unread,  // a pipe whose reader is gone
      File,    // made afresh (the test's own)
    };
    Kind kind = Kind::Read;
    std::string file;
  };
  Stream out, err;
};

// The user and group a run without root has.
inline constexpr unsigned kNobody = 65534;

// The program starts with every signal at its default (but those of
// `options.ignored_signals`) and none blocked, as from a shell. The
// environment of a test run: DISPLAY and WAYLAND_DISPLAY removed,
// SDL_VIDEODRIVER=offscreen, SDL_AUDIODRIVER=dummy, XDG_DATA_HOME=<cwd>/xdg,
// HOME=<cwd>/home, QX_* variables of the calling environment removed; then
// `options.env` on top.
ProcessResult run_process(const ProcessOptions& options);

// The folder tool make_game_folder (built beside the binary) writing the
// demo game into `folder`, with the films made by ffmpeg when `films` is set:
// the options of its run, and the run.
ProcessOptions demo_folder_options(const std::string& folder, bool films = false);
ProcessResult make_demo_folder(const std::string& folder, bool films = false);

// The user data folder the binary uses under run_process (with trailing "/").
std::string user_data_dir(const std::string& cwd);

}  // namespace torvane::test
