#pragma once
// Handing a web address from the game's data to the system's browser.

#include <string_view>

namespace torvane {

// What opens an address; SDL_OpenURL unless a test sets another.
// Returns 0 on success, like SDL_OpenURL.
using UrlOpener = int (*)(const char* address);
// Sets the opener; null restores SDL_OpenURL.
void set_url_opener(UrlOpener opener);

// True for an address that may reach the browser: it begins with "http://"
// or "https://" (the scheme in any case) and holds no control characters
// and no spaces.
bool is_web_address(std::string_view address);

}  // namespace torvane
