#pragma once

#include <string>

#include "core/Settings.h"

namespace nimbrel {

// Downloads `url` into `output` with progress on stderr and Ctrl-C to cancel; returns the exit status.
// The engine trusts the settings' extra CA file besides the system's store.
int FetchToFile(const std::string& url, const std::string& output, const nimbrel::Settings& settings);

}  // namespace nimbrel
