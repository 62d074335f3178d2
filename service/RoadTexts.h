// What the faces say about the road, decided once below both (the CLI and the window): the
// versions' names and what a failed step adds below its message and code. The texts are English
// and marked for the catalogue; each face words them its own way, the CLI as they are written here,
// the window through its catalogue.
//
//   const nimbrel::FailureNote note = nimbrel::FailureNoteOf(road, nimbrel::AsWritten);
//   // note.lead "The site refused the request:", note.siteWords "Sentinel marked this request as rejected."
#pragma once

#include <cstdint>
#include <string>

#include "service/SiteRoad.h"

namespace nimbrel {

// How a face words an English text of this file: the CLI takes it as it is (AsWritten), the window
// looks it up in its catalogue (Translate).
using Wording = const char* (*)(const char* english);
inline const char* AsWritten(const char* english) {
    return english;
}

// The versions the road walks, by version index: "Windows 8.1", "Windows 10", "Windows 11",
// "Windows 11 Arm64"; empty for an index outside 0 to kVersionCount - 1.
inline constexpr int32_t kVersionCount = 4;
const char* VersionName(int32_t versionIndex);

// What the user reads after the message and code of a failed step of the road: the site's own
// words when it refused the query, else that the site offers no image of the version (Windows 8.1
// today), else nothing.
struct FailureNote {
    // "The site refused the request:", or "The site offers no image for Windows 8.1." (worded,
    // with the worded version name); empty when there is nothing to add.
    std::string lead;
    // After a refusal, the site's text as it gave it (UTF-8, one line); else empty.
    std::string siteWords;
};
// Asked on the thread that walks `road`, or after the walk ended.
FailureNote FailureNoteOf(const SiteRoad& road, Wording word);

}  // namespace nimbrel
