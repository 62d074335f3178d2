// The main window driven as a user drives it, against the site simulator (the road) and nginx
// (the images), under Xvfb. The window's state table is the oracle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core/ResultCode.h"
#include "download/ControlFile.h"
#include "download/LinkToFile.h"
#include "tests/gui/GuiDriver.h"
#include "tests/gui/GuiTestApp.h"
#include "tests/gui/MainWndProbe.h"
#include "tests/support/Nginx.h"
#include "tests/support/SiteSimulator.h"
#include "tests/support/TestSupport.h"
#include "ui/MainWnd.h"
#include "ui/SaveDialog.h"

namespace {

using namespace testsupport;
using namespace guitest;
using namespace std::chrono_literals;

constexpr uint64_t kImageSize = 3 * 1024 * 1024 + 17;
constexpr uint64_t kBigImageSize = 20 * 1024 * 1024 + 9;  // two ranged segments
// A download's success box: a second line says whether the file matches the SHA-256 that the
// site publishes for the image, or that it publishes none.
constexpr char kSuccessMatching[] =
    "The operation completed successfully.\nThe file matches the SHA-256 that Microsoft publishes.";
constexpr char kSuccessWithoutDigest[] =
    "The operation completed successfully.\n"
    "Microsoft publishes no SHA-256 for this image, so there was nothing to compare it with.";

// nginx serves one image under every name the simulator's links use: /fast/<name> at full speed,
// /slow/<name> slowly enough for a cancel to land in the middle.
struct Servers {
    TempDir dir;
    fs::path root = Root(dir.path());
    Nginx nginx{root,
                {.serverConfig = "location ~ ^/fast/ { try_files /image.iso =404; }\n"
                                 "location ~ ^/slow/ { limit_rate 32k; try_files /image.iso =404; }\n"
                                 "location ~ ^/big/ { try_files /big.iso =404; }\n",
                 .httpConfig = {}}};
    // Each site publishes the SHA-256 of the image nginx serves behind its links.
    SiteSimulator fast{{.isoBase = nginx.Url("/fast/"), .image = root / "image.iso"}};
    SiteSimulator slow{
        {.isoBase = nginx.Url("/slow/"), .image = root / "image.iso", .certificates = fast.certificates()}};
    // Links to an image of ranged segments, which a download can continue.
    SiteSimulator big{
        {.isoBase = nginx.Url("/big/"), .image = root / "big.iso", .certificates = fast.certificates()}};
    // A site that publishes no SHA-256 (its folder of images is empty), and one that publishes a
    // wrong one for the language the window picks on Windows 11 (its last edition has only that).
    SiteSimulator unpublished{{.isoBase = nginx.Url("/fast/"),
                               .imageDir = dir.path() / "none",
                               .certificates = fast.certificates()}};
    SiteSimulator wrongDigest{{.isoBase = nginx.Url("/fast/"),
                               .image = root / "image.iso",
                               .wrongSha256 = "Chinese Simplified",
                               .certificates = fast.certificates()}};
    SiteSimulator noEditions{{.fault = "refuse", .faultOn = "product", .certificates = fast.certificates()}};
    std::string imageSha = Sha256(root / "image.iso");
    fs::path bundle = Bundle(dir.path(), nginx.caFile(), fast.certificates().ca);

    static fs::path Root(const fs::path& base) {
        fs::create_directories(base / "root");
        WriteRandomFile(base / "root" / "image.iso", kImageSize, 7);
        WriteRandomFile(base / "root" / "big.iso", kBigImageSize, 8);
        return base / "root";
    }
    static fs::path Bundle(const fs::path& base, const fs::path& a, const fs::path& b) {
        WriteFile(base / "bundle.pem", ReadFile(a) + ReadFile(b));
        return base / "bundle.pem";
    }
};

class MainWindow : public testing::Test {
  protected:
    static void SetUpTestSuite() { servers_ = new Servers(); }
    static void TearDownTestSuite() {
        delete servers_;
        servers_ = nullptr;
    }

    // Opens the window on a simulator's site; the CA bundle trusts the simulator and nginx.
    void UseSite(const SiteSimulator& sim, MainWndSeams seams = {}) {
        setenv("LC_ALL", "C", 1);  // the site locale: en-us
        nimbrel::Settings settings = sim.ClientSettings();
        settings.caFile = servers_->bundle.string();
        Open(std::move(settings), std::move(seams));
    }
    void Open(nimbrel::Settings settings, MainWndSeams seams = {}) {
        window_ = new CMainWnd(app_, std::move(settings), std::move(seams));
        window_->create();
        probe_ = std::make_unique<MainWndProbe>(window_);
    }

