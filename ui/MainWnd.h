// The main window: four choosers (version, edition, language, architecture), the download link
// with its copy button, the progress bar and the download button, and the workflow behind them.
//
// Threads: every handler, timer and box runs on the GUI thread. The road's job (MainWndJobs.cpp)
// runs on a progress dialog's worker and uses only `road_` and its own block, which the GUI
// thread leaves alone while it runs: the choosers whose items point into the list the job replaces
// are empty by then, and the lists are read once it has ended. The download (MainWndDownload.cpp) runs on
// `downloadThread`; the engine's transfer worker (and `downloadThread` itself while it waits) call
// OnDownloadProgress one at a time. Shared with those threads: `downloadStatus` (under
// `statusLock`), `downloading` (atomic: set by the GUI thread before the worker starts, cleared by
// it on a cancel, a quit and at the end, read by OnDownloadProgress), and `downloadJob` (the link
// and the target path, written before the worker starts, read-only while it runs).
#pragma once

#include <fx.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/ResultCode.h"
#include "core/Settings.h"
#include "download/DownloadFile.h"
#include "download/LinkToFile.h"
#include "service/SiteRoad.h"
#include "ui/ProgramIcon.h"

class CExecProgressDlg;

// What tests change: the waits of the web requests and of the engine, and the download worker's
// first step (a test holds the worker there to act before it runs).
struct MainWndSeams {
    nimbrel::WebSeams web;
    nimbrel::DownloadSeams download;
    std::function<void()> workerStarts;  // called first on the download worker; empty: nothing
};

class CMainWnd : public FXMainWindow {
    FXDECLARE(CMainWnd)
    friend class MainWndProbe;  // the GUI tests read the widgets' state through it

  public:
    enum {
        ID_ABOUT = FXMainWindow::ID_LAST,
        ID_TIMER_INIT,
        ID_VERSION,
        ID_EDITION,
        ID_LANGUAGE,
        ID_ARCH,
        ID_COPYLINK,
        ID_TIMER_DOWNLOAD,
        ID_DOWNLOAD,
        ID_LAST,
    };

    // `settings` are the program's settings, read once at start-up: the site the service asks
    // and the CA file the service and the engine trust besides the system's store.
    CMainWnd(FXApp* application, nimbrel::Settings settings, MainWndSeams seams = {});
    ~CMainWnd() override;

    void create() override;

    long onTimerInit(FXObject* sender, FXSelector sel, void* ptr);
    long onCmdAbout(FXObject* sender, FXSelector sel, void* ptr);
    long onClose(FXObject* sender, FXSelector sel, void* ptr);
    long onCmdVersion(FXObject* sender, FXSelector sel, void* ptr);
    long onCmdEdition(FXObject* sender, FXSelector sel, void* ptr);
    long onCmdLanguage(FXObject* sender, FXSelector sel, void* ptr);
    long onCmdArch(FXObject* sender, FXSelector sel, void* ptr);
    long onCmdCopyLink(FXObject* sender, FXSelector sel, void* ptr);
    long onTimerDownload(FXObject* sender, FXSelector sel, void* ptr);
    long onCmdDownload(FXObject* sender, FXSelector sel, void* ptr);
    // The X CLIPBOARD selection: offered as UTF8_STRING and STRING while we own it.
    long onClipboardLost(FXObject* sender, FXSelector sel, void* ptr);
    long onClipboardRequest(FXObject* sender, FXSelector sel, void* ptr);

    // The one job of the road's three steps: a handler's local, read by the job on the progress
    // dialog's worker, which walks `road_` one step; the handler reads the road's lists after the
    // dialog returned.
    enum class RoadStep { kEditions, kLanguages, kLinks };
    struct RoadJob {
        RoadStep step = RoadStep::kEditions;
        // The choice the step starts from: the version index, or the position of the edition or
        // language in the road's list (and in its chooser).
        size_t choice = 0;
    };
    static nRet RoadJobProc(CExecProgressDlg* dialog, void* context, void* param);

    // The download worker's routine and the engine's progress callback.
    static nRet DownloadThreadProc(CMainWnd* window);
    static nRet OnDownloadProgress(void* context, const DownloadProgress& progress);

  protected:
    CMainWnd() = default;

  private:
    void BuildWidgets();
    std::unique_ptr<CExecProgressDlg> MakeLoadingDialog();
    // Empties a chooser and disables it (after clearing its selection with notification).
    void ResetChooser(FXComboBox* box);
    // The chain's step from `from`'s choice: empties `below` (and so every chooser below it) before
    // the road replaces the list its items point into, then runs the step behind the loading
    // dialog. Gives false when there is nothing to load or the step failed (its box was shown).
    bool WalkFrom(FXComboBox* from, FXComboBox* below, RoadStep step);
    void SetChoosersEnabled(bool enabled);
    // The SHA-256 Microsoft publishes for the image of the architecture chooser's link; nothing
    // when it publishes none or no link is chosen. StartDownload puts it into the download job's
    // expected digest (LinkAndFile::expectedSha256).
    std::optional<nimbrel::Sha256Bytes> ChosenLinkSha256() const;
    void StartDownloadTimer();
    // Asks for the target file and starts the worker on it; 0 also when the user chose nothing.
    nRet StartDownload();
    // After the question to quit: asks a running download to stop and joins its worker.
    void StopDownloadForQuit();
    void JoinDownloadThread();
    DownloadProgress ReadStatus();

    FXApp* app = nullptr;
    FXComboBox* versionBox = nullptr;
    FXComboBox* editionBox = nullptr;
    FXComboBox* languageBox = nullptr;
    FXComboBox* archBox = nullptr;
    FXTextField* linkField = nullptr;
    FXButton* copyButton = nullptr;
    FXProgressBar* progressBar = nullptr;
    FXButton* downloadButton = nullptr;
    nimbrel::LinkAndFile downloadJob;  // the link and the target path of the running download
    DownloadProgress downloadStatus = {};
    std::thread downloadThread;
    std::atomic<int32_t> downloading{0};
    // The road as the CLI walks it; its lists are what the edition, language and architecture
    // choosers show, and their items point into them.
    nimbrel::SiteRoad road_{nimbrel::Settings{}};

    std::mutex statusLock;  // guards downloadStatus
    nimbrel::Settings settings_;
    MainWndSeams seams_;
    FXString clipboardText_;
    ProgramIcons icons_;
    std::unique_ptr<FXBMPIcon> titleIcon_;
    std::unique_ptr<FXGIFIcon> aboutIcon_, copyIcon_;
    std::unique_ptr<FXICOIcon> linkIcon_;
    // A popup is a child of the root window, not of its owner: it would outlive the window and
    // keep updating its command against a deleted target.
    std::unique_ptr<FXMenuPane> aboutPane_;
};
