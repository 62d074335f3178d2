// Writes pictures of the window for one interface language: the main window with a link shown,
// the About box, a progress dialog and an error box. `make screenshots` runs it for English,
// German and Japanese on an Xvfb with a window manager, so the title bars show too.
//
//   nimbrel-screenshots OUTPUT_DIR LOCALE CATALOGUE_DIR     (LOCALE: en_US, de_DE, ja_JP, ...)
#include <libintl.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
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

    // The site the window walks: the simulator, with its links pointing at nothing that is fetched.
    SiteSimulator sim;
    setenv("LC_ALL", "C", 1);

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

    auto* window = new CMainWnd(&app, sim.ClientSettings());
    window->create();
    MainWndProbe probe(window);
    bool ok = true;
    RunScenario(&app, [&](GuiDriver& gui) {
        gui.WaitFor([&] { return !probe.State().edition.enabled; });
        gui.Post([&] { probe.Pick(probe.versionBox(), 2); });
        ok = gui.WaitFor([&] { return !app.getModalWindow() && !probe.State().link.empty(); }) && ok;
        std::this_thread::sleep_for(500ms);
        ok = Shoot(window, out / (prefix + "main.png")) && ok;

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
    delete window;
    return ok ? 0 : 1;
}