    void SetUp() override {
        app_ = TestApp::Get();
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override {
        gate_.Open();  // a worker held at its start must be free to end before the window goes
        delete window_;
        window_ = nullptr;
    }

    // Runs the scenario with the window shown; the init timer has reset it first.
    void Run(const std::function<void(GuiDriver&)>& scenario) {
        RunScenario(app_, [&](GuiDriver& gui) {
            ASSERT_TRUE(gui.WaitFor([&] { return !probe_->State().edition.enabled; }));
            scenario(gui);
        });
    }

    // Picks a version and waits for the cascade to end: no dialog open and the link shown.
    void PickVersion(GuiDriver& gui, int index) {
        gui.Post([&, index] { probe_->Pick(probe_->versionBox(), index); });
    }
    bool WaitForLink(GuiDriver& gui) {
        if (gui.WaitFor([&] { return !app_->getModalWindow() && !probe_->State().link.empty(); }))
            return true;
        const ModalView modal = gui.Call([&] { return CurrentModal(app_); });
        ADD_FAILURE() << "no link; open: " << modal.className << " \"" << modal.title << "\" "
                      << modal.Text();
        return false;
    }
    // Clicks Download and answers the save dialog with `path`.
    void DownloadTo(GuiDriver& gui, const fs::path& path) {
        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        const ModalView save = WaitForModal(gui, "FXFileDialog");
        ASSERT_EQ(save.title, "Save");
        gui.Post([&, dialog = save.window, path] {
            static_cast<FXFileDialog*>(dialog)->setFilename(path.c_str());
            dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
        });
    }
    // Dismisses the message box that is open and waits until no modal window is left.
    void Dismiss(GuiDriver& gui, const ModalView& box, FXSelector button = FXMessageBox::ID_CLICKED_OK) {
        gui.Post([&, w = box.window, button] { ClickMessageBox(w, button); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
    }
    // Waits for a modal window of the class and returns what it shows.
    ModalView WaitForModal(GuiDriver& gui, const std::string& className) {
        ModalView view;
        gui.WaitFor([&] {
            view = CurrentModal(app_);
            return view.className == className;
        });
        return view;
    }

    // Holds the download worker at its start (MainWndSeams::workerStarts) until opened.
    struct Gate {
        void Wait() {
            reached = true;
            std::unique_lock lock(mutex);
            opened.wait(lock, [&] { return open; });
        }
        void Open() {
            {
                const std::lock_guard lock(mutex);
                open = true;
            }
            opened.notify_all();
        }
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> reached{false};
    };
    MainWndSeams HeldWorker() {
        MainWndSeams seams;
        seams.workerStarts = [this] { gate_.Wait(); };
        return seams;
    }

    static Servers* servers_;
    Gate gate_;
    FXApp* app_ = nullptr;
    CMainWnd* window_ = nullptr;
    std::unique_ptr<MainWndProbe> probe_;
};

Servers* MainWindow::servers_ = nullptr;

void ExpectIdle(const WindowState& s) {
    EXPECT_TRUE(s.version.enabled);
    EXPECT_EQ(s.version.current, -1);
    EXPECT_EQ(s.version.items, 4);
    for (const auto* c : {&s.edition, &s.language, &s.arch}) {
        EXPECT_FALSE(c->enabled);
        EXPECT_EQ(c->items, 0);
    }
    EXPECT_EQ(s.link, "");
    EXPECT_FALSE(s.copyEnabled);
    EXPECT_EQ(s.downloadText, "Download");
    EXPECT_FALSE(s.downloadEnabled);
    EXPECT_EQ(s.progress, 0);
}

void ExpectLinkShown(const WindowState& s) {
    for (const auto* c : {&s.version, &s.edition, &s.language, &s.arch}) {
        EXPECT_TRUE(c->enabled);
        EXPECT_GE(c->current, 0);
    }
    EXPECT_FALSE(s.link.empty());
    EXPECT_TRUE(s.copyEnabled);
    EXPECT_EQ(s.downloadText, "Download");
    EXPECT_TRUE(s.downloadEnabled);
    EXPECT_EQ(s.progress, 0);
}

TEST_F(MainWindow, StartsIdleWithAnEmptyVersionChooser) {
    Open({});
    Run([&](GuiDriver& gui) { ExpectIdle(gui.Call([&] { return probe_->State(); })); });
}

TEST_F(MainWindow, Windows11FillsTheChoosersInCascadeUnderThreeProgressDialogs) {
    UseSite(servers_->fast);
    servers_->fast.ClearRecord();
    std::set<FXID> dialogs;
    std::vector<WindowState> whileLoading;
    Run([&](GuiDriver& gui) {
        // Every progress dialog is a window of its own; note each one and the state behind it.
        gui.Call([&] {
            gui.SetObserver([&] {
                const ModalView modal = CurrentModal(app_);
                if (modal.className == "CExecProgressDlg" && dialogs.insert(modal.window->id()).second) {
                    whileLoading.push_back(probe_->State());
                    EXPECT_EQ(modal.title, "Loading...");
                    EXPECT_EQ(modal.Text(), "Loading, please wait...");
                }
            });
            return 0;
        });
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        gui.Call([&] {
            gui.SetObserver(nullptr);
            return 0;
        });
        const WindowState s = gui.Call([&] { return probe_->State(); });
        ExpectLinkShown(s);
        EXPECT_EQ(s.version.current, 2);
        // The last edition, the preferred language or else the first, the first architecture.
        EXPECT_EQ(s.edition.current, s.edition.items - 1);
        EXPECT_EQ(s.arch.current, 0);
        const std::string archText =
            gui.Call([&] { return std::string(probe_->archBox()->getItem(0).text()); });
        EXPECT_EQ(archText, "64 Bit");
        EXPECT_NE(s.link.find("/fast/Win11_"), std::string::npos) << s.link;
    });
    EXPECT_EQ(dialogs.size(), 3u);
    ASSERT_EQ(whileLoading.size(), 3u);
    // Loading editions: nothing below the version; languages: the edition chosen; links: the language.
    EXPECT_FALSE(whileLoading[0].edition.enabled);
    EXPECT_EQ(whileLoading[0].edition.items, 0);
    EXPECT_TRUE(whileLoading[1].edition.enabled);
    EXPECT_FALSE(whileLoading[1].language.enabled);
    EXPECT_TRUE(whileLoading[2].language.enabled);
    EXPECT_FALSE(whileLoading[2].arch.enabled);
    for (const auto& s : whileLoading) {
        EXPECT_EQ(s.link, "");
        EXPECT_FALSE(s.copyEnabled);
        EXPECT_FALSE(s.downloadEnabled);
    }
    int product = 0, skus = 0, links = 0;
    for (const auto& r : servers_->fast.Requests()) {
        product += r.kind == "product";
        skus += r.kind == "skus";
        links += r.kind == "links";
    }
    EXPECT_EQ(product, 1);
    EXPECT_EQ(skus, 1);
    EXPECT_EQ(links, 1);
}

TEST_F(MainWindow, Windows11Arm64IsTheFourthVersionAndItsLinkSaysArm64) {
    UseSite(servers_->fast);
    servers_->fast.ClearRecord();
    Run([&](GuiDriver& gui) {
        // The versions in their order, each item carrying its version index.
        const auto items = gui.Call([&] {
            std::vector<std::pair<std::string, intptr_t>> all;
            for (FXint i = 0; i < probe_->versionBox()->getNumItems(); ++i)
                all.emplace_back(probe_->versionBox()->getItem(i).text(),
                                 reinterpret_cast<intptr_t>(probe_->versionBox()->getItemData(i)));
            return all;
        });
        const std::vector<std::pair<std::string, intptr_t>> want = {
            {"Windows 8.1", 0}, {"Windows 10", 1}, {"Windows 11", 2}, {"Windows 11 Arm64", 3}};
        EXPECT_EQ(items, want);

        PickVersion(gui, 3);
        ASSERT_TRUE(WaitForLink(gui));
        const WindowState s = gui.Call([&] { return probe_->State(); });
        ExpectLinkShown(s);
        EXPECT_EQ(s.version.current, 3);
        EXPECT_EQ(s.arch.items, 1);
        const std::string archText =
            gui.Call([&] { return std::string(probe_->archBox()->getItem(0).text()); });
        EXPECT_EQ(archText, "Arm64");
        EXPECT_NE(s.link.find("/fast/Win11_English_arm64.iso?"), std::string::npos) << s.link;
    });
    // The Arm64 page gave the editions and is the Referer of the queries.
    std::vector<std::string> products;
    for (const auto& r : servers_->fast.Requests()) {
        if (r.kind == "product") products.push_back(r.Path());
        if (r.kind == "skus" || r.kind == "links") {
            EXPECT_TRUE(r.accepted()) << r.verdict;
            EXPECT_TRUE(r.Header("Referer").value_or("").ends_with("/software-download/windows11arm64"));
        }
    }
    EXPECT_EQ(products, std::vector<std::string>{"/en-us/software-download/windows11arm64"});
}

TEST_F(MainWindow, CopyPutsExactlyTheLinkOnTheClipboard) {
    UseSite(servers_->fast);
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 1);
        ASSERT_TRUE(WaitForLink(gui));
        const std::string link = gui.Call([&] { return probe_->State().link; });
        gui.Call([&] {
            probe_->Click(probe_->copyButton());
            return 0;
        });
        // xclip asks this process for the selection, so the event loop must keep running meanwhile.
        const auto utf8 = testsupport::Run({"xclip", "-selection", "clipboard", "-o"});
        EXPECT_EQ(utf8.status, 0) << utf8.err;
        EXPECT_EQ(utf8.out, link);
        const auto latin1 = testsupport::Run({"xclip", "-selection", "clipboard", "-t", "STRING", "-o"});
        EXPECT_EQ(latin1.out, link);
        const auto targets = testsupport::Run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
        EXPECT_EQ(targets.status, 0) << targets.err;
        EXPECT_NE(targets.out.find("UTF8_STRING"), std::string::npos) << targets.out;
    });
}

TEST_F(MainWindow, ADownloadCompletesWithTheBarAt100WhileItsBoxIsOpen) {
    UseSite(servers_->fast);
    TempDir target;
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        const ModalView save = WaitForModal(gui, "FXFileDialog");
        ASSERT_EQ(save.title, "Save");
        // A name typed without an extension.
        gui.Post([&, dialog = save.window] {
            static_cast<FXFileDialog*>(dialog)->setFilename((target.path() / "windows").c_str());
            dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
        });
        const ModalView box = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(box.title, "Nimbrel");
        EXPECT_EQ(box.Text(), kSuccessMatching);
        const WindowState during = gui.Call([&] { return probe_->State(); });
        EXPECT_EQ(during.progress, 100);
        EXPECT_FALSE(during.version.enabled);
        gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
        const WindowState after = gui.Call([&] { return probe_->State(); });
        ExpectLinkShown(after);
        EXPECT_FALSE(gui.Call([&] { return probe_->hasDownloadThread(); }));
    });
    ASSERT_TRUE(fs::exists(target.path() / "windows.iso"));
    EXPECT_EQ(Sha256(target.path() / "windows.iso"), servers_->imageSha);
}

