/*
 * Runs one download from a URL into a file for the command line. It checks the target, builds the
 * job from the URL and output name, then runs the engine with a progress callback that draws
 * progress and turns a Ctrl-C into a "canceled" answer. The interrupt watcher lives only around
 * the engine call, so its forced exit cannot fire after the engine has returned. A failure is
 * traced and reported on stderr, and gives status 130 when a Ctrl-C was seen, else 1.
 */
#include "cli/Fetch.h"

#include <cstdio>

#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Target.h"
#include "cli/Verify.h"
#include "core/ResultCode.h"
#include "core/Settings.h"
#include "core/TraceSite.h"
#include "download/LinkToFile.h"
#include "platform/Console.h"

namespace nimbrel {

namespace {

constexpr const TraceSite& kTrace = kCliTrace;

}  // namespace

int FetchToFile(const std::string& url, const std::string& output, const nimbrel::Settings& settings,
                const std::optional<Sha256Digest>& expected, bool continueEarlier) {
    if (const nRet r = CheckTarget(output); !IsSuccess(r)) return ReportFailure(r);
    LinkAndFile job;
    if (const nRet r = LinkAndFileOf(url, output, job); !IsSuccess(r)) return ReportFailure(kTrace.Up(r));
    job.expectedSha256 = expected;
    job.continueEarlier = continueEarlier;

    ProgressReporter reporter(stderr, platform::IsTerminal(stderr));
    nRet result;
    bool interrupted;
    {
        InterruptWatcher interrupt;
        const auto onProgress = [&](const DownloadProgress& progress) -> nRet {
            if (interrupt.Interrupted()) return kTrace.FailWith(kMsgCanceled, 0);
            reporter.Update(progress.percent, progress.written, progress.total);
            return 0;
        };
        result = DownloadLinkToFile(job, onProgress, DownloadOptions{settings.caFile});
        // Done comes first so the grace timer stops; the watcher's destructor at the end of this
        // block joins its thread.
        interrupt.Done();
        interrupted = interrupt.Interrupted();
    }
    // The bar's line is ended before any failure text, so that text starts on a line of its own.
    reporter.Finish();
    if (IsSuccess(result)) {
        if (expected) ReportMatch(*expected);
        return kExitSuccess;
    }
    kTrace.Trace(result);
    ReportFailure(result);
    // The digest detail follows the failure line, and only for a hash mismatch.
    if (expected && MessageIndexOf(result) == kMsgHashMismatch) ReportMismatch(*expected, std::nullopt);
    return interrupted ? kExitInterrupted : kExitFailure;
}

}  // namespace nimbrel
