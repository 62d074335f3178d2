/*
 * Runs one job on a worker thread while a modal dialog shows an animated icon or a progress bar.
 * The calls happen in a fixed order. setJob stores the job, and create arms a one-shot start
 * timer. onTimerStart then starts the worker and releases it through StartEvent. The worker posts
 * kStarted, runs the job and posts kFinished. onTimerPoll reads the shared status under statusLock
 * until it sees kFinished, then ends the modal run and joins the worker. setJob must therefore be
 * called before the start timer fires.
 */
#include "ui/ExecProgressDlg.h"

#include <fxkeys.h>

#include <system_error>

#include "core/TraceSite.h"
#include "core/Translate.h"
#include "download/DownloadFile.h"
#include "ui/Images.h"
#include "ui/MessageBoxes.h"

// clang-format off
FXDEFMAP(CExecProgressDlg) CExecProgressDlgMap[] = {
    FXMAPFUNC(SEL_KEYPRESS, 0, CExecProgressDlg::onKeyPress),
    FXMAPFUNC(SEL_TIMEOUT, CExecProgressDlg::ID_TIMER_START, CExecProgressDlg::onTimerStart),
    FXMAPFUNC(SEL_TIMEOUT, CExecProgressDlg::ID_TIMER_POLL, CExecProgressDlg::onTimerPoll),
    FXMAPFUNC(SEL_CLOSE, 0, CExecProgressDlg::onClose),
};
// clang-format on
FXIMPLEMENT(CExecProgressDlg, FXDialogBox, CExecProgressDlgMap, ARRAYNUMBER(CExecProgressDlgMap))

namespace {

constexpr TraceSite kTrace{".\\ExecProcessDlg"};

constexpr FXuint kStartDelayMs = 100;
// Frames 0 to 7 make up the animation loop. Frame 8 is shown only before the first poll.
constexpr int16_t kRestingFrame = 8;

const unsigned char* const kFrameImages[9] = {
    images::Busy0_ico, images::Busy1_ico, images::Busy2_ico, images::Busy3_ico, images::Busy4_ico,
    images::Busy5_ico, images::Busy6_ico, images::Busy7_ico, images::Busy8_ico,
};

}  // namespace

void CExecProgressDlg::StartEvent::Set() {
    {
        // set_ changes under the lock, so a waiter cannot miss it between checking the flag and
        // going to sleep. The notify happens after the lock is released.
        const std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void CExecProgressDlg::StartEvent::Wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers both spurious wakeups and a Set that came before Wait.
    changed_.wait(lock, [this] { return set_; });
}

// In progress mode the box is 120 high and polls every 1000 ms. Otherwise it is 80 high and polls
// every 200 ms.
CExecProgressDlg::CExecProgressDlg(FXWindow* ownerWindow, const FXString& caption, const FXString& text,
                                   FXuint mode)
    : FXDialogBox(ownerWindow, caption, DECOR_BORDER | DECOR_MENU, 0, 0, 300, mode ? 120 : 80, 10, 10, 10, 10,
                  4, 4),
      app(getApp()),
      progressMode(mode),
      pollInterval(mode ? 1000 : 200),
      icons_(SetProgramIcons(this)) {
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = std::make_unique<FXICOIcon>(app, kFrameImages[i], kTransparentColour, IMAGE_ALPHACOLOR);
        frames[i]->create();
    }
    // The icon starts at the resting frame; the first poll moves it to frame 0.
    frameIndex = kRestingFrame;

    auto* messageFrame =
        new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 20, 4, 4, 4, 4, 4, 4);
    const FXuint labelOptions =
        JUSTIFY_LEFT | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y | (mode ? 0 : ICON_BEFORE_TEXT);
    messageLabel = new FXLabel(messageFrame, text, mode ? nullptr : frames[kRestingFrame].get(), labelOptions,
                               0, 0, 0, 20, 2, 2, 2, 2);
    if (mode) {
        auto* barFrame =
            new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 40, 4, 4, 4, 4, 4, 4);
        progressBar = new FXProgressBar(
            barFrame, nullptr, 0, PROGRESSBAR_PERCENTAGE | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0,
            0, 0, 32, 2, 2, 2, 2);
        progressBar->setTotal(100);
    }
    auto* buttonFrame = new FXHorizontalFrame(this, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT | LAYOUT_BOTTOM, 0, 0,
                                              0, 40, 4, 4, 4, 4, 4, 4);
    cancelButton = new FXButton(buttonFrame, Translate("Cancel"), nullptr, this, FXDialogBox::ID_CANCEL,
                                BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK |
                                    LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y | LAYOUT_RIGHT,
                                0, 0, 100, 28, 2, 2, 2, 2);
    // The Cancel button exists but can be neither seen nor used, because the job cannot be
    // stopped. cancel() lets tests check this.
    cancelButton->disable();
    cancelButton->hide();
}

CExecProgressDlg::~CExecProgressDlg() {
    // Only reached with a live worker when the modal run never saw the job's end; wait for it,
    // since it holds a pointer to this dialog.
    JoinWorker();
    // Reset only after the join, because the worker waits on this event.
    startEvent.reset();
    // Any pending timers are removed, so none can fire at a dialog that has been destroyed.
    getApp()->removeTimeout(this, ID_TIMER_START);
    getApp()->removeTimeout(this, ID_TIMER_POLL);
}

