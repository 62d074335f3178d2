/*
 * Checks a file's SHA-256 and writes the outcome on stderr. VerifyFile converts the path to UTF-16
 * and hashes it with DigestOfFile. A callback feeds a ProgressReporter and checks an
 * InterruptWatcher on every step. The digest is then compared with the expected one, and
 * ReportMatch or ReportMismatch writes the lines that follow. The exit code tells a match, a
 * mismatch or failed read, and an interrupted run apart.
 */
#include "cli/Verify.h"

#include <cstdio>

#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "core/ResultCode.h"
#include "platform/Console.h"
#include "platform/TextConversion.h"

namespace nimbrel {

namespace {

constexpr const TraceSite& kTrace = kCliTrace;

}  // namespace

void ReportMatch(const Sha256Digest& digest) {
    std::fprintf(stderr, "The file matches the SHA-256 %s.\n", Sha256Hex(digest).c_str());
}

void ReportMismatch(const Sha256Digest& expected, const std::optional<Sha256Digest>& actual) {
    std::fprintf(stderr, "Expected SHA-256: %s\n", Sha256Hex(expected).c_str());
    if (actual) std::fprintf(stderr, "The file's SHA-256: %s\n", Sha256Hex(*actual).c_str());
}

int VerifyFile(const std::string& path, const std::optional<Sha256Digest>& expected) {
    const auto widePath = platform::Utf8ToUtf16(path);
    // An empty path, or one that is not valid UTF-8, is refused before anything is opened or
    // hashed.
    if (!widePath || widePath->empty()) return ReportFailure(kTrace.FailWith(kMsgInvalidString, 0));

    ProgressReporter reporter(stderr, platform::IsTerminal(stderr));
    Sha256Digest digest{};
    nRet result;
    bool interrupted;
    {
        InterruptWatcher interrupt;
        // Returning a failure from this callback is the way Ctrl-C stops DigestOfFile. The
        // percentage is done * 100 / total, so 512 of 2048 bytes gives 25; when total is 0 it
        // gives 100, which avoids a division by zero.
        const auto onProgress = [&](int64_t done, int64_t total) -> nRet {
            if (interrupt.Interrupted()) return kTrace.FailWith(kMsgCanceled, 0);
            const auto percent = total > 0 ? static_cast<uint32_t>(done * 100 / total) : 100u;
            reporter.Update(percent, done, total);
            return 0;
        };
        result = DigestOfFile(widePath->c_str(), onProgress, digest);
        interrupt.Done();
        // The watcher's state is read inside the block, while it still exists, so that the exit
        // code below can use it.
        interrupted = interrupt.Interrupted();
    }
    // The bar is finished on success and on failure alike, before any result or failure line is
    // printed.
    reporter.Finish();
    if (!IsSuccess(result)) {
        kTrace.Trace(result);
        ReportFailure(result);
        // A failure after Ctrl-C exits with kExitInterrupted, so a canceled hash is told apart
        // from a read error.
        return interrupted ? kExitInterrupted : kExitFailure;
    }
    if (!expected) {
        std::fprintf(stderr, "There is no SHA-256 to compare the file with; its own is %s.\n",
                     Sha256Hex(digest).c_str());
        return kExitSuccess;
    }
    if (digest == *expected) {
        ReportMatch(digest);
        return kExitSuccess;
    }
    // On a mismatch the failure message comes first, then both digests.
    ReportFailure(kTrace.FailWith(kMsgHashMismatch, 0));
    ReportMismatch(*expected, digest);
    return kExitFailure;
}

}  // namespace nimbrel
