#include "platform/url.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/sys.h"
#include "res/text.h"

namespace torvane {

namespace {

UrlOpener g_url_opener = nullptr;

bool starts_with_ignore_case(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equals_ignore_ascii_case(text.substr(0, start.size()), start);
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the address begins with a host name (letters, digits, dots and
// dashes, with a dot, beginning with a letter or digit) and an optional
// port, up to the end or a path, query or fragment.
bool begins_with_host(std::string_view address) {
  const std::size_t end = std::min(address.find_first_of("/?#"), address.size());
  std::string_view host = address.substr(0, end);
  const std::size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    host = host.substr(0, colon);
  }
  if (host.empty() || !is_ascii_alnum(host[0]) || host.find('.') == std::string_view::npos) return false;
  for (char c : host)
    if (!is_ascii_alnum(c) && c != '.' && c != '-') return false;
  return true;
}

// No control characters and no spaces.
bool is_clean(std::string_view address) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    auto c = static_cast<unsigned char>(address[i]);
    if (c <= 0x20 || c == 0x7F) return false;
    // C1 controls U+0080..U+009F, encoded C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < address.size() && static_cast<unsigned char>(address[i + 1]) < 0xA0) return false;
  }
  return true;
}

}  // namespace

void set_url_opener(UrlOpener opener) { g_url_opener = opener; }

std::optional<std::string> browser_address(std::string_view address) {
  if (!is_clean(address)) return std::nullopt;
  if (starts_with_ignore_case(address, "http://") || starts_with_ignore_case(address, "https://"))
    return std::string(address);
  if (begins_with_host(address)) return "http://" + std::string(address);
  return std::nullopt;
}

namespace {

#ifndef _WIN32
// Hands the address to xdg-open, the desktop's way to the user's browser,
// as one argument (no shell reads it). xdg-open may wait for the browser
// to end, so a short-lived child starts it and ends at once, and nothing is
// left to wait for; that child's exit code is the error number of the start
// (0 when it started). The browser starts with every signal at its default
// and none blocked: what the game ignores (a write beyond the file-size
// limit, a write to a pipe nobody reads) is not the browser's choice. Its
// standard streams are /dev/null: it holds nothing of the game's, so
// whatever reads the game's output ends with the game, not with the
// browser.
int open_with_system_browser(const char* address) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return SDL_SetError("cannot start xdg-open");
  posix_spawn_file_actions_t streams;
  if (posix_spawn_file_actions_init(&streams) != 0) {
    posix_spawnattr_destroy(&attributes);
    return SDL_SetError("cannot start xdg-open");
  }
  sigset_t every, none;
  sigfillset(&every);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_addopen(&streams, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&streams, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open", argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  const pid_t starter = fork();
  if (starter == 0) {
    pid_t browser = 0;
    _exit(posix_spawnp(&browser, argv[0], &streams, &attributes, argv, environ));
  }
  const int fork_error = errno;
  posix_spawn_file_actions_destroy(&streams);
  posix_spawnattr_destroy(&attributes);
  if (starter < 0) return SDL_SetError("cannot start xdg-open: %s", std::strerror(fork_error));
  int status = 0;
  while (waitpid(starter, &status, 0) < 0) {
    if (errno != EINTR) return SDL_SetError("cannot start xdg-open: %s", std::strerror(errno));
  }
  if (!WIFEXITED(status)) return SDL_SetError("cannot start xdg-open");
  if (WEXITSTATUS(status) != 0) return SDL_SetError("cannot start xdg-open: %s", std::strerror(WEXITSTATUS(status)));
  return 0;
}
#else
int open_with_system_browser(const char* address) { return SDL_OpenURL(address); }
#endif

}  // namespace

bool Platform::open_url(const std::string& address) {
  const std::optional<std::string> web = browser_address(address);
  if (!web) {
    SDL_SetError("not a web address");
    return false;
  }
  UrlOpener opener = g_url_opener ? g_url_opener : open_with_system_browser;
  return opener(web->c_str()) == 0;
}

}  // namespace torvane