nRet CExecProgressDlg::setJob(ExecJob job, void* context, void* param) {
    if (!job) return kTrace.Fail(kMsgInvalidParameter);
    jobFunc = job;
    jobContext = context;
    jobParam = param;
    return 0;
}

nRet CExecProgressDlg::postStatus(CExecProgressDlg* dialog, const ExecJobStatus* newStatus) {
    if (!dialog || !newStatus) return 0;
    const std::lock_guard lock(dialog->statusLock);
    // The whole status is replaced in one step, so the poll never sees a state from one post mixed
    // with a percent from another.
    dialog->status = *newStatus;
    return 0;
}

void CExecProgressDlg::create() {
    // A message longer than the box (a long translation) widens the box instead of being clipped.
    if (const FXint wanted = getDefaultWidth(); wanted > getWidth()) setWidth(wanted);
    FXDialogBox::create();
    // The job starts from the timer rather than here, so the event loop of the modal run is
    // already turning when the worker begins.
    app->addTimeout(this, ID_TIMER_START, kStartDelayMs);
}

long CExecProgressDlg::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
    // Escape must not end the run: the job cannot be stopped.
    if (static_cast<const FXEvent*>(ptr)->code == FX::KEY_Escape) return 0;
    return FXDialogBox::onKeyPress(sender, sel, ptr);
}

long CExecProgressDlg::onClose(FXObject*, FXSelector, void*) {
    return 1;
}

long CExecProgressDlg::onTimerStart(FXObject*, FXSelector, void*) {
    app->removeTimeout(this, ID_TIMER_START);
    // The event exists before the thread starts, because the first thing the worker does is wait
    // on it.
    startEvent = std::make_unique<StartEvent>();
    try {
        workerThread = std::thread(WorkerRoutine, this);
    } catch (const std::system_error&) {
        startEvent.reset();
        Fail(kTrace.Fail(kMsgSystemApi));
        return 1;
    }
    {
        const std::lock_guard lock(statusLock);
        // The reset happens while the worker is still held at the event, so it cannot overwrite
        // the worker's kStarted post.
        status = {};
    }
    app->addTimeout(this, ID_TIMER_POLL, pollInterval);
    if (progressMode) {
        progressBar->setProgress(0);
        progressBar->disable();
    }
    startEvent->Set();
    return 1;
}

void CExecProgressDlg::WorkerRoutine(CExecProgressDlg* dialog) {
    dialog->startEvent->Wait();
    // kStarted is posted before the job runs, so the poll shows progress from the moment the job
    // begins.
    const ExecJobStatus started{DownloadProgress::kStarted, 0, 0};
    postStatus(dialog, &started);
    // setJob refuses a null job; a dialog run without setJob fails the same way.
    nRet result = dialog->jobFunc ? dialog->jobFunc(dialog, dialog->jobContext, dialog->jobParam)
                                  : kTrace.Fail(kMsgInvalidParameter);
    if (!IsSuccess(result)) kTrace.Trace(result);
    // kFinished always carries percent 100 and the job's result, which the poll turns into accept
    // or cancel.
    const ExecJobStatus finished{DownloadProgress::kFinished, result, 100};
    postStatus(dialog, &finished);
}

long CExecProgressDlg::onTimerPoll(FXObject*, FXSelector, void*) {
    app->removeTimeout(this, ID_TIMER_POLL);
    if (!progressMode) {
        // The frames go 8, 0, 1, …, 7, 0: at 7, the step 7+1 reaches 8, so the index wraps to 0
        // and the resting frame is skipped.
        frameIndex = static_cast<int16_t>(frameIndex + 1 >= kRestingFrame ? 0 : frameIndex + 1);
        messageLabel->setIcon(frames[frameIndex].get());
    }
    const std::lock_guard lock(statusLock);
    switch (status.state) {
        case DownloadProgress::kStarted:
            if (progressMode) progressBar->setProgress(status.percent);
            app->addTimeout(this, ID_TIMER_POLL, pollInterval);
            break;
        case DownloadProgress::kRunning:
            // A running job is shown at 99% at most, so the bar reaches 100 only once the job has
            // finished.
            if (status.percent >= 100) status.percent = 99;
            if (progressMode) progressBar->setProgress(status.percent);
            app->addTimeout(this, ID_TIMER_POLL, pollInterval);
            break;
        // This is the only branch that does not re-arm the timer, so polling stops here.
        case DownloadProgress::kFinished:
            if (progressMode) progressBar->setProgress(status.percent);
            if (!IsSuccess(status.result)) {
                // A failure is shown here and the modal run ends with cancel. The caller only sees
                // execute() return 0.
                ShowResultBox(app, status.result, this);
                handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
            } else {
                handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
            }
            JoinWorker();
            startEvent.reset();
            break;
        // Any other state, such as the zeroed status from before the worker's first post, keeps
        // polling.
        default:
            app->addTimeout(this, ID_TIMER_POLL, pollInterval);
            break;
    }
    return 1;
}

void CExecProgressDlg::Fail(nRet code) {
    ShowResultBox(app, code, this);
    handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
}

void CExecProgressDlg::JoinWorker() {
    // The worker's last act is posting state 2, so once that was seen the join returns at once.
    if (workerThread.joinable()) workerThread.join();
}
