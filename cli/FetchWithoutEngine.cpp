// The download commands while the download engine (download/) is not in the Windows build: they
// fail at once, saying so, after the road has been walked and the choice said. The listings work.
#include <cstdio>

#include "cli/Failure.h"
#include "cli/Fetch.h"

namespace nimbrel {

int FetchToFile(const std::string&, const std::string&, const nimbrel::Settings&) {
    std::fputs("nimbrel-cli: this build has no download engine yet; the listings work.\n", stderr);
    return kExitFailure;
}

}  // namespace nimbrel