TEST_F(MainWindow, CancelShowsCancelingThenTheCancelBoxThenEverythingEnabled) {
    UseSite(servers_->slow);
    TempDir target;
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        const ModalView save = WaitForModal(gui, "FXFileDialog");
        gui.Post([&, dialog = save.window] {
            static_cast<FXFileDialog*>(dialog)->setFilename((target.path() / "slow.iso").c_str());
            dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
        });
        ASSERT_TRUE(gui.WaitFor([&] { return probe_->downloading(); }));
        // Once the engine has created the file, a cancel leaves it partial.
        ASSERT_TRUE(gui.WaitFor([&] { return fs::exists(target.path() / "slow.iso"); }));
        const WindowState running = gui.Call([&] { return probe_->State(); });
        EXPECT_EQ(running.downloadText, "Cancel");
        EXPECT_TRUE(running.downloadEnabled);
        EXPECT_TRUE(running.copyEnabled);
        for (const auto* c : {&running.version, &running.edition, &running.language, &running.arch})
            EXPECT_FALSE(c->enabled);

        // Let the bar move first, so that the percent it ends on says something.
        ASSERT_TRUE(gui.WaitFor([&] { return probe_->State().progress >= 1; }));
        const WindowState canceling = gui.Call([&] {
            probe_->Click(probe_->downloadButton());
            return probe_->State();
        });
        EXPECT_EQ(canceling.downloadText, "Canceling");
        EXPECT_FALSE(canceling.downloadEnabled);

        const ModalView box = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(box.title, "Error");
        const std::string prefix = "The operation was canceled.(0x";
        EXPECT_EQ(box.Text().substr(0, prefix.size()), prefix) << box.Text();
        EXPECT_EQ(box.Text().size(), prefix.size() + 16 + 1) << box.Text();
        // While the box is open the bar shows how far the download got, not a full bar.
        const WindowState shown = gui.Call([&] { return probe_->State(); });
        EXPECT_GE(shown.progress, canceling.progress);
        EXPECT_LT(shown.progress, 100);
        EXPECT_EQ(static_cast<uint32_t>(shown.progress), gui.Call([&] { return probe_->status().percent; }));
        gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
        // Then 0 again.
        ExpectLinkShown(gui.Call([&] { return probe_->State(); }));
    });
    // The partial file stays.
    EXPECT_TRUE(fs::exists(target.path() / "slow.iso"));
}

