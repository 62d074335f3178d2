// nimbrel-cli: the program's road from Windows version to ISO file, in a terminal.
#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppVersion.h"
#include "app/FilePublic.h"
#include "app/TraceLog.h"
#include "app/TraceSite.h"
#include "app/Translate.h"
#include "cli/Failure.h"
#include "cli/Fetch.h"
#include "cli/Options.h"
#include "cli/Road.h"
#include "cli/Rows.h"

namespace {

constexpr TraceSite kTrace{".\\main"};

// Catalogues live in "res" beside the executable's directory, as for the window.
void BindCatalogues() {
    std::string directory;
    if (!IsSuccess(GetModuleDirectory(directory))) return;
    const std::string res = directory.substr(0, directory.rfind('/')) + "/res";
    bindtextdomain(kTextDomain, res.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    textdomain(kTextDomain);
}

// Opens the trace log for the run and writes its first and last lines.
class TraceSession {
  public:
    TraceSession() {
        wchar_t path[kMaxPath] = {};
        if (const nRet r = LogGetDefaultPath(path, kMaxPath); !IsSuccess(r)) {
            kTrace.Trace(r);
            std::wcsncpy(path, L"user.log", kMaxPath);
        }
        if (const nRet r = LogOpen(path, kLogFileLimit, kLogTotalLimit); !IsSuccess(r)) kTrace.Trace(r);
        LogPrint(L"%S %S %d Start...\n", kTrace.source(), "main", __LINE__);
    }
    ~TraceSession() {
        LogPrint(L"%S %S %d End...\n", kTrace.source(), "main", __LINE__);
        LogClose();
    }
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;
};

int Usage(const UsageError& error) {
    std::fprintf(stderr, "nimbrel-cli: %s\nRun \"nimbrel-cli --help\" for the commands.\n",
                 error.message.c_str());
    return kExitUsage;
}

int PrintVersion() {
    int32_t major = 0, minor = 0, revision = 0, kind = 0;
    if (const nRet r = GetAppVersion(major, minor, revision, kind); !IsSuccess(r)) return ReportFailure(r);
    std::printf("nimbrel-cli %d.%d.%d.%d\n", major, minor, revision, kind);
    return kExitSuccess;
}

// The names of the versions as --windows takes them.
constexpr const char* kVersionNames[] = {"8.1", "10", "11", "11-arm64"};

// A failure of the road: the message and code, then what the site said or offered.
int ReportRoadFailure(nRet code, const Road& road, int32_t versionIndex) {
    ReportFailure(code);
    if (!road.RefusalText().empty())
        std::fprintf(stderr, "The site refused the request: %s\n", road.RefusalText().c_str());
    else if (road.OffersNoImage() && versionIndex >= 0 && versionIndex < 4)
        std::fprintf(stderr, "The site offers no image for Windows %s.\n", kVersionNames[versionIndex]);
    return kExitFailure;
}

// Walks the road as far as the command needs, printing the listing it asks for.
int WalkRoad(const Options& options) {
    Road road;
    std::vector<EditionRow> editions;
    if (const nRet r = road.LoadEditions(options.versionIndex, editions); !IsSuccess(r))
        return ReportRoadFailure(r, road, options.versionIndex);
    if (options.command == Command::kEditions) {
        PrintRows(stdout, std::span<const EditionRow>(editions), options.json);
        return kExitSuccess;
    }

    const auto edition = ChooseEdition(editions, options.edition);
    if (const auto* error = std::get_if<UsageError>(&edition)) return Usage(*error);
    std::vector<LanguageRow> languages;
    if (const nRet r = road.LoadLanguages(std::get<size_t>(edition), languages); !IsSuccess(r))
        return ReportRoadFailure(r, road, options.versionIndex);
    if (options.command == Command::kLanguages) {
        PrintRows(stdout, std::span<const LanguageRow>(languages), options.json);
        return kExitSuccess;
    }

    const auto language = ChooseLanguage(languages, options.language);
    if (const auto* error = std::get_if<UsageError>(&language)) return Usage(*error);
    std::vector<LinkRow> links;
    if (const nRet r = road.LoadLinks(std::get<size_t>(language), links); !IsSuccess(r))
        return ReportRoadFailure(r, road, options.versionIndex);
    if (options.command == Command::kLinks) {
        PrintRows(stdout, std::span<const LinkRow>(links), options.json);
        return kExitSuccess;
    }

    const auto link = ChooseLink(links, options.arch);
    if (const auto* error = std::get_if<UsageError>(&link)) return Usage(*error);
    return FetchToFile(links[std::get<size_t>(link)].url, options.output);
}

int Run(const Options& options) {
    switch (options.command) {
        case Command::kHelp:
            std::fputs(kUsage, stdout);
            return kExitSuccess;
        case Command::kVersion:
            return PrintVersion();
        case Command::kFetch:
            return FetchToFile(options.url, options.output);
        default:
            return WalkRoad(options);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    BindCatalogues();
    const auto parsed =
        ParseCommandLine(std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)));
    if (const auto* error = std::get_if<UsageError>(&parsed)) return Usage(*error);
    TraceSession trace;
    return Run(std::get<Options>(parsed));
}
