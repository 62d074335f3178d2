// The progress dialog runner, the message boxes and the About dialog, on a display.
#include <gtest/gtest.h>

#include <fxkeys.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/AppVersion.h"
#include "core/ResultCode.h"
#include "tests/gui/GuiDriver.h"
#include "tests/gui/GuiTestApp.h"
#include "ui/AboutDlg.h"
#include "ui/ExecProgressDlg.h"
#include "ui/MessageBoxes.h"

namespace {

using namespace guitest;
using namespace std::chrono_literals;

// A job whose end the test decides: it runs until released, optionally posting progress first.
struct HeldJob {
    // release ends Run's wait. started tells the test that the job has begun, so the dialog is
    // running when the test inspects it.
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    nRet result = 0;
    // A negative value means Run posts no status. A value of 0 or more is posted as the running
    // percent before the wait.
    int32_t percent = -1;

    // Polls release every 5 ms, then returns result, which ends the dialog's run. The test reads
    // the dialog through the GUI thread during this wait, so the wait does not hold up the event
    // loop.
    static nRet Run(CExecProgressDlg* dialog, void* context, void*) {
        auto& job = *static_cast<HeldJob*>(context);
        job.started = true;
        if (job.percent >= 0) {
            const ExecJobStatus running{1, 0, job.percent};
            CExecProgressDlg::postStatus(dialog, &running);
        }
        while (!job.release) std::this_thread::sleep_for(5ms);
        return job.result;
    }
};

class ProgressDialog : public testing::Test {
  protected:
    // The one application the test binary creates, shared by every test.
    FXApp* app_ = TestApp::Get();
    FXMainWindow* owner_ = nullptr;
    void SetUp() override {
        // Each test gets a fresh owner window, created and shown, since the dialogs are placed
        // with PLACEMENT_OWNER.
        owner_ = new FXMainWindow(app_, "owner", nullptr, nullptr, DECOR_ALL, 0, 0, 300, 200);
        owner_->create();
        owner_->show(PLACEMENT_SCREEN);
    }
    void TearDown() override { delete owner_; }
};

TEST_F(ProgressDialog, ASucceedingJobEndsTheRunWith1AndNoBox) {
    HeldJob job;
    std::atomic<int> result{-1};
    std::atomic<bool> sawBox{false};
    RunScenario(app_, [&](GuiDriver& gui) {
        gui.Call([&] {
            // The observer runs on every tick, so a message box that opens and closes between two
            // polls is still seen. sawBox stays true once set.
            gui.SetObserver([&] { sawBox = sawBox || CurrentModal(app_).className == "FXMessageBox"; });
            return 0;
        });
        gui.Post([&] {
            CExecProgressDlg dialog(owner_, "Loading...", "Loading, please wait...", 0);
            // setJob reports success as 0.
            EXPECT_EQ(dialog.setJob(HeldJob::Run, &job, nullptr), 0u);
            // execute blocks in its own modal loop, which is why this is posted rather than
            // called. result stays -1 until it returns.
            result = static_cast<int>(dialog.execute(PLACEMENT_OWNER));
        });
        // Once the job has started, the dialog is the modal window under test.
        ASSERT_TRUE(gui.WaitFor([&] { return job.started.load(); }));
        // The Cancel button is never shown or usable, and Escape does not end the run.
        const ModalView view = gui.Call([&] { return CurrentModal(app_); });
        ASSERT_EQ(view.className, "CExecProgressDlg");
        EXPECT_EQ(view.title, "Loading...");
        gui.Call([&, w = view.window] {
            auto* dialog = static_cast<CExecProgressDlg*>(w);
            EXPECT_FALSE(dialog->cancel()->shown());
            EXPECT_FALSE(dialog->cancel()->isEnabled());
            FXEvent escape{};
            escape.type = SEL_KEYPRESS;
            escape.code = KEY_Escape;
            // Escape and a close request are sent straight to the dialog's handler, as the
            // keyboard and the window manager would send them.
            dialog->handle(dialog, FXSEL(SEL_KEYPRESS, 0), &escape);
            dialog->handle(dialog, FXSEL(SEL_CLOSE, 0), nullptr);
            return 0;
        });
        // Gives the key and the close time to take effect before checking that the dialog is still
        // up and execute has not returned.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(gui.Call([&] { return CurrentModal(app_).className; }), "CExecProgressDlg");
        EXPECT_EQ(result.load(), -1);
        job.release = true;
        ASSERT_TRUE(gui.WaitFor([&] { return result.load() != -1; }));
        // The observer captures locals of this scenario, so it is cleared before they go out of
        // scope.
        gui.Call([&] {
            gui.SetObserver(nullptr);
            return 0;
        });
    });
    // A job returning 0 makes execute return 1.
    EXPECT_EQ(result.load(), 1);
    EXPECT_FALSE(sawBox.load());
}

TEST_F(ProgressDialog, AFailingJobShowsOneErrorBoxThenEndsWith0) {
    HeldJob job;
    job.result = MakeResult(77, kMsgInvalidData, 0);
    // release is already set, so Run returns the failing code at once without waiting.
    job.release = true;
    std::atomic<int> result{-1};
    RunScenario(app_, [&](GuiDriver& gui) {
        gui.Post([&] {
            CExecProgressDlg dialog(owner_, "Loading...", "Loading, please wait...", 0);
            dialog.setJob(HeldJob::Run, &job, nullptr);
            result = static_cast<int>(dialog.execute(PLACEMENT_OWNER));
        });
        ModalView box;
        ASSERT_TRUE(gui.WaitFor([&] {
            box = CurrentModal(app_);
            return box.className == "FXMessageBox";
        }));
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.Text(), "The data is invalid.(0x004D001600000000)");
        // The job has returned, yet execute waits until the error box is dismissed.
        EXPECT_EQ(result.load(), -1);
        gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        ASSERT_TRUE(gui.WaitFor([&] { return result.load() != -1; }));
        // An empty class name means CurrentModal found no modal window, so the dialog closed along
        // with the box.
        EXPECT_EQ(gui.Call([&] { return CurrentModal(app_).className; }), "");
    });
    // A failed job ends execute with 0.
    EXPECT_EQ(result.load(), 0);
}