TEST_F(MainWindow, APageWithoutEditionsShowsTheDataIsInvalidAndLeavesTheChoosersEmpty) {
    UseSite(servers_->noEditions);
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        const ModalView box = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.Text().rfind("The data is invalid.(0x", 0), 0u) << box.Text();
        // The box belongs to the progress dialog, which is still open under it.
        gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
        const WindowState s = gui.Call([&] { return probe_->State(); });
        EXPECT_EQ(s.version.current, 2);
        EXPECT_TRUE(s.version.enabled);
        for (const auto* c : {&s.edition, &s.language, &s.arch}) {
            EXPECT_FALSE(c->enabled);
            EXPECT_EQ(c->items, 0);
        }
        EXPECT_EQ(s.link, "");
        EXPECT_FALSE(s.downloadEnabled);
    });
}

// A failure box's text: the message and code on the first line, then what the road adds.
void ExpectFailureBox(const ModalView& box, const std::string& message, const std::string& below) {
    EXPECT_EQ(box.title, "Error");
    const std::string text = box.Text();
    const std::string head = message + "(0x";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const size_t end = head.size() + 16;
    ASSERT_GT(text.size(), end + 1) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", head.size()), end) << text;
    EXPECT_EQ(text.substr(end), ")\n" + below) << text;
}

