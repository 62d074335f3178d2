// Writes pictures of the window for one interface language: the main window with a link shown,
// with a download in progress and with a cancel on its way, the About box, a progress dialog and
// an error box. `make screenshots` runs it for every language on an Xvfb with a window manager, so
// the title bars show too.
//
//   nimbrel-screenshots OUTPUT_DIR LOCALE CATALOGUE_DIR     (LOCALE: en_US, de_DE, ja_JP, ...)
#include <libintl.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "core/ResultCode.h"
#include "core/Translate.h"
#include "tests/gui/GuiDriver.h"
#include "tests/gui/GuiTestApp.h"
#include "tests/gui/MainWndProbe.h"
#include "tests/support/Nginx.h"
#include "tests/support/SiteSimulator.h"
#include "tests/support/TestSupport.h"
#include "ui/AboutDlg.h"
#include "ui/ExecProgressDlg.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace {

using namespace guitest;
using namespace testsupport;
using namespace std::chrono_literals;

// The chosen catalogue, whatever the environment says (the program's own start-up does the same).
void BindCatalogue(const std::string& locale, const std::string& directory) {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    setenv("LANGUAGE", locale.c_str(), 1);
    bindtextdomain(kTextDomain, directory.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    textdomain(kTextDomain);
}

// A job that runs until the picture of its dialog is taken.
std::atomic<bool> gReleaseJob{false};
nRet HeldJob(CExecProgressDlg*, void*, void*) {
    while (!gReleaseJob) std::this_thread::sleep_for(10ms);
    return 0;
}

// The image the download fetches: served slowly enough that the bar is caught part way, the
// percent moving in steps of 1/16 (the engine reports in 512 KiB units).
constexpr uint64_t kImageSize = 8 * 1024 * 1024;
constexpr char kImageRate[] = "512k";
constexpr int kShownPercent = 30;

// Holds the engine's transfer worker once its loop has ended, so that the engine's Download (which
// joins the worker) does not return yet and the window stays in its "Canceling" state until the
// picture is taken. Passed to the window as the engine's thread starter, one of its seams.
class StopGate {
  public:
    std::jthread Start(std::function<void()> body) {
        return std::jthread([this, body = std::move(body)] {
            body();
            ended_ = true;
            open_.wait(false);
        });
    }
    bool Ended() const { return ended_; }
    void Open() {
        open_ = true;
        open_.notify_all();
    }

  private:
    std::atomic<bool> ended_{false}, open_{false};
};

// nginx with the image under every name the simulator's links use, and a simulator whose links
// point there; the window trusts both servers' CAs.
struct Servers {
    TempDir dir;
    fs::path root = MakeRoot(dir.path());
    Nginx nginx{root,
                {.serverConfig = std::string("location ~ ^/iso/ { limit_rate ") + kImageRate +
                                 "; try_files /image.iso =404; }\n",
                 .httpConfig = {}}};
    SiteSimulator sim{{.isoBase = nginx.Url("/iso/")}};
    fs::path bundle = MakeBundle(dir.path(), nginx.caFile(), sim.certificates().ca);

    static fs::path MakeRoot(const fs::path& base) {
        fs::create_directories(base / "root");
        WriteRandomFile(base / "root" / "image.iso", kImageSize, 3);
        return base / "root";
    }
    static fs::path MakeBundle(const fs::path& base, const fs::path& a, const fs::path& b) {
        WriteFile(base / "bundle.pem", ReadFile(a) + ReadFile(b));
        return base / "bundle.pem";
    }
};

bool Shoot(FXWindow* window, const fs::path& file) {
    // -frame takes the window manager's frame (title bar and border) with the window.
    const auto r = Run({"import", "-frame", "-window", std::to_string(window->id()), file.string()});
    if (r.status != 0) std::fprintf(stderr, "import failed: %s\n", r.err.c_str());
    return r.status == 0;
}

ModalView WaitForModal(GuiDriver& gui, FXApp* app, const std::string& className) {
    ModalView view;
    gui.WaitFor([&] {
        view = CurrentModal(app);
        return view.className == className;
    });
    return view;
}

// The main window while a download runs (the button reads "Cancel", the bar is part way) and
// while the cancel is on its way (the button reads "Canceling"), then the cancel's box dismissed.
bool ShootDownload(GuiDriver& gui, FXApp& app, FXWindow* window, const MainWndProbe& probe, StopGate& gate,
                   const fs::path& file, const fs::path& out, const std::string& prefix) {
    gui.Post([&] { probe.Click(probe.downloadButton()); });
    const ModalView save = WaitForModal(gui, &app, "FXFileDialog");
    if (!save.window) return false;
    gui.Post([&, dialog = save.window] {
        static_cast<FXFileDialog*>(dialog)->setFilename(file.c_str());
        dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    });
    bool ok = gui.WaitFor([&] {
        const WindowState s = probe.State();
        return s.downloadText == Translate("Cancel") && s.progress >= kShownPercent && s.progress < 100;
    });
    std::this_thread::sleep_for(300ms);
    ok = ok && Shoot(window, out / (prefix + "downloading.png"));

    gui.Call([&] {
        probe.Click(probe.downloadButton());
        return 0;
    });
    // The engine has stopped its transfers; its worker waits at the gate, so the window keeps
    // showing the cancel in progress. A poll of the bar comes once a second.
    ok = ok &&
         gui.WaitFor([&] { return gate.Ended() && probe.State().downloadText == Translate("Canceling"); });
    std::this_thread::sleep_for(1200ms);
    ok = ok && Shoot(window, out / (prefix + "canceling.png"));

    gate.Open();
    const ModalView box = WaitForModal(gui, &app, "FXMessageBox");
    if (box.window) gui.Post([w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
    return gui.WaitFor([&] { return !app.getModalWindow() && !probe.hasDownloadThread(); }) && ok &&
           box.window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR LOCALE CATALOGUE_DIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const std::string locale = argv[2];
    const std::string catalogues = argv[3];
    fs::create_directories(out);
    const std::string prefix = locale.substr(0, 2) + "-";

    // The site the window walks, and the server of the image it downloads.
    Servers servers;
    setenv("LC_ALL", "C", 1);
    StopGate gate;

    int fakeArgc = 1;
    std::unique_ptr<FXFont> font;  // outlives the application, which does not delete it
    FXApp app("Nimbrel", "Nimbrel");
    app.init(fakeArgc, argv);
    BindCatalogue(locale, catalogues);
    // The normal font must draw the interface language (a Latin face shows boxes for Japanese).
    app.setNormalFont(
        MakeNormalFont(&app, Translate("Please select the Windows version you'd like to download"))
            .release());
    app.create();

    nimbrel::Settings settings = servers.sim.ClientSettings();
    settings.caFile = servers.bundle.string();
    MainWndSeams seams;
    seams.download.startThread = [&gate](std::function<void()> body) { return gate.Start(std::move(body)); };
    auto* window = new CMainWnd(&app, std::move(settings), std::move(seams));
    window->create();
    MainWndProbe probe(window);
    TempDir target;
    bool ok = true;
    RunScenario(&app, [&](GuiDriver& gui) {
        gui.WaitFor([&] { return !probe.State().edition.enabled; });
        gui.Post([&] { probe.Pick(probe.versionBox(), 2); });
        ok = gui.WaitFor([&] { return !app.getModalWindow() && !probe.State().link.empty(); }) && ok;
        std::this_thread::sleep_for(500ms);
        ok = Shoot(window, out / (prefix + "main.png")) && ok;

        ok = ShootDownload(gui, app, window, probe, gate, target.path() / "windows.iso", out, prefix) && ok;

        gui.Post([&] { ShowAboutDialog(&app, window); });
        ModalView about = WaitForModal(gui, &app, "CBaseDlg");
        std::this_thread::sleep_for(500ms);
        ok = about.window && Shoot(about.window, out / (prefix + "about.png")) && ok;
        gui.Post([w = about.window] { w->handle(w, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr); });
        gui.WaitFor([&] { return !app.getModalWindow(); });

        gReleaseJob = false;
        gui.Post([&] {
            CExecProgressDlg dialog(window, Translate("Loading..."), Translate("Loading, please wait..."), 0);
            dialog.setJob(HeldJob, nullptr, nullptr);
            dialog.execute(PLACEMENT_OWNER);
        });
        ModalView progress = WaitForModal(gui, &app, "CExecProgressDlg");
        std::this_thread::sleep_for(700ms);
        ok = progress.window && Shoot(progress.window, out / (prefix + "progress.png")) && ok;
        gReleaseJob = true;
        gui.WaitFor([&] { return !app.getModalWindow(); });

        gui.Post([&] { ShowResultBox(&app, MakeResult(242, kMsgNetwork, 111), window); });
        ModalView error = WaitForModal(gui, &app, "FXMessageBox");
        std::this_thread::sleep_for(500ms);
        ok = error.window && Shoot(error.window, out / (prefix + "error.png")) && ok;
        gui.Post([w = error.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        gui.WaitFor([&] { return !app.getModalWindow(); });
    });
    gate.Open();  // whatever happened, the engine's worker may end
    delete window;
    return ok ? 0 : 1;
}
