// The process-wide state of our web requests: libcurl's global initialisation and one cookie
// store that every request shares, so a cookie stored once goes out with every later request to
// its host for the rest of the process.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// Makes sure libcurl is initialised; cheap after the first call. Released at process exit.
void EnsureCurlReady();

// Joins an easy handle to the shared cookie store and turns its cookie engine on (without
// CURLOPT_COOKIEFILE a handle would neither send nor keep cookies).
void UseSharedCookies(CURL* easy);

// Stores a cookie for exactly `host` (a ":port" suffix is ignored, as cookies ignore ports).
// False when libcurl refuses it.
bool StoreSharedCookie(std::string_view host, std::string_view name, std::string_view value,
                       std::string_view path = "/");

// Every cookie held, one Netscape-format line each.
std::vector<std::string> SharedCookieLines();
// Drops every cookie (a test starts from an empty store).
void ForgetSharedCookies();

}  // namespace nimbrel