TEST_F(MainWindow, Windows81SaysTheSiteOffersNoImageForIt) {
    UseSite(servers_->fast);
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 0);
        const ModalView box = WaitForModal(gui, "FXMessageBox");
        ExpectFailureBox(box, "The data is invalid.", "The site offers no image for Windows 8.1.");
        gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
        const WindowState s = gui.Call([&] { return probe_->State(); });
        EXPECT_EQ(s.version.current, 0);
        EXPECT_TRUE(s.version.enabled);
        for (const auto* c : {&s.edition, &s.language, &s.arch}) {
            EXPECT_FALSE(c->enabled);
            EXPECT_EQ(c->items, 0);
        }
        EXPECT_FALSE(s.downloadEnabled);

        // Another version walks on as usual.
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
    });
}

// The site's refusal, wherever it puts it, in the box below the message and code.
struct RefusalCase {
    const char* name;
    const char* api;
    const char* fault;
    const char* on;         // the step the site refuses: skus or links
    int failedChooser;      // the chooser whose choice the refused step started from
    const char* siteWords;  // as the box shows them, broken into lines
};
const RefusalCase kRefusalCases[] = {
    {"links refused at the top", "connector", "refuse", "links", 2,
     "Sentinel marked this request as rejected."},
    {"languages refused in the validation container", "connector", "refuse-container", "skus", 1,
     "Sentinel marked this request as rejected."},
    {"links refused in the validation container", "connector", "refuse-container", "links", 2,
     "Sentinel marked this request as rejected."},
    {"the content-include flow's refusal page", "contentinclude", "refuse", "skus", 1,
     "We are unable to complete your request at this time. Some\n"
     "users, entities and locations are banned from using this\n"
     "service. Message code: fault"},
};

TEST_F(MainWindow, ARefusalShowsTheSitesWordsBelowTheCode) {
    for (const auto& c : kRefusalCases) {
        SCOPED_TRACE(c.name);
        SiteSimulator refusing(
            {.api = c.api, .fault = c.fault, .faultOn = c.on, .certificates = servers_->fast.certificates()});
        UseSite(refusing);
        Run([&](GuiDriver& gui) {
            PickVersion(gui, 2);
            const ModalView box = WaitForModal(gui, "FXMessageBox");
            ExpectFailureBox(box, "The data is invalid.",
                             std::string("The site refused the request:\n") + c.siteWords);
            gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
            ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
            // The choice the refused step started from stays; the choosers below it are empty.
            const WindowState s = gui.Call([&] { return probe_->State(); });
            const WindowState::Chooser* choosers[] = {&s.version, &s.edition, &s.language, &s.arch};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(choosers[i]->enabled, i <= c.failedChooser);
                EXPECT_EQ(choosers[i]->current >= 0, i <= c.failedChooser);
            }
            EXPECT_EQ(s.link, "");
        });
        delete window_;
        window_ = nullptr;
    }
}