TEST_F(ProgressDialog, APercentOf100WhileRunningShowsAs99) {
    HeldJob job;
    job.percent = 100;
    std::atomic<int> result{-1};
    RunScenario(app_, [&](GuiDriver& gui) {
        FXProgressBar* bar = nullptr;
        gui.Post([&] {
            CExecProgressDlg dialog(owner_, "Loading...", "Loading, please wait...", 1);
            dialog.setJob(HeldJob::Run, &job, nullptr);
            result = static_cast<int>(dialog.execute(PLACEMENT_OWNER));
        });
        ASSERT_TRUE(gui.WaitFor([&] {
            const ModalView view = CurrentModal(app_);
            if (view.className != "CExecProgressDlg") return false;
            // bar is reset on each poll because the dialog may not yet be the modal window on
            // earlier polls.
            bar = nullptr;
            // Looks through the dialog's direct children for one whose first child is a progress
            // bar.
            for (FXWindow* w = view.window->getFirst(); w && !bar; w = w->getNext())
                if (w->getFirst()) bar = dynamic_cast<FXProgressBar*>(w->getFirst());
            // The job posted 100 percent while still running. The bar must show 99 until the job
            // ends.
            return bar && bar->getProgress() == 99;
        }));
        job.release = true;
        ASSERT_TRUE(gui.WaitFor([&] { return result.load() != -1; }));
    });
    EXPECT_EQ(result.load(), 1);
}

// setJob opens no modal loop, so this runs on the test thread without a scenario.
TEST_F(ProgressDialog, SetJobRefusesANullJob) {
    CExecProgressDlg dialog(owner_, "Loading...", "Loading, please wait...", 0);
    // A null job is rejected with the invalid-parameter message index.
    EXPECT_EQ(MessageIndexOf(dialog.setJob(nullptr, nullptr, nullptr)), kMsgInvalidParameter);
}

TEST_F(ProgressDialog, TheAnimationCyclesFramesZeroToSeven) {
    HeldJob job;
    std::atomic<int> result{-1};
    std::set<int> frames;
    RunScenario(app_, [&](GuiDriver& gui) {
        gui.Post([&] {
            CExecProgressDlg dialog(owner_, "Loading...", "Loading, please wait...", 0);
            dialog.setJob(HeldJob::Run, &job, nullptr);
            // Sampled on every tick while this dialog is modal, so each animation frame gets
            // recorded. frames is touched only on the GUI thread, where WaitFor's condition also
            // runs.
            gui.SetObserver([&] {
                if (CurrentModal(app_).window == &dialog) frames.insert(dialog.frameShown());
            });
            result = static_cast<int>(dialog.execute(PLACEMENT_OWNER));
            // Cleared before dialog is destroyed, since the observer refers to it.
            gui.SetObserver(nullptr);
        });
        // Two full turns of 8 x 200 ms.
        ASSERT_TRUE(gui.WaitFor([&] { return frames.size() >= 9; }, 30s));
        job.release = true;
        ASSERT_TRUE(gui.WaitFor([&] { return result.load() != -1; }));
    });
    EXPECT_EQ(frames, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MessageBoxes, ResultBoxShowsSuccessAsInformationUnderTheProductName) {
    FXApp* app = TestApp::Get();
    RunScenario(app, [&](GuiDriver& gui) {
        // Code 0 is shown as the success message.
        gui.Post([&] { ShowResultBox(app, 0, nullptr); });
        ModalView box;
        ASSERT_TRUE(gui.WaitFor([&] {
            box = CurrentModal(app);
            return box.className == "FXMessageBox";
        }));
        // Success is shown under the product name rather than under Error.
        EXPECT_EQ(box.title, "Nimbrel");
        EXPECT_EQ(box.Text(), "The operation completed successfully.");
        gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        // The test is done when the OK click has closed the box and no modal window is left.
        ASSERT_TRUE(gui.WaitFor([&] { return !app->getModalWindow(); }));
    });
}

TEST_F(ProgressDialog, AboutDialogShowsTheProductVersionAndThreeLinks) {
    FXApp* app = app_;
    RunScenario(app, [&](GuiDriver& gui) {
        // Posted because the About dialog runs its own modal loop.
        gui.Post([&] { ShowAboutDialog(app, owner_); });
        ModalView about;
        ASSERT_TRUE(gui.WaitFor([&] {
            about = CurrentModal(app);
            return about.className == "CBaseDlg";
        }));
        EXPECT_EQ(about.title, "About Nimbrel");
        const std::string text = about.Text();
        EXPECT_NE(text.find("Nimbrel\n"), std::string::npos) << text;
        int32_t major = 0, minor = 0, revision = 0, kind = 0;
        GetAppVersion(major, minor, revision, kind);
        // The text from AboutVersionText must appear in the dialog, matched without its first
        // character.
        EXPECT_NE(text.find(AboutVersionText(major, minor, revision, kind).substr(1)), std::string::npos)
            << text;
        EXPECT_NE(text.find("Read me"), std::string::npos) << text;
        EXPECT_NE(text.find("Trace log folder"), std::string::npos) << text;
        EXPECT_NE(text.find("Software download"), std::string::npos) << text;
        gui.Post(
            [&, w = about.window] { w->handle(w, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app->getModalWindow(); }));
    });
}

}  // namespace
