/*
 * Entry of the engine: each Download checks its arguments, runs a fresh CDownloader built from the
 * stored callback, options and seams, and keeps whatever digest that run computed.
 */
#include "download/DownloadFile.h"

#include <memory>
#include <new>

#include "download/Downloader.h"
#include "platform/SystemError.h"

using nimbrel::kDownloadTrace;

nRet CDownloadFile::SetCallback(DownloadProgressCallback callback, void* context) {
    callback_ = callback;
    context_ = context;
    return 0;
}

nRet CDownloadFile::Download(const char16_t* targetPath, const char16_t* url, int32_t reserved1,
                             int32_t reserved2, const char16_t* userAgent) {
    if (targetPath == nullptr || url == nullptr || userAgent == nullptr)
        return kDownloadTrace.FailWith(kMsgInvalidParameter, platform::kErrorInvalidParameter);
    // Both reserved values must be zero; anything else is refused as an invalid parameter.
    if (reserved1 != 0 || reserved2 != reserved1)
        return kDownloadTrace.FailWith(kMsgInvalidParameter, platform::kErrorInvalidParameter);

    // Cleared first, so a call that fails before running never shows a digest from an earlier
    // download.
    computedSha256_.reset();
    const std::unique_ptr<CDownloader> downloader(new (std::nothrow)
                                                      CDownloader(callback_, context_, options_, seams_));
    if (!downloader || !downloader->Ready()) return kDownloadTrace.Fail(kMsgCreateObject);
    const nRet result = downloader->Run(targetPath, url, userAgent);
    // Taken whatever the result, so a failed run keeps its digest too, when the downloader
    // computed one.
    computedSha256_ = downloader->ComputedSha256();
    if (!IsSuccess(result)) kDownloadTrace.Trace(result);
    return result;
}