TEST_F(MainWindow, ClosingDuringADownloadAsksAndNoKeepsItRunning) {
    UseSite(servers_->slow);
    TempDir target;
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        const ModalView save = WaitForModal(gui, "FXFileDialog");
        gui.Post([&, dialog = save.window] {
            static_cast<FXFileDialog*>(dialog)->setFilename((target.path() / "keep.iso").c_str());
            dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
        });
        ASSERT_TRUE(gui.WaitFor([&] { return probe_->downloading(); }));

        gui.Post([&] { window_->handle(window_, FXSEL(SEL_CLOSE, 0), nullptr); });
        const ModalView question = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(question.title, "Nimbrel");
        EXPECT_EQ(question.Text(), "Are you sure you want to quit?");
        gui.Post([&, w = question.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_NO); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
        EXPECT_TRUE(gui.Call([&] { return probe_->downloading(); }));
        EXPECT_EQ(gui.Call([&] { return probe_->State().downloadText; }), "Cancel");

        // Cancel to end it; the cancel box follows.
        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        const ModalView box = WaitForModal(gui, "FXMessageBox");
        gui.Post([&, w = box.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_OK); });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
    });
}

TEST_F(MainWindow, QuittingDuringADownloadStopsTheWorkerFirst) {
    UseSite(servers_->slow);
    TempDir target;
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        const ModalView save = WaitForModal(gui, "FXFileDialog");
        gui.Post([&, dialog = save.window] {
            static_cast<FXFileDialog*>(dialog)->setFilename((target.path() / "quit.iso").c_str());
            dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
        });
        ASSERT_TRUE(gui.WaitFor([&] { return probe_->downloading(); }));
        ASSERT_TRUE(gui.WaitFor([&] { return fs::exists(target.path() / "quit.iso"); }));
        gui.Post([&] { window_->handle(window_, FXSEL(SEL_CLOSE, 0), nullptr); });
        const ModalView question = WaitForModal(gui, "FXMessageBox");
        // Yes: the window stops the download and waits for its worker before the loop ends.
        gui.Post([&, w = question.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_YES); });
    });
    // The loop has ended (exit), and no worker is left behind.
    EXPECT_FALSE(probe_->hasDownloadThread());
    EXPECT_TRUE(fs::exists(target.path() / "quit.iso"));
}

// The save dialog proposes the image's own name: in the user's download folder at first, then in
// the folder of the last download.
TEST_F(MainWindow, TheSaveDialogProposesTheLinksFileNameInTheDownloadFolderThenTheLast) {
    TempDir config, downloads, target;
    std::ofstream(config.path() / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << downloads.path().string() << "\"\n";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    UseSite(servers_->fast);
    // An earlier test's last folder is gone: it is not proposed.
    RememberDownloadFolder(*app_, (target.path() / "gone" / "x.iso").string());
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        const std::string link = gui.Call([&] { return probe_->State().link; });
        const std::string path = link.substr(0, link.find('?'));
        const std::string name = path.substr(path.rfind('/') + 1);
        ASSERT_TRUE(name.starts_with("Win11_") && name.ends_with(".iso")) << link;

        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        ModalView save = WaitForModal(gui, "FXFileDialog");
        const std::string first = gui.Call(
            [&] { return std::string(static_cast<FXFileDialog*>(save.window)->getFilename().text()); });
        EXPECT_EQ(first, (downloads.path() / name).string());
        // Saved elsewhere, under a name of the user's own.
        gui.Post([&, dialog = save.window] {
            static_cast<FXFileDialog*>(dialog)->setFilename((target.path() / "mine.iso").c_str());
            dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
        });
        Dismiss(gui, WaitForModal(gui, "FXMessageBox"));

        gui.Post([&] { probe_->Click(probe_->downloadButton()); });
        save = WaitForModal(gui, "FXFileDialog");
        const std::string second = gui.Call(
            [&] { return std::string(static_cast<FXFileDialog*>(save.window)->getFilename().text()); });
        EXPECT_EQ(second, (target.path() / name).string());
        // Cancelling the dialog starts nothing.
        gui.Post([&, dialog = save.window] {
            dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
        });
        ASSERT_TRUE(gui.WaitFor([&] { return !app_->getModalWindow(); }));
        ExpectLinkShown(gui.Call([&] { return probe_->State(); }));
        EXPECT_FALSE(gui.Call([&] { return probe_->hasDownloadThread(); }));
    });
    EXPECT_EQ(Sha256(target.path() / "mine.iso"), servers_->imageSha);
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// A file that exists is replaced only when the user says Yes; No starts nothing and keeps it.
TEST_F(MainWindow, AnExistingFileIsReplacedOnlyAfterYes) {
    UseSite(servers_->fast);
    TempDir target;
    const fs::path existing = target.path() / "exists.iso";
    WriteFile(existing, "keep me");
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));

        DownloadTo(gui, existing);
        ModalView question = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(question.title, "Nimbrel");
        EXPECT_EQ(question.Text(), "exists.iso already exists.\nDo you want to replace it?");
        Dismiss(gui, question, FXMessageBox::ID_CLICKED_NO);
        ExpectLinkShown(gui.Call([&] { return probe_->State(); }));
        EXPECT_FALSE(gui.Call([&] { return probe_->hasDownloadThread() || probe_->downloading(); }));
        EXPECT_EQ(ReadFile(existing), "keep me");

        DownloadTo(gui, existing);
        question = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(question.Text(), "exists.iso already exists.\nDo you want to replace it?");
        Dismiss(gui, question, FXMessageBox::ID_CLICKED_YES);
        const ModalView box = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(box.Text(), kSuccessMatching);
        Dismiss(gui, box);
    });
    EXPECT_EQ(Sha256(existing), servers_->imageSha);
}

