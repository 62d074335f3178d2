/*
 * Builds each hyperlink's label and target. The two file-system links derive a file or folder from
 * the program's install location or the log's path. When that lookup fails, they fall back to an
 * empty target, which CHyperLink treats as "send a command" rather than "open".
 */
#include "ui/LinkTargets.h"

#include <cwchar>
#include <filesystem>
#include <string>

#include "core/FilePublic.h"
#include "core/TraceLog.h"
#include "core/Translate.h"
#include "platform/TextConversion.h"

namespace {

FXString SiteDownloadPage() {
    return Translate("https://www.microsoft.com/software-download/");
}

}  // namespace

LinkTarget DownloadPageLink() {
    return {Translate("Official download page"), SiteDownloadPage()};
}

LinkTarget SoftwareDownloadLink() {
    return {Translate("Software download"), SiteDownloadPage()};
}

LinkTarget ReadmeLink() {
    // Installed as bin/ + res/ + README.md: the README lies in the parent of the program's folder.
    std::string directory;
    if (!IsSuccess(GetModuleDirectory(directory))) return {Translate("Read me"), FXString()};
    const std::filesystem::path readme =
        std::filesystem::path(directory).parent_path() / Translate("README.md");
    return {Translate("Read me"), readme.string().c_str()};
}

LinkTarget TraceLogFolderLink() {
    wchar_t path[kMaxPath] = {};
    if (!IsSuccess(LogGetDefaultPath(path, kMaxPath))) return {Translate("Trace log folder"), FXString()};
    const auto utf8 = platform::WideToUtf8(std::wstring_view(path, std::wcslen(path)));
    if (!utf8) return {Translate("Trace log folder"), FXString()};
    // The link opens the folder that holds the log, not the log file itself: "/x/logs/trace.txt"
    // gives "/x/logs".
    return {Translate("Trace log folder"), std::filesystem::path(*utf8).parent_path().string().c_str()};
}
