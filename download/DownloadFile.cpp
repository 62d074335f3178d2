#include "download/DownloadFile.h"

#include <cerrno>
#include <memory>
#include <new>

#include "app/TraceSite.h"
#include "download/Downloader.h"

namespace {
constexpr TraceSite kTrace{".\\DownloadFile"};
}  // namespace

nRet CDownloadFile::SetCallback(DownloadProgressCallback callback, void* context) {
    callback_ = callback;
    context_ = context;
    return 0;
}

nRet CDownloadFile::Download(const char16_t* targetPath, const char16_t* url, int32_t reserved1,
                             int32_t reserved2, const char16_t* userAgent) {
    if (targetPath == nullptr || url == nullptr || userAgent == nullptr)
        return kTrace.FailWith(kMsgInvalidParameter, EINVAL);
    if (reserved1 != 0 || reserved2 != reserved1) return kTrace.FailWith(kMsgInvalidParameter, EINVAL);

    const std::unique_ptr<CDownloader> downloader(new (std::nothrow)
                                                      CDownloader(callback_, context_, options_, seams_));
    if (!downloader || !downloader->Ready()) return kTrace.Fail(kMsgCreateObject);
    const nRet result = downloader->Run(targetPath, url, userAgent);
    if (!IsSuccess(result)) kTrace.Trace(result);
    return result;
}