// A target that holds part of the same image, by its control file: the window asks whether to
// continue. Yes fetches only what the record lacks; No fetches the whole image again. Bytes are
// counted at the server.
TEST_F(MainWindow, AnUnfinishedDownloadIsContinuedOnlyAfterYes) {
    UseSite(servers_->big);
    TempDir target;
    const fs::path file = target.path() / "image.iso";
    const std::string image = ReadFile(servers_->root / "big.iso");
    const int64_t units = nimbrel::ControlUnitCount(kBigImageSize);
    struct Case {
        const char* name;
        FXSelector answer;
        int64_t most, least;  // bytes fetched
    };
    const Case kCases[] = {
        {"yes", FXMessageBox::ID_CLICKED_YES,
         static_cast<int64_t>(kBigImageSize) / 2 + 2 * nimbrel::kControlUnit, 0},
        {"no", FXMessageBox::ID_CLICKED_NO, INT64_MAX, static_cast<int64_t>(kBigImageSize)},
    };
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        const std::string link = gui.Call([&] { return probe_->State().link; });
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            // The first half on the disk and recorded, the rest never written.
            WriteFile(file, image.substr(0, kBigImageSize / 2));
            nimbrel::ControlRecord record{{nimbrel::FileNameFromLink(link), kBigImageSize, "", ""},
                                          std::vector<bool>(static_cast<size_t>(units), false)};
            for (int64_t u = 0; u < units / 2 - 1; ++u) record.units[static_cast<size_t>(u)] = true;
            ASSERT_EQ(nimbrel::WriteControl(file.string() + ".nimbrel", record), 0u);
            const size_t before = servers_->nginx.AccessLog().size();

            // The file exists, but it holds a part of the same image: the continue question
            // comes instead of the replace question.
            DownloadTo(gui, file);
            // The box is followed by the next one at once: wait for this one to go, not for none.
            const auto answer = [&](const ModalView& box, FXSelector button) {
                gui.Post([&, w = box.window, button] { ClickMessageBox(w, button); });
                ASSERT_TRUE(gui.WaitFor([&] { return app_->getModalWindow() != box.window; }));
            };
            const ModalView question = WaitForModal(gui, "FXMessageBox");
            EXPECT_EQ(question.Text(),
                      "A part of this image was downloaded earlier. Continue where it stopped?");
            answer(question, c.answer);
            const ModalView box = WaitForModal(gui, "FXMessageBox");
            EXPECT_EQ(box.Text(), kSuccessMatching);
            Dismiss(gui, box);
            EXPECT_EQ(Sha256(file), Sha256(servers_->root / "big.iso"));
            EXPECT_FALSE(fs::exists(file.string() + ".nimbrel"));

            int64_t fetched = 0;
            const auto log = servers_->nginx.AccessLog();
            for (size_t i = before; i < log.size(); ++i) {
                std::istringstream fields(log[i]);
                std::string method, uri, status, range;
                fields >> method >> uri >> status >> range;
                if (method != "GET" || !range.starts_with("bytes=")) continue;
                const size_t dash = range.find('-');
                fetched += std::stoll(range.substr(dash + 1)) - std::stoll(range.substr(6, dash - 6)) + 1;
            }
            EXPECT_LE(fetched, c.most);
            EXPECT_GE(fetched, c.least);
        }
    });
}

