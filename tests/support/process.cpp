#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace torvane::test {

std::string user_data_dir(const std::string& cwd) { return cwd + "/xdg/Kelvark/Torvane/"; }

ProcessResult run_process(const ProcessOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string name = entry.substr(0, eq);
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.rfind("QX_", 0) == 0 || name.rfind("SDL_", 0) == 0)
      continue;
    env[name] = entry.substr(eq + 1);
  }
  env["SDL_VIDEODRIVER"] = "offscreen";
  env["SDL_AUDIODRIVER"] = "dummy";
  env["XDG_DATA_HOME"] = options.cwd + "/xdg";
  env["HOME"] = options.cwd + "/home";
  // SDL and Mesa keep allocations until exit; leaks are checked in the unit tests.
  env["ASAN_OPTIONS"] = "detect_leaks=0";
  for (const auto& [name, value] : options.env) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  std::filesystem::create_directories(options.cwd + "/home");

  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{options.binary};
  if (!options.mounts.empty()) {
    argv_strings = {"/usr/bin/unshare", "--map-root-user", "--mount"};
    argv_strings.insert(argv_strings.end(), {"/bin/sh", "-c",
                                             "set -e\n" + options.mounts + "\nset +e\n\"$0\" \"$@\"\nrc=$?\n" +
                                                 options.after_mounts + "\nexit $rc\n",
                                             options.binary});
  }
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Every pipe is closed on exec: a program started at the same time by
  // another thread holds no end of this one's pipes.
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The text is in the pipe before the program starts, and no process holds
  // the pipe's writing end: the program reads the text, then the end.
  int input = -1;
  if (options.input) {
    if (options.input->size() > 4096) throw std::invalid_argument("input longer than 4096 bytes");
    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const bool written =
        write(in_pipe[1], options.input->data(), options.input->size()) == static_cast<ssize_t>(options.input->size());
    close(in_pipe[1]);
    if (!written) {
      close(in_pipe[0]);
      throw std::runtime_error("cannot write the input");
    }
    input = in_pipe[0];
  }
  pid_t pid = fork();
  if (pid < 0) {
    if (input >= 0) close(input);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]), close(out_pipe[1]), close(err_pipe[0]), close(err_pipe[1]);
    // (dup2 onto itself would keep the pipe's close-on-exec flag.)
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) != 0 || fcntl(0, F_SETFD, 0) != 0) _exit(123);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    setpgid(0, 0);
    if (options.file_size_limit) {
      // As a shell's ulimit -f leaves it: a write beyond the limit ends the
      // process with SIGXFSZ unless the program itself ignores the signal.
      signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (options.without_root && geteuid() == 0) {
      // Opened while still root: the build folder may be closed to nobody
      // (a checkout under a private temporary folder), the program itself
      // is not.
      const int program = open(argv[0], O_RDONLY | O_CLOEXEC);
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(124);
      if (program >= 0) fexecve(program, argv.data(), envp.data());
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (input >= 0) close(input);
  if (options.on_start) options.on_start(pid);

  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    int n = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 200)));
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        if (i == 0 && options.on_output) options.on_output(std::string_view(buffer, static_cast<std::size_t>(got)));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid) result.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

ProcessOptions demo_folder_options(const std::string& folder, bool films) {
  ProcessOptions o;
  o.binary = (std::filesystem::path(TORVANE_BINARY).parent_path() / "make_game_folder").string();
  o.cwd = std::filesystem::path(folder).parent_path().string();
  o.args = {folder};
  if (films) o.args.push_back("--films");
  return o;
}

ProcessResult make_demo_folder(const std::string& folder, bool films) {
  return run_process(demo_folder_options(folder, films));
}

}  // namespace torvane::test
