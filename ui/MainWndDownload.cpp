// The ISO download: started and cancelled by the download button, run on the window's own worker,
// reported by the engine's callback into `downloadStatus`, and polled by a one-second timer.
#include <cstring>
#include <system_error>

#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/TextConversion.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"
#include "ui/SaveDialog.h"

namespace {

constexpr TraceSite kTrace{".\\MainWnd"};
constexpr FXuint kDownloadPollMs = 1000;
constexpr char16_t kUserAgent[] = u"Mozilla/5.0 (compatible)";

}  // namespace

DownloadProgress CMainWnd::ReadStatus() {
    const std::lock_guard lock(statusLock);
    return downloadStatus;
}

nRet CMainWnd::OnDownloadProgress(void* context, const DownloadProgress& progress) {
    if (!context) return kTrace.Fail(kMsgInvalidParameter);
    auto& window = *static_cast<CMainWnd*>(context);
    {
        const std::lock_guard lock(window.statusLock);
        window.downloadStatus = progress;
    }
    // A cleared flag is the user's cancel: the engine stops at this answer.
    if (!window.downloading.load()) return MakeResult(__LINE__, kMsgCanceled, 0);
    return 0;
}

nRet CMainWnd::DownloadThreadProc(CMainWnd* window) {
    if (!window) return kTrace.Fail(kMsgInvalidParameter);
    window->downloading.store(1);
    OnDownloadProgress(window, DownloadProgress{DownloadProgress::kStarted, 0, 0, 0, 0});

    nRet result = 0;
    {
        CDownloadFile engine(nimbrel::DownloadOptions{window->settings_.caFile}, window->seams_.download);
        if (const nRet r = engine.SetCallback(OnDownloadProgress, window); !IsSuccess(r)) {
            result = kTrace.Up(r);
        } else if (const nRet d = engine.Download(window->savePath, window->linkUrl, 0, 0, kUserAgent);
                   !IsSuccess(d)) {
            result = kTrace.Up(d);
        }
    }
    // The last report: OnDownloadProgress's own answer no longer matters.
    const std::lock_guard lock(window->statusLock);
    window->downloadStatus = DownloadProgress{DownloadProgress::kFinished, result, 100, 0, 0};
    return result;
}

void CMainWnd::SetChoosersEnabled(bool enabled) {
    for (FXComboBox* box : {versionBox, editionBox, languageBox, archBox}) {
        if (enabled)
            box->enable();
        else
            box->disable();
    }
}

void CMainWnd::StartDownloadTimer() {
    app->addTimeout(this, ID_TIMER_DOWNLOAD, kDownloadPollMs);
}

long CMainWnd::onCmdDownload(FXObject*, FXSelector, void*) {
    if (downloading.load()) {
        downloadButton->setText(Translate("Canceling"));
        downloadButton->disable();
        downloading.store(0);
        return 1;
    }
    // The worker exists but has not said it runs yet: a second press must not start another.
    if (downloadThread.joinable()) return 1;

    nRet code = 0;
    const FXint current = archBox->getCurrentItem();
    const auto* link = current < 0 ? nullptr : static_cast<const LinkRecord*>(archBox->getItemData(current));
    if (current < 0) {
        code = kTrace.Fail(kMsgInvalidData);
    } else if (!link) {
        code = kTrace.Fail(kMsgNullPointer);
    } else {
        std::memcpy(linkUrl, link->url, sizeof linkUrl);
        linkUrl[1023] = 0;
        const std::string path = SaveFileDialog(this, Translate("Save"),
                                                Translate("Windows installation ISO (*.iso)#*.iso"), "OPE");
        if (path.empty()) return 1;
        std::memset(savePath, 0, sizeof savePath);
        if (!platform::Utf8ToUtf16(path, savePath)) {
            code = kTrace.Fail(kMsgInvalidString);
        } else {
            {
                const std::lock_guard lock(statusLock);
                downloadStatus = {};
            }
            try {
                downloadThread = std::thread(DownloadThreadProc, this);
            } catch (const std::system_error&) {
                code = kTrace.Fail(kMsgSystemApi);
            }
        }
    }
    if (!IsSuccess(code)) {
        ShowResultBox(app, code, this);
        return 1;
    }
    StartDownloadTimer();
    progressBar->setProgress(0);
    downloadButton->setText(Translate("Cancel"));
    downloadButton->enable();
    SetChoosersEnabled(false);
    return 1;
}

long CMainWnd::onTimerDownload(FXObject*, FXSelector, void*) {
    app->removeTimeout(this, ID_TIMER_DOWNLOAD);
    DownloadProgress status;
    {
        const std::lock_guard lock(statusLock);
        if (downloadStatus.state == DownloadProgress::kRunning && downloadStatus.percent >= 100)
            downloadStatus.percent = 99;
        status = downloadStatus;
    }
    switch (status.state) {
        case DownloadProgress::kStarted:
        case DownloadProgress::kRunning:
            progressBar->setProgress(status.percent);
            StartDownloadTimer();
            break;
        case DownloadProgress::kFinished:
            progressBar->setProgress(status.percent);
            ShowResultBox(app, status.result, this);
            progressBar->setProgress(0);
            downloadButton->setText(Translate("Download"));
            downloadButton->enable();
            SetChoosersEnabled(true);
            downloading.store(0);
            JoinDownloadThread();
            break;
        default:
            StartDownloadTimer();
            break;
    }
    return 1;
}

void CMainWnd::JoinDownloadThread() {
    // State 2 is the worker's last act, so its end follows at once.
    if (downloadThread.joinable()) downloadThread.join();
}

void CMainWnd::StopDownloadForQuit() {
    if (!downloadThread.joinable()) return;
    // Ask the download to stop (as a cancel does) and give it a few seconds to finish its last
    // report; the partial file stays.
    downloading.store(0);
    const auto deadline = std::chrono::steady_clock::now() + seams_.quitWait;
    while (ReadStatus().state != DownloadProgress::kFinished && std::chrono::steady_clock::now() < deadline) {
        // A worker that has not yet set `downloading` would set it after our clear: clear it again.
        downloading.store(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ReadStatus().state == DownloadProgress::kFinished)
        JoinDownloadThread();
    else
        downloadThread.detach();  // stuck past the wait: the process ends around it
    app->removeTimeout(this, ID_TIMER_DOWNLOAD);
}
