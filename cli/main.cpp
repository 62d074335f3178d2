// nimbrel-cli: the program's road from Windows version to ISO file, in a terminal.
#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppVersion.h"
#include "app/FilePublic.h"
#include "app/Settings.h"
#include "app/TraceLog.h"
#include "app/TraceSite.h"
#include "app/Translate.h"
#include "cli/Failure.h"
#include "cli/Fetch.h"
#include "cli/Options.h"
#include "cli/Rows.h"
#include "service/SiteRoad.h"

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

// A failure of the road: the message and code, then the site's own words when it refused us.
int ReportRoadFailure(nRet code, const nimbrel::SiteRoad& road) {
    ReportFailure(code);
    if (!road.SiteRefusal().empty())
        std::fprintf(stderr, "The site refused the request: %s\n", road.SiteRefusal().c_str());
    return kExitFailure;
}

// Walks the road as far as the command needs, printing the listing it asks for.
int WalkRoad(const Options& options, const nimbrel::Settings& settings) {
    nimbrel::SiteRoad road(settings);
    if (const nRet r = road.LoadEditions(options.versionIndex); !IsSuccess(r))
        return ReportRoadFailure(r, road);
    const auto editions = EditionRows(road.Editions());
    if (options.command == Command::kEditions) {
        PrintRows(stdout, std::span<const EditionRow>(editions), options.json);
        return kExitSuccess;
    }

    const auto edition =
        ChooseEdition(editions, options.edition, nimbrel::ToolDefaults(road.Editions(), {}).edition);
    if (const auto* error = std::get_if<UsageError>(&edition)) return Usage(*error);
    if (const nRet r = road.LoadLanguages(std::get<size_t>(edition)); !IsSuccess(r))
        return ReportRoadFailure(r, road);
    const auto languages = LanguageRows(road.Skus());
    if (options.command == Command::kLanguages) {
        PrintRows(stdout, std::span<const LanguageRow>(languages), options.json);
        return kExitSuccess;
    }

    const auto language = ChooseLanguage(languages, options.language,
                                         nimbrel::ToolDefaults(road.Editions(), road.Skus()).language);
    if (const auto* error = std::get_if<UsageError>(&language)) return Usage(*error);
    if (const nRet r = road.LoadLinks(std::get<size_t>(language)); !IsSuccess(r))
        return ReportRoadFailure(r, road);
    const auto links = LinkRows(road.Links());
    if (options.command == Command::kLinks) {
        PrintRows(stdout, std::span<const LinkRow>(links), options.json);
        return kExitSuccess;
    }

    const auto link =
        ChooseLink(links, options.arch, nimbrel::ToolDefaults(road.Editions(), road.Skus()).link);
    if (const auto* error = std::get_if<UsageError>(&link)) return Usage(*error);
    return FetchToFile(links[std::get<size_t>(link)].url, options.output, settings);
}

int Run(const Options& options, const nimbrel::Settings& settings) {
    switch (options.command) {
        case Command::kHelp:
            std::fputs(kUsage, stdout);
            return kExitSuccess;
        case Command::kVersion:
            return PrintVersion();
        case Command::kFetch:
            return FetchToFile(options.url, options.output, settings);
        default:
            return WalkRoad(options, settings);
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
    // Read once, here; everything below is handed what it needs.
    const nimbrel::Settings settings = nimbrel::ReadSettings();
    return Run(std::get<Options>(parsed), settings);
}
