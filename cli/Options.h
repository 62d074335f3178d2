// The command line of nimbrel-cli.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "download/Sha256.h"

namespace nimbrel {

enum class Command { kEditions, kLanguages, kLinks, kDownload, kFetch, kVerify, kHelp, kVersion };

struct Options {
    Command command = Command::kHelp;
    // 0 = Windows 8.1, 1 = Windows 10, 2 = Windows 11, 3 = Windows 11 for Arm64 ("11-arm64")
    int32_t versionIndex = -1;
    std::optional<std::string> edition;
    std::optional<std::string> language;
    std::optional<std::string> arch;  // "64", "32" or "arm64"
    std::string output;
    std::string url;
    std::string file;  // the file `verify` checks
    // --sha256: what the downloaded or verified file must hash to.
    std::optional<Sha256Digest> sha256;
    bool json = false;
    bool continueEarlier = false;  // --continue
};

// A command line that can't be run as written; the message says why.
struct UsageError {
    std::string message;
};

std::variant<Options, UsageError> ParseCommandLine(std::span<const char* const> args);

extern const char kUsage[];

// Exit statuses.
enum ExitStatus : int { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2, kExitInterrupted = 130 };

}  // namespace nimbrel
