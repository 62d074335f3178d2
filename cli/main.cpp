// nimbrel-cli: the program's road from Windows version to ISO file, in a terminal.
#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Failure.h"
#include "cli/Fetch.h"
#include "cli/Options.h"
#include "cli/Rows.h"
#include "cli/Target.h"
#include "cli/Verify.h"
#include "core/AppVersion.h"
#include "core/FilePublic.h"
#include "core/Settings.h"
#include "core/TraceLog.h"
#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/Console.h"
#include "service/RoadTexts.h"
#include "service/SiteRoad.h"

namespace {

using namespace nimbrel;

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

// Whatever went to stdout must have arrived: a failed write or flush (a full disk, a closed
// pipe) is a failure, not a listing that silently stops.
int FinishOutput(int status) {
    if (status != kExitSuccess) return status;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return kExitSuccess;
    return ReportFailure(kTrace.Fail(kMsgWriteFile));
}

// What a download is about to fetch (or which image verify checks a file against), on stderr, so
// that a script's log says which image it got.
void PrintChoice(const Options& options, const EditionRow& edition, const LanguageRow& language,
                 const LinkRow& link) {
    const std::string arch = link.arch == "arm64" ? "Arm64" : link.arch + "-bit";
    if (options.command == Command::kVerify) {
        std::fprintf(stderr, "Verifying %s against %s (%s), %s, %s\n", options.file.c_str(),
                     edition.name.c_str(), edition.id.c_str(), language.language.c_str(), arch.c_str());
    } else {
        std::fprintf(stderr, "Downloading %s (%s), %s, %s, to %s\n", edition.name.c_str(), edition.id.c_str(),
                     language.language.c_str(), arch.c_str(), options.output.c_str());
    }
    if (link.sha256.empty()) {
        std::fputs("Microsoft publishes no SHA-256 for this image.\n", stderr);
    } else {
        std::fprintf(stderr, "Microsoft publishes the SHA-256 %s for this image.\n", link.sha256.c_str());
    }
}

// A failure of the road: the message and code, then on one line what the road adds (the site's
// own words when it refused us, or that it offers nothing for the version), in English.
int ReportRoadFailure(nRet code, const SiteRoad& road) {
    ReportFailure(code);
    const FailureNote note = FailureNoteOf(road, AsWritten);
    if (!note.lead.empty())
        std::fprintf(stderr, "%s%s%s\n", note.lead.c_str(), note.siteWords.empty() ? "" : " ",
                     note.siteWords.c_str());
    return kExitFailure;
}

// verify against the site: without a published digest there is nothing to check the file
// against, which is a failure (a user asked for a check and got none), said before any hashing.
int VerifyPublished(const std::string& file, const std::optional<Sha256Digest>& published) {
    if (!published) {
        std::fputs("nimbrel-cli: there is nothing to verify the file against; give --sha256 HEX.\n", stderr);
        return kExitFailure;
    }
    return VerifyFile(file, published);
}

// Walks the road as far as the command needs, printing the listing it asks for.
int WalkRoad(const Options& options, const Settings& settings) {
    // A target the engine could not open fails before the site is asked anything.
    if (options.command == Command::kDownload) {
        if (const nRet r = CheckTarget(options.output); !IsSuccess(r)) return ReportFailure(r);
    }
    // So does a file verify could not read.
    if (options.command == Command::kVerify) {
        if (const nRet r = CheckSource(options.file); !IsSuccess(r)) return ReportFailure(r);
    }
    SiteRoad road(settings);
    if (const nRet r = road.LoadEditions(options.versionIndex); !IsSuccess(r))
        return ReportRoadFailure(r, road);
    const auto editions = EditionRows(road.Editions());
    if (options.command == Command::kEditions) {
        PrintRows(stdout, std::span<const EditionRow>(editions), options.json);
        return kExitSuccess;
    }

    const auto edition = ChooseEdition(editions, options.edition, ToolDefaults(road.Editions(), {}).edition);
    if (const auto* error = std::get_if<UsageError>(&edition)) return Usage(*error);
    if (const nRet r = road.LoadLanguages(std::get<size_t>(edition)); !IsSuccess(r))
        return ReportRoadFailure(r, road);
    const auto languages = LanguageRows(road.Skus());
    if (options.command == Command::kLanguages) {
        PrintRows(stdout, std::span<const LanguageRow>(languages), options.json);
        return kExitSuccess;
    }

    const auto language =
        ChooseLanguage(languages, options.language, ToolDefaults(road.Editions(), road.Skus()).language);
    if (const auto* error = std::get_if<UsageError>(&language)) return Usage(*error);
    if (const nRet r = road.LoadLinks(std::get<size_t>(language)); !IsSuccess(r))
        return ReportRoadFailure(r, road);
    const auto links = LinkRows(road.Links(), road.VersionIndex(), road.PublishedSha256s());
    if (options.command == Command::kLinks) {
        PrintRows(stdout, std::span<const LinkRow>(links), options.json);
        return kExitSuccess;
    }

    const auto link = ChooseLink(links, options.arch, ToolDefaults(road.Editions(), road.Skus()).link);
    if (const auto* error = std::get_if<UsageError>(&link)) return Usage(*error);
    const LinkRow& chosen = links[std::get<size_t>(link)];
    PrintChoice(options, editions[std::get<size_t>(edition)], languages[std::get<size_t>(language)], chosen);
    if (options.command == Command::kVerify)
        return VerifyPublished(options.file, road.PublishedSha256(std::get<size_t>(link)));
    // A digest the user gave wins over the one the site publishes.
    const std::optional<Sha256Digest> expected =
        options.sha256 ? options.sha256 : road.PublishedSha256(std::get<size_t>(link));
    const int status = FetchToFile(chosen.url, options.output, settings, expected, options.continueEarlier);
    // The last line of a success says whether the file was checked, as a match says it was.
    if (status == kExitSuccess && !expected)
        std::fputs("The file was not checked: there was no SHA-256 to compare it with.\n", stderr);
    return status;
}

int Run(const Options& options, const Settings& settings) {
    switch (options.command) {
        case Command::kHelp:
            std::fputs(kUsage, stdout);
            return FinishOutput(kExitSuccess);
        case Command::kVersion:
            return FinishOutput(PrintVersion());
        case Command::kFetch:
            return FetchToFile(options.url, options.output, settings, options.sha256,
                               options.continueEarlier);
        case Command::kVerify:
            // A digest given wins; without one, the site's published digest is fetched.
            if (options.sha256) return VerifyFile(options.file, options.sha256);
            return FinishOutput(WalkRoad(options, settings));
        default:
            return FinishOutput(WalkRoad(options, settings));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    platform::PrepareTextOutput();
    BindCatalogues();
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const auto& argument : arguments) pointers.push_back(argument.c_str());
    const auto parsed = ParseCommandLine(std::span<const char* const>(pointers));
    if (const auto* error = std::get_if<UsageError>(&parsed)) return Usage(*error);
    TraceSession trace;
    // Read once, here; everything below is handed what it needs.
    const Settings settings = ReadSettings();
    return Run(std::get<Options>(parsed), settings);
}
