// Runs one job on a worker thread behind a small modal dialog that keeps the window alive.
//
// Threads: everything here runs on the GUI thread except the job and postStatus, which run on
// the dialog's worker. The worker never touches a widget; the GUI thread learns the job's state
// only by polling `status` under `statusLock` on its timer. A failing job's code is shown by the
// dialog itself; the caller learns only that execute() returned 0.
#pragma once

#include <fx.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ResultCode.h"
#include "ui/ProgramIcon.h"

class CExecProgressDlg;

// A job: runs on the worker thread, touches no widget, returns a result code.
using ExecJob = nRet (*)(CExecProgressDlg* dialog, void* context, void* param);

// The job's state as the dialog polls it, in the download's terms: DownloadProgress::kStarted,
// kRunning (percent meaningful) or kFinished.
struct ExecJobStatus {
    int32_t state = 0;
    nRet result = 0;
    int32_t percent = 0;
};

class CExecProgressDlg : public FXDialogBox {
    FXDECLARE(CExecProgressDlg)

  public:
    enum {
        ID_TIMER_START = FXDialogBox::ID_LAST,
        ID_TIMER_POLL,
        ID_LAST,
    };

    // progressMode 1 shows a progress bar, 0 an animated icon.
    CExecProgressDlg(FXWindow* owner, const FXString& title, const FXString& message, FXuint progressMode);
    ~CExecProgressDlg() override;

    // Stores the job; a null job is refused with code 10.
    nRet setJob(ExecJob job, void* context, void* param);
    // Worker thread: replaces the status under the lock. Nothing happens for a null dialog or status.
    static nRet postStatus(CExecProgressDlg* dialog, const ExecJobStatus* status);

    void create() override;

    long onKeyPress(FXObject* sender, FXSelector sel, void* ptr);
    long onTimerStart(FXObject* sender, FXSelector sel, void* ptr);
    long onTimerPoll(FXObject* sender, FXSelector sel, void* ptr);
    // The job holds pointers to the dialog and to the caller's block: a close request from the
    // window system never ends the run; only the job's end does.
    long onClose(FXObject* sender, FXSelector sel, void* ptr);

    // For tests: the frame shown and whether the Cancel button can be seen or used.
    int frameShown() const { return frameIndex; }
    const FXButton* cancel() const { return cancelButton; }

  protected:
    CExecProgressDlg() = default;

  private:
    // A manual-reset event: once set, every wait returns at once.
    class StartEvent {
      public:
        void Set();
        void Wait();

      private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool set_ = false;
    };

    static void WorkerRoutine(CExecProgressDlg* dialog);
    void Fail(nRet code);
    void JoinWorker();

    FXApp* app = nullptr;
    FXuint progressMode = 0;
    FXuint pollInterval = 200;
    ExecJob jobFunc = nullptr;
    void* jobContext = nullptr;
    void* jobParam = nullptr;
    std::unique_ptr<StartEvent> startEvent;
    int16_t frameIndex = 8;
    std::array<std::unique_ptr<FXICOIcon>, 9> frames;
    FXLabel* messageLabel = nullptr;
    FXProgressBar* progressBar = nullptr;
    FXButton* cancelButton = nullptr;
    std::mutex statusLock;
    ExecJobStatus status;
    std::thread workerThread;
    ProgramIcons icons_;
};
