// Which failures of a request another request can cure. A transient one (a refused or reset
// connection, a time-out, a 5xx answer, a short body) keeps the back-off; a permanent one (the
// peer's certificate or the TLS set-up fails verification, the URL is malformed or names a
// protocol we don't speak, a redirect leads where the download may not go, a 4xx answer other
// than 408 and 429) ends the download at once: minutes of retries would not change it.
#pragma once

#include <curl/curl.h>

namespace nimbrel {

bool IsPermanentTransferError(CURLcode code);
bool IsPermanentStatus(long status);

}  // namespace nimbrel
