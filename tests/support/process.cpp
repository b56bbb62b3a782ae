#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

  // For standard output and standard error: the pipe the result reads
  // (-1 for none), and what the program gets in the stream's place.
  using Kind = ProcessOptions::Stream::Kind;
  const ProcessOptions::Stream* streams[2] = {&options.out, &options.err};
  int read_ends[2] = {-1, -1}, given[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    if (streams[i]->kind != Kind::Read && streams[i]->kind != Kind::Unread) continue;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    given[i] = ends[1];
    if (streams[i]->kind == Kind::Read) {
      read_ends[i] = ends[0];
    } else {
      close(ends[0]);
    }
  }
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
    // Standard input first, while 1 and 2 are still open: /dev/null never
    // takes the place of a stream the program is to find closed. (dup2 onto
    // itself would keep the pipe's close-on-exec flag.)
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || dup2(in, 0) != 0 || fcntl(0, F_SETFD, 0) != 0) _exit(123);
    for (int i = 0; i < 2; ++i) {
      if (streams[i]->kind == Kind::File) {
        given[i] = open(streams[i]->file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (given[i] < 0) _exit(123);
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (given[i] >= 0) {
        dup2(given[i], i + 1);
      } else {
        close(i + 1);
      }
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    setpgid(0, 0);
    // As from a shell: no signal ignored or blocked, but those the test
    // has ignored.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      struct sigaction now {};
      if (sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) signal(signal_number, SIG_DFL);
    }
    for (int signal_number : options.ignored_signals) signal(signal_number, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (options.without_root && geteuid() == 0) {
      // Opened while still root: the build folder may be closed to nobody
      // (a checkout under a private temporary folder), the program itself
      // is not.
      const int program = open(argv[0], O_RDONLY | O_CLOEXEC);
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(124);
      if (program >= 0) fexecve(program, argv.data(), envp.data());
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  for (int end : given)
    if (end >= 0) close(end);
  if (input >= 0) close(input);
  if (options.on_start) options.on_start(pid);

  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  auto time_out = [&] {
    result.timed_out = true;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  };
  pollfd fds[2] = {{read_ends[0], POLLIN, 0}, {read_ends[1], POLLIN, 0}};
  int open_fds = static_cast<int>(std::count_if(read_ends, read_ends + 2, [](int fd) { return fd >= 0; }));
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      time_out();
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
  // With no stream read, the end is waited for here, as long as the
  // timeout allows.
  pid_t ended = 0;
  while (!result.timed_out && (ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      time_out();
    } else {
      usleep(10000);
    }
  }
  if (ended != pid) ended = wait4(pid, &status, 0, &usage);
  if (ended == pid) result.peak_rss_kb = usage.ru_maxrss;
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
