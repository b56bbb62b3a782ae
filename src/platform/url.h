#pragma once
// Handing a web address from the game's data to the system's browser.

#include <optional>
#include <string>
#include <string_view>

namespace torvane {

// What opens an address; the system's browser (through xdg-open) unless a
// test sets another. Returns 0 on success, like SDL_OpenURL, else a negative
// number with SDL's error text saying why.
using UrlOpener = int (*)(const char* address);
// Sets the opener; null restores the system's browser.
void set_url_opener(UrlOpener opener);

// The address handed to the browser for an address of the game's data, none
// when it may not reach the browser. A web address begins with "http://" or
// "https://" (the scheme in any case); one written without a scheme, as a
// Windows shell takes it ("www.example.com/x": a host name with a dot, an
// optional port, then a path), opens as http://. Either holds no control
// characters and no spaces. Every other scheme is refused.
std::optional<std::string> browser_address(std::string_view address);

}  // namespace torvane
