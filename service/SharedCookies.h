// The process-wide state of our web requests: libcurl's global initialisation, one cookie store
// that every request shares, a pool of handles that keep their connections alive, and the trust
// stores the requests verify against. A cookie stored once goes out with every later request to
// its host for the rest of the process; a connection opened by one request is kept alive for the
// next one to the same host, so that a walk from version to links (and the next walk) costs one
// TLS handshake per host, not one per request.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Curl.h"
#include "platform/Tls.h"

namespace nimbrel {

// Makes sure libcurl is initialised; cheap after the first call. Released at process exit.
void EnsureCurlReady();

// A handle borrowed for one request that verifies against `trust` (which it does not set): an
// idle one with its live connections when there is one, else a new one, with every option at its
// default. Given back when the object goes. Any thread; a handle serves one request at a time.
class PooledHandle {
  public:
    explicit PooledHandle(const platform::TrustStore& trust);
    ~PooledHandle();
    PooledHandle(const PooledHandle&) = delete;
    PooledHandle& operator=(const PooledHandle&) = delete;
    CURL* get() const { return easy_.get(); }
    explicit operator bool() const { return easy_ != nullptr; }

  private:
    const platform::TrustStore* trust_;
    platform::CurlEasy easy_;
};

// Joins an easy handle to the shared cookie store and turns its cookie engine on (without
// CURLOPT_COOKIEFILE a handle would neither send nor keep cookies).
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
