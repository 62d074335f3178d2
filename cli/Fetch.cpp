#include "cli/Fetch.h"

#include <unistd.h>

#include <cstdio>

#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Target.h"
#include "core/ResultCode.h"
#include "core/Settings.h"
#include "core/TraceSite.h"
#include "download/DownloadFile.h"
#include "platform/TextConversion.h"

namespace nimbrel {

namespace {

constexpr const TraceSite& kTrace = kCliTrace;

struct FetchContext {
    ProgressReporter* reporter;
    const InterruptWatcher* interrupt;
};

nRet OnProgress(void* context, const DownloadProgress& progress) {
    const auto* fetch = static_cast<const FetchContext*>(context);
    if (fetch->interrupt->Interrupted()) return kTrace.FailWith(kMsgCanceled, 0);
    fetch->reporter->Update(progress.percent, progress.written, progress.total);
    return 0;
}

}  // namespace

int FetchToFile(const std::string& url, const std::string& output, const nimbrel::Settings& settings) {
    if (const nRet r = CheckTarget(output); !IsSuccess(r)) return ReportFailure(r);
    const auto wideUrl = platform::Utf8ToUtf16(url);
    const auto widePath = platform::Utf8ToUtf16(output);
    if (!wideUrl || wideUrl->empty() || !widePath) return ReportFailure(kTrace.Fail(kMsgInvalidString));

    ProgressReporter reporter(stderr, isatty(STDERR_FILENO) != 0);
    nRet result;
    bool interrupted;
    {
        InterruptWatcher interrupt;
        FetchContext context{&reporter, &interrupt};
        CDownloadFile job(DownloadOptions{settings.caFile});
        job.SetCallback(&OnProgress, &context);
        result = job.Download(widePath->c_str(), wideUrl->c_str(), 0, 0, u"Mozilla/5.0 (compatible)");
        interrupt.Done();
        interrupted = interrupt.Interrupted();
    }
    reporter.Finish();
    if (IsSuccess(result)) return kExitSuccess;
    kTrace.Trace(result);
    ReportFailure(result);
    return interrupted ? kExitInterrupted : kExitFailure;
}

}  // namespace nimbrel