// The success box says what the SHA-256 check showed; a file that differs from what the site
// publishes is a failure, and the file stays as it arrived.
TEST_F(MainWindow, TheOutcomeFollowsThePublishedSha256) {
    struct Case {
        const char* name;
        const SiteSimulator& site;
        const char* title;
        std::string text;  // the box's text up to the code, or all of it
    };
    const Case kCases[] = {
        {"matches", servers_->fast, "Nimbrel", kSuccessMatching},
        {"none published", servers_->unpublished, "Nimbrel", kSuccessWithoutDigest},
        {"differs", servers_->wrongDigest, "Error",
         "The downloaded file does not match the SHA-256 published by Microsoft.(0x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        UseSite(c.site);
        TempDir target;
        const fs::path file = target.path() / "image.iso";
        Run([&](GuiDriver& gui) {
            PickVersion(gui, 2);
            ASSERT_TRUE(WaitForLink(gui));
            DownloadTo(gui, file);
            const ModalView box = WaitForModal(gui, "FXMessageBox");
            EXPECT_EQ(box.title, c.title);
            EXPECT_EQ(box.Text().substr(0, c.text.size()), c.text);
            Dismiss(gui, box);
        });
        EXPECT_EQ(Sha256(file), servers_->imageSha);
        delete window_;
        window_ = nullptr;
    }
}

// A path of 300 units under a deep folder is downloaded: the window takes what the system takes.
TEST_F(MainWindow, APathOf300UnitsUnderADeepFolderIsDownloaded) {
    UseSite(servers_->fast);
    TempDir target;
    fs::path deep = target.path();
    while (deep.string().size() < 220) deep /= std::string(40, 'd');
    fs::create_directories(deep);
    const fs::path output = deep / (std::string(300 - deep.string().size() - 1 - 4, 'n') + ".iso");
    ASSERT_EQ(output.string().size(), 300u);
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        DownloadTo(gui, output);
        const ModalView box = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(box.Text(), kSuccessMatching);
        Dismiss(gui, box);
    });
    EXPECT_EQ(Sha256(output), servers_->imageSha);
}

// The window, not the worker, marks the download as running: a Cancel pressed before the worker
// has begun is kept, and nothing is fetched.
TEST_F(MainWindow, ACancelPressedBeforeTheWorkerRunsIsKept) {
    UseSite(servers_->fast, HeldWorker());
    TempDir target;
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        DownloadTo(gui, target.path() / "early.iso");
        ASSERT_TRUE(gui.WaitFor([&] { return gate_.reached.load(); }));
        const WindowState canceling = gui.Call([&] {
            probe_->Click(probe_->downloadButton());
            return probe_->State();
        });
        EXPECT_EQ(canceling.downloadText, "Canceling");
        EXPECT_FALSE(canceling.downloadEnabled);
        gate_.Open();

        const ModalView box = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.Text().rfind("The operation was canceled.(0x", 0), 0u) << box.Text();
        Dismiss(gui, box);
        ExpectLinkShown(gui.Call([&] { return probe_->State(); }));
    });
    EXPECT_FALSE(fs::exists(target.path() / "early.iso"));
}

// Quitting while the worker has not yet begun stops it and waits for it to end: no thread is left
// pointing at a window that is gone.
TEST_F(MainWindow, QuittingBeforeTheWorkerRunsJoinsIt) {
    UseSite(servers_->fast, HeldWorker());
    TempDir target;
    Run([&](GuiDriver& gui) {
        PickVersion(gui, 2);
        ASSERT_TRUE(WaitForLink(gui));
        DownloadTo(gui, target.path() / "held.iso");
        ASSERT_TRUE(gui.WaitFor([&] { return gate_.reached.load(); }));
        gui.Post([&] { window_->handle(window_, FXSEL(SEL_CLOSE, 0), nullptr); });
        const ModalView question = WaitForModal(gui, "FXMessageBox");
        EXPECT_EQ(question.Text(), "Are you sure you want to quit?");
        gui.Post([&, w = question.window] { ClickMessageBox(w, FXMessageBox::ID_CLICKED_YES); });
        // The window now waits for the worker, however long it takes to begin.
        std::this_thread::sleep_for(500ms);
        gate_.Open();
    });
    EXPECT_FALSE(probe_->hasDownloadThread());
    const DownloadProgress last = probe_->status();
    EXPECT_EQ(last.state, DownloadProgress::kFinished);
    EXPECT_EQ(MessageIndexOf(last.result), kMsgCanceled);
    EXPECT_FALSE(fs::exists(target.path() / "held.iso"));
}

}  // namespace
