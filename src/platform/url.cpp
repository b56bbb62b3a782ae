#include "platform/url.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/sys.h"
#include "res/text.h"

namespace torvane {

namespace {
UrlOpener g_url_opener = nullptr;
}

void set_url_opener(UrlOpener opener) { g_url_opener = opener; }

bool is_web_address(std::string_view address) {
  auto starts_with = [&](std::string_view scheme) {
    return address.size() >= scheme.size() && equals_ignore_ascii_case(address.substr(0, scheme.size()), scheme);
  };
  if (!starts_with("http://") && !starts_with("https://")) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    auto c = static_cast<unsigned char>(address[i]);
    if (c <= 0x20 || c == 0x7F) return false;
    // C1 controls U+0080..U+009F, encoded C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < address.size() && static_cast<unsigned char>(address[i + 1]) < 0xA0) return false;
  }
  return true;
}

namespace {

// SDL hands an address to xdg-open without waiting for it, so it reports
// success even where there is no xdg-open to start: that is looked for on
// the search path first.
int open_with_system_browser(const char* address) {
#ifndef _WIN32
  const char* path = std::getenv("PATH");
  bool found = false;
  for (std::string_view rest = path ? path : ""; !found;) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    found = access((dir + "/xdg-open").c_str(), X_OK) == 0;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (!found) return SDL_SetError("no xdg-open to start the browser with");
#endif
  return SDL_OpenURL(address);
}

}  // namespace

bool Platform::open_url(const std::string& address) {
  if (!is_web_address(address)) return false;
  UrlOpener opener = g_url_opener ? g_url_opener : open_with_system_browser;
  return opener(address.c_str()) == 0;
}

}  // namespace torvane
