// The SHA-256 check of a file, as the tool reports it: after a download and for a file on disk.
#pragma once

#include <optional>
#include <string>

#include "download/Sha256.h"

namespace nimbrel {

// Hashes `path` with a progress bar on stderr (Ctrl-C stops it) and compares the digest with
// `expected`: 0 when they match, 1 with the mismatch's message and code when they don't. Without
// an expected digest the file's own is printed and there was nothing to compare it with (0).
int VerifyFile(const std::string& path, const std::optional<Sha256Digest>& expected);

// The lines on stderr after a check: that the file matched, or what it was expected to be.
void ReportMatch(const Sha256Digest& digest);
void ReportMismatch(const Sha256Digest& expected, const std::optional<Sha256Digest>& actual);

}  // namespace nimbrel
