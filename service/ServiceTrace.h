// The trace source of the download-service client: every failure site under service/ (the
// client, its web requests, the shared request state and the road) is one module, ".\DownlaodWinISO".
#pragma once

#include "core/TraceSite.h"

namespace nimbrel {

inline constexpr TraceSite kServiceTrace{".\\DownlaodWinISO"};

}  // namespace nimbrel
