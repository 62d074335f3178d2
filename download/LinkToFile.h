// How a download link becomes a file, for every face of the program alike (the window and
// nimbrel-cli): the name a link proposes for its file, and the one engine call that fetches it with
// the faces' progress hooked up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/ResultCode.h"
#include "download/DownloadFile.h"
#include "download/Sha256.h"

namespace nimbrel {

// What every download hands the engine as its user agent.
inline constexpr char16_t kDownloadUserAgent[] = u"Mozilla/5.0 (compatible)";

// A link and its target file, as the engine takes them. Written before a download starts, read
// only while it runs.
struct LinkAndFile {
    std::u16string linkUrl;
    std::u16string savePath;
    // The SHA-256 that Microsoft publishes for the image, when it publishes one: the download
    // checks the file against it.
    std::optional<Sha256Digest> expectedSha256 = std::nullopt;
    // Continue what an earlier download of the same image left in the target (DownloadOptions).
    bool continueEarlier = false;
};

// Both texts (UTF-8) in the engine's form. Message index 14 ("The specified string is invalid.")
// when either is empty or not valid UTF-8; `out` is then left as it was. A new job expects no
// digest until its caller sets one. No limit of length is
// applied here: the engine and the system refuse what they cannot take.
nRet LinkAndFileOf(std::string_view url, std::string_view path, LinkAndFile& out);

// Receives each of the engine's reports, one call at a time, on the engine's threads; a failure
// code stops the download and becomes its result.
using ProgressSink = std::function<nRet(const DownloadProgress& progress)>;

// Blocks until the download of `job.linkUrl` into `job.savePath` has ended: 0 when the file was
// written whole (with `job.expectedSha256`, when there is one), else the engine's failure (the
// callback's code when `onProgress` stopped it; kMsgHashMismatch for a file that differs from the
// expected digest). The file stays, whole, partial or different.
nRet DownloadLinkToFile(const LinkAndFile& job, const ProgressSink& onProgress,
                        const DownloadOptions& options, const DownloadSeams& seams = {});

// Whether `savePath` holds part of the image `url` names: its control file records the same file
// name. (The size and version are only known once the server is asked; the engine checks them.)
bool HasUnfinishedDownloadOf(std::string_view url, std::string_view savePath);

// The file name a link proposes: the last segment of its path (before any query), percent-decoded,
// with every character that a file name can't hold on Linux or Windows (/ \ : * ? " < > |, control
// characters, bytes that are not UTF-8) replaced by "_", and trailing dots and blanks dropped. A
// name that Windows reserves for a device (CON, NUL, COM1...) gets a leading "_"; one longer than
// 255 bytes is shortened before its extension. Empty when the link names no file.
std::string FileNameFromLink(std::string_view url);

}  // namespace nimbrel
