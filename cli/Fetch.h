#pragma once

#include <optional>
#include <string>

#include "core/Settings.h"
#include "download/Sha256.h"

namespace nimbrel {

// Downloads `url` into `output` with progress on stderr and Ctrl-C to cancel; returns the exit status.
// The engine trusts the settings' extra CA file besides the system's store. With `expected` the
// file is checked against it as it arrives: a file that differs is a failure (and stays). With
// `continueEarlier` an interrupted download of the same image into `output` goes on.
int FetchToFile(const std::string& url, const std::string& output, const nimbrel::Settings& settings,
                const std::optional<Sha256Digest>& expected = std::nullopt, bool continueEarlier = false);

}  // namespace nimbrel
