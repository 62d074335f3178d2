// The process-wide state of our web requests: libcurl's global initialisation, one cookie store
// and one connection cache that every request shares, and the trust stores they verify against.
// A cookie stored once goes out with every later request to its host for the rest of the
// process; a connection opened by one request is kept alive for the next one to the same host,
// so that a walk from version to links costs one TLS handshake per host, not one per request.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Tls.h"

namespace nimbrel {

// Makes sure libcurl is initialised; cheap after the first call. Released at process exit.
void EnsureCurlReady();

// Joins an easy handle to the shared cookie store and connection cache and turns its cookie engine
// on (without CURLOPT_COOKIEFILE a handle would neither send nor keep cookies).
void UseSharedCookies(CURL* easy);

// The certificates trusted with an extra CA file (none: the system's store alone), loaded on first
// use and kept for the process; what could not be loaded is traced then. Any thread.
const platform::TrustStore& SharedTrustStore(const std::optional<std::string>& caFile);

// Stores a cookie for exactly `host` (a ":port" suffix is ignored, as cookies ignore ports).
// False when libcurl refuses it.
bool StoreSharedCookie(std::string_view host, std::string_view name, std::string_view value,
                       std::string_view path = "/");

// Every cookie held, one Netscape-format line each.
std::vector<std::string> SharedCookieLines();
// Drops every cookie (a test starts from an empty store).
void ForgetSharedCookies();

}  // namespace nimbrel
