#include "platform/url.h"

#include <string>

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

bool Platform::open_url(const std::string& address) {
  if (!is_web_address(address)) return false;
  UrlOpener opener = g_url_opener ? g_url_opener : SDL_OpenURL;
  return opener(address.c_str()) == 0;
}

}  // namespace torvane
