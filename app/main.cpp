// The program's entry: prepares the process in a fixed order, makes sure one copy runs, runs the
// toolkit's event loop on the main window and tears everything down in reverse. A failure on the
// way is traced and ends the run quietly with exit code 0.
#include <new>
#include <optional>
#include <string>

#include "app/CrashHandler.h"
#include "app/Instance.h"
#include "app/MultiLanguage.h"
#include "app/OrrinApp.h"
#include "app/Startup.h"
#include "core/FilePublic.h"
#include "core/Settings.h"
#include "core/TraceLog.h"
#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/ComponentModel.h"
#include "platform/DesktopSession.h"
#include "platform/InstanceLock.h"
#include "platform/SystemError.h"
#include "ui/MainWnd.h"

namespace {

constexpr TraceSite kTrace{".\\main"};

// A failing component-model step: its code, traced together with the step's status.
nRet FailWithStatus(uint16_t index, int32_t status, SourceLocation at = SourceLocation::current()) {
    const nRet code = MakeResult(at.line(), index, platform::LastSystemError());
    LogPrint(L"%S %d nRet=0x%016llX hRes=0x%08X\n", kTrace.source(), static_cast<int>(at.line()),
             static_cast<unsigned long long>(code), static_cast<unsigned>(status));
    return code;
}

void OpenTraceLog() {
    wchar_t path[kMaxPath] = {};
    if (const nRet r = LogGetDefaultPath(path, kMaxPath); !IsSuccess(r)) {
        kTrace.Trace(r);
        std::wstring_view(L"user.log").copy(path, 8);
    }
    if (const nRet r = LogOpen(path, kLogFileLimit, kLogTotalLimit); !IsSuccess(r)) kTrace.Trace(r);
}

// Everything after the catalogues are bound, up to the end of the event loop. Returns the exit code; `app`
// and `lock` are left for the teardown.
int Run(int& argc, char** argv, OrrinApp*& app, std::optional<platform::InstanceLock>& lock) {
    if (RunOnlyoneInstance(platform::WindowDisplay({argv, static_cast<size_t>(argc)}), lock)) {
        kTrace.Fail(kMsgCanceled);
        return 0;
    }
    if (const int32_t status = platform::InitializeComponentModel(); status < 0) {
        FailWithStatus(kMsgInitObject, status);
        return 0;
    }
    if (const int32_t status = platform::InitializeComponentSecurity(); status < 0) {
        FailWithStatus(kMsgSystemApi, status);
        return 0;
    }
    OpenTraceLog();
    LogPrint(L"%S %S %d Start...\n", kTrace.source(), "main", __LINE__);

    const char* const productName = Translate(kProductName);
    app = new (std::nothrow) OrrinApp(productName, productName);
    if (app == nullptr) {
        kTrace.Fail(kMsgCreateObject);
        return 0;
    }
    app->init(argc, argv, true);
    // The toolkit owns the window (it goes with the application). The settings are read here, once.
    CMainWnd* const window = new (std::nothrow) CMainWnd(app, nimbrel::ReadSettings());
    if (window == nullptr) {
        kTrace.Fail(kMsgCreateObject);
        return 0;
    }
    if (!IsSuccess(app->Initialize(window))) {
        kTrace.Fail(kMsgInitObject);
        return 0;
    }
    app->create();
    return app->run();
}

}  // namespace

int main(int argc, char** argv) {
    InstallCrashHandler();

    int exitCode = 0;
    OrrinApp* app = nullptr;
    std::optional<platform::InstanceLock> lock;
    char16_t moduleDirectory[kMaxPath] = {};
    std::string catalogues;
    if (const nRet r = GetModuleDirectory(moduleDirectory, kMaxPath); !IsSuccess(r)) {
        kTrace.Trace(r);
    } else if (IsSuccess(GetCatalogueDirectory(moduleDirectory, catalogues))) {
        SelectInterfaceLanguage(catalogues);
        exitCode = Run(argc, argv, app, lock);
    }

    LogPrint(L"%S %S %d End...\n", kTrace.source(), "main", __LINE__);
    LogClose();
    if (app != nullptr) {
        app->Uninitialize();
        delete app;
    }
    lock.reset();
    platform::UninitializeComponentModel();
    return exitCode;
}
