/*
 * Turns a download link into the name of its file and into a blocking engine run. FileNameFromLink
 * chains LastSegment, PercentDecoded and Sanitised, then trims blanks and dots, guards device
 * names and ends with Shortened. DownloadLinkToFile merges the job's digest and continuation flag
 * into the options. It then passes the caller's ProgressSink to the engine through
 * OnEngineProgress and waits for Download. HasUnfinishedDownloadOf compares the name a control
 * file records with the name the link proposes now.
 */
#include "download/LinkToFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "core/TraceSite.h"
#include "download/ControlFile.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

namespace nimbrel {

namespace {

constexpr TraceSite kTrace{".\\LinkToFile"};

// The longest file name the common file systems hold (ext4, NTFS in UTF-16 allows more, but the
// bytes are what Linux counts).
constexpr size_t kLongestName = 255;
// An extension longer than this is not one worth keeping when a name is shortened.
constexpr size_t kLongestKeptExtension = 16;

// The engine's callback: `context` is the ProgressSink given to SetCallback, and the sink's code
// goes back to the engine unchanged.
nRet OnEngineProgress(void* context, const DownloadProgress& progress) {
    return (*static_cast<const ProgressSink*>(context))(progress);
}

// The path's last segment: after the authority, before the query or fragment.
std::string_view LastSegment(std::string_view url) {
    if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        const size_t path = url.find('/', scheme + 3);
        url = path == std::string_view::npos ? std::string_view() : url.substr(path);
    }
    url = url.substr(0, url.find_first_of("?#"));
    const size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

std::optional<int> HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// "%XX" as its byte; a "%" that starts no such sequence stays as it is.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%", so a "%4" at the end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high && low) {
                // The decoded byte can be anything, even "/" or a byte that is not UTF-8;
                // Sanitised runs afterwards, so "%2F" ends up as "_".
                out += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool IsForbidden(unsigned char c) {
    constexpr std::string_view kForbidden = "/\\:*?\"<>|";
    return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Every character a file name can't hold, and every byte that is not part of valid UTF-8, as "_".
std::string Sanitised(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t start = i;
        // A replacement character that consumed a single byte marks malformed input. A real U+FFFD
        // in the text is three bytes long and is kept.
        const char32_t c = platform::NextUtf8CodePoint(name, i);
        const bool malformed = c == platform::kReplacementCharacter && i - start == 1;
        // Only ASCII code points are tested against the forbidden set; longer sequences are copied
        // as their original bytes.
        if (malformed || (c < 0x80 && IsForbidden(static_cast<unsigned char>(c))))
            out += '_';
        else
            out.append(name.substr(start, i - start));
    }
    return out;
}

bool IsDeviceName(std::string_view name) {
    // Only the part before the first dot counts, upper-cased and with trailing blanks dropped, so
    // "con.iso" and "Nul .txt" both match.
    std::string stem(name.substr(0, name.find('.')));
    std::ranges::transform(stem, stem.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (std::ranges::find(kDevices, stem) != kDevices.end()) return true;
    // COM1 to COM9 and LPT1 to LPT9; "COM0" and "COM10" pass.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// Cuts `text` to at most `bytes` without splitting a UTF-8 sequence.
std::string_view Prefix(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

std::string Shortened(const std::string& name) {
    if (name.size() <= kLongestName) return name;
    const size_t dot = name.rfind('.');
    // dot > 0 keeps a leading-dot name from counting as all extension. The extension, dot
    // included, may be at most 16 bytes. A 300-byte name ending ".iso" keeps ".iso" and cuts its
    // stem to 251 bytes, 255 in all.
    const bool keepExtension =
        dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestKeptExtension;
    const std::string extension = keepExtension ? name.substr(dot) : std::string();
    const std::string_view stem =
        keepExtension ? std::string_view(name).substr(0, dot) : std::string_view(name);
    return std::string(Prefix(stem, kLongestName - extension.size())) + extension;
}

}  // namespace

nRet LinkAndFileOf(std::string_view url, std::string_view path, LinkAndFile& out) {
    auto wideUrl = platform::Utf8ToUtf16(url);
    auto widePath = platform::Utf8ToUtf16(path);
    // Checked before `out` is touched, so a refused pair leaves the job as it was.
    if (!wideUrl || wideUrl->empty() || !widePath || widePath->empty())
        return kTrace.FailWith(kMsgInvalidString, platform::kErrorInvalidParameter);
    out.linkUrl = std::move(*wideUrl);
    out.savePath = std::move(*widePath);
    out.expectedSha256.reset();  // a new job: its caller names the digest, when one is published
    out.continueEarlier = false;
    return 0;
}

nRet DownloadLinkToFile(const LinkAndFile& job, const ProgressSink& onProgress,
                        const DownloadOptions& options, const DownloadSeams& seams) {
    DownloadOptions checked = options;
    // The job's digest replaces the options' only when the job names one; continuing happens if
    // either side asks for it.
    if (job.expectedSha256) checked.expectedSha256 = job.expectedSha256;
    checked.continueEarlier = checked.continueEarlier || job.continueEarlier;
    CDownloadFile engine(checked, seams);
    // The sink is only ever called through a const pointer in OnEngineProgress. The pointer stays
    // valid because Download blocks until the engine has ended.
    if (const nRet r = engine.SetCallback(&OnEngineProgress, const_cast<ProgressSink*>(&onProgress));
        !IsSuccess(r))
        return kTrace.Up(r);
    const nRet result = engine.Download(job.savePath.c_str(), job.linkUrl.c_str(), 0, 0, kDownloadUserAgent);
    return IsSuccess(result) ? 0 : kTrace.Up(result);
}

bool HasUnfinishedDownloadOf(std::string_view url, std::string_view savePath) {
    const auto record = ReadControl(ControlPathOf(std::string(savePath)));
    // False when there is no readable control file; only the file name is compared.
    return record && record->identity.fileName == FileNameFromLink(url);
}

std::string FileNameFromLink(std::string_view url) {
    std::string name = Sanitised(PercentDecoded(LastSegment(url)));
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    const size_t first = name.find_first_not_of(' ');
    name.erase(0, first == std::string::npos ? name.size() : first);
    if (name.empty()) return {};
    // The prefix is added before shortening, so "NUL.iso" becomes "_NUL.iso" and still fits the
    // limit.
    if (IsDeviceName(name)) name = "_" + name;
    return Shortened(name);
}

}  // namespace nimbrel
