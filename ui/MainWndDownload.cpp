// The ISO download: started and cancelled by the download button, run on the window's own worker,
// reported by the engine's callback into `downloadStatus`, and polled by a one-second timer.
#include <algorithm>
#include <system_error>

#include "core/TraceSite.h"
#include "core/Translate.h"
#include "download/LinkToFile.h"
#include "platform/TextConversion.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"
#include "ui/SaveDialog.h"

namespace {

constexpr TraceSite kTrace{".\\MainWnd"};
constexpr FXuint kDownloadPollMs = 1000;

// A finished download's box: a success says on its second line what the file was checked against.
void ShowDownloadResult(FXApp* app, nRet code, const nimbrel::LinkAndFile& job, FXWindow* owner) {
    if (!IsSuccess(code)) return ShowResultBox(app, code, owner);
    const ResultBoxText box = ResultBoxTextOf(code);
    const char* check = job.expectedSha256
                            ? Translate("The file matches the SHA-256 that Microsoft publishes.")
                            : Translate(
                                  "Microsoft publishes no SHA-256 for this image, so there was nothing to "
                                  "compare it with.");
    InfoBox(owner, MBOX_OK, box.caption, box.text + "\n" + check);
}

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
    if (window->seams_.workerStarts) window->seams_.workerStarts();
    // `downloading` was set before this thread started, so a cancel pressed since then is this
    // first report's answer, and nothing is fetched.
    nRet result = OnDownloadProgress(window, DownloadProgress{DownloadProgress::kStarted, 0, 0, 0, 0});
    if (IsSuccess(result)) {
        const auto onProgress = [window](const DownloadProgress& progress) {
            return OnDownloadProgress(window, progress);
        };
        result = nimbrel::DownloadLinkToFile(window->downloadJob, onProgress,
                                             nimbrel::DownloadOptions{window->settings_.caFile},
                                             window->seams_.download);
        if (!IsSuccess(result)) kTrace.Trace(result);
    }
    // The last report keeps how far the download got: a cancelled or failed one did not reach 100,
    // and the bar says so while its box is open.
    const std::lock_guard lock(window->statusLock);
    const DownloadProgress last = window->downloadStatus;
    const uint32_t percent = IsSuccess(result) ? 100 : std::min<uint32_t>(last.percent, 100);
    window->downloadStatus =
        DownloadProgress{DownloadProgress::kFinished, result, percent, last.total, last.written};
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
    // A worker whose last report the timer has not taken yet still holds its place.
    if (downloadThread.joinable()) return 1;
    if (const nRet code = StartDownload(); !IsSuccess(code)) ShowResultBox(app, code, this);
    return 1;
}

nRet CMainWnd::StartDownload() {
    const FXint current = archBox->getCurrentItem();
    if (current < 0) return kTrace.Fail(kMsgInvalidData);
    const auto* link = static_cast<const LinkRecord*>(archBox->getItemData(current));
    if (!link) return kTrace.Fail(kMsgNullPointer);

    const std::string url = platform::FieldToUtf8(link->url);
    // A file that holds a part of the same image gets the continue question below instead of the
    // replace question: both answers of that one keep the user's choice of file.
    const auto holdsAnEarlierDownload = [&url](const std::string& chosen) {
        return nimbrel::HasUnfinishedDownloadOf(url, chosen);
    };
    const std::string path =
        SaveFileDialog(this, Translate("Save"), Translate("Windows installation ISO (*.iso)#*.iso"), "OPE",
                       ProposedSavePath(*app, nimbrel::FileNameFromLink(url)), holdsAnEarlierDownload);
    if (path.empty()) return 0;  // cancelled, or an existing file the user keeps
    if (const nRet r = nimbrel::LinkAndFileOf(url, path, downloadJob); !IsSuccess(r)) return kTrace.Up(r);
    downloadJob.expectedSha256 = ChosenLinkSha256();
    RememberDownloadFolder(*app, path);
    // A part of the same image left by an interrupted download: the user decides whether it goes
    // on from there (the engine still checks that the image and the part fit) or starts over.
    if (nimbrel::HasUnfinishedDownloadOf(url, path)) {
        const FXuint answer =
            QuestionBox(this, MBOX_YES_NO, Translate(kProductName),
                        Translate("A part of this image was downloaded earlier. Continue where it stopped?"));
        downloadJob.continueEarlier = answer == MBOX_CLICKED_YES;
    }

    {
        const std::lock_guard lock(statusLock);
        downloadStatus = {};
    }
    // Set here, before the worker exists: a Cancel pressed at once already finds a download to
    // stop, and the worker never overwrites the user's answer.
    downloading.store(1);
    try {
        downloadThread = std::thread(DownloadThreadProc, this);
    } catch (const std::system_error&) {
        downloading.store(0);
        return kTrace.Fail(kMsgSystemApi);
    }
    StartDownloadTimer();
    progressBar->setProgress(0);
    downloadButton->setText(Translate("Cancel"));
    downloadButton->enable();
    SetChoosersEnabled(false);
    return 0;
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
            ShowDownloadResult(app, status.result, downloadJob, this);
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
    // Ask the download to stop, as a cancel does: the engine hears the answer within about a
    // second, in any of its phases, and the worker ends after its last report. The worker points at
    // this window, so it is joined, never left behind. The partial file stays.
    downloading.store(0);
    JoinDownloadThread();
    app->removeTimeout(this, ID_TIMER_DOWNLOAD);
}
