#include "service/DownlaodWinISO.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <span>
#include <string_view>

#include "core/Guid.h"
#include "core/TraceLog.h"
#include "core/TraceSite.h"
#include "platform/Guid.h"
#include "platform/LocaleName.h"
#include "platform/TextConversion.h"
#include "service/PageParsers.h"
#include "service/ServiceTrace.h"
#include "service/SharedCookies.h"
#include "service/WebRequest.h"

namespace {

constexpr const TraceSite& kTrace = nimbrel::kServiceTrace;

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kRequestIdLength = 12;
constexpr size_t kNarrowIdCapacity = 64;
constexpr uint32_t kSessionGuidCapacity = 40;

constexpr char kContentApiPath[] = "/api/controls/contentinclude/html";
constexpr char kSkuPageId[] = "a8f8f489-4c7f-463a-9ca6-5cff94d8d041";
constexpr char kLinkPageId[] = "6e2a1789-ef16-4f27-a296-74ef7ef5d96b";

// A record's UTF-16 text as narrow UTF-8 of at most 63 bytes; none when it is missing, empty,
// unterminated within its field, or does not fit.
std::optional<std::string> NarrowId(const char16_t* text) {
    if (text == nullptr) return std::nullopt;
    const size_t length = platform::Utf16Length(text, kNarrowIdCapacity);
    char narrow[kNarrowIdCapacity] = {};
    if (length == kNarrowIdCapacity || !platform::Utf16ToUtf8({text, length}, narrow)) return std::nullopt;
    return std::string(narrow);
}

// Copies `text` into a fixed narrow field; the field is known to be large enough.
template <size_t N>
void CopyInto(char (&field)[N], std::string_view text) {
    std::ranges::fill(field, '\0');
    std::ranges::copy(text.substr(0, N - 1), field);
}

}  // namespace

std::string RandomDistinctString(size_t n) {
    if (n > kAlphabet.size()) return {};
    std::mt19937 generator(static_cast<std::mt19937::result_type>(std::time(nullptr)));
    std::string text;
    while (text.size() < n) {
        const char c = kAlphabet[generator() % kAlphabet.size()];
        if (text.find(c) == std::string::npos) text.push_back(c);
    }
    return text;
}

CDownlaodWinISO::~CDownlaodWinISO() {
    Reset();
}

nRet CDownlaodWinISO::Reset() {
    if (initialised_ == 0) return 0;
    versionIndex_ = 0;
    CopyInto(siteLocale_, "");
    CopyInto(sessionId_, "");
    CopyInto(requestId_, "");
    editions_.clear();
    sha256Table_.clear();
    skus_.clear();
    links_.clear();
    siteRefusal_.clear();
    initialised_ = 0;
    return 0;
}

nRet CDownlaodWinISO::Open(int32_t versionIndex) {
    versionIndex_ = versionIndex;
    CopyInto(siteLocale_, "");
    nRet result = nimbrel::PageKey(versionIndex).empty() ? kTrace.Fail(kMsgInvalidParameter) : 0;
    if (IsSuccess(result)) {
        SelectSiteLocale();
        result = MakeSessionId();
    }
    if (IsSuccess(result)) result = MakeRequestId();
    if (IsSuccess(result)) {
        editions_.clear();
        sha256Table_.clear();
        skus_.clear();
        links_.clear();
        result = FetchEditions();
    }
    if (IsSuccess(result)) {
        initialised_ = 1;
        return 0;
    }
    kTrace.Trace(result);
    initialised_ = 1;  // so that Reset clears everything
    Reset();
    return result;
}

void CDownlaodWinISO::SelectSiteLocale() {
    CopyInto(siteLocale_, nimbrel::SiteLocaleFor(platform::UserLocaleName()));
    LogPrint(L"%S %d Locale Name:%S\n", kTrace.source(), __LINE__, siteLocale_);
}

nRet CDownlaodWinISO::MakeSessionId() {
    platform::Guid guid;
    if (const nRet r = CreateGuid(&guid); !IsSuccess(r)) return kTrace.Up(r);
    char16_t text[kSessionGuidCapacity] = {};
    if (const nRet r = FormatGuid(guid, text, kSessionGuidCapacity, false); !IsSuccess(r))
        return kTrace.Up(r);
    // The text between the braces: 8-4-4-4-12 lower-case hex digits.
    if (!platform::Utf16ToUtf8(std::u16string_view(text + 1, 36), sessionId_))
        return kTrace.Fail(kMsgInvalidString);
    return 0;
}

nRet CDownlaodWinISO::MakeRequestId() {
    const std::string random = RandomDistinctString(kRequestIdLength);
    CopyInto(requestId_, random);
    if (random.size() != kRequestIdLength) return kTrace.Fail(kMsgInvalidData);
    requestId_[0] = '|';
    requestId_[6] = '.';
    return 0;
}

nRet CDownlaodWinISO::SendGet(const std::string& url, int32_t kind, std::string& response) const {
    response.clear();
    const auto headers = nimbrel::RequestHeaderLines(kind, versionIndex_, requestId_, settings_.siteHost);
    if (!headers) return kTrace.Fail(kMsgInvalidParameter);
    return nimbrel::Get(url, *headers, response, settings_, seams_);
}

template <class Record, class Parse>
nRet CDownlaodWinISO::QueryList(const std::string& url, int32_t kind, std::vector<Record>& list,
                                Parse parse) {
    siteRefusal_.clear();
    std::string response;
    if (const nRet r = SendGet(url, kind, response); !IsSuccess(r)) return kTrace.Up(r);
    if (response.empty()) return kTrace.Fail(kMsgInvalidData);
    const std::string text = StripUtf8Bom(response);
    if (text.empty()) return kTrace.Fail(kMsgInvalidData);
    list = parse(text);
    if (list.empty()) siteRefusal_ = nimbrel::ParseRefusal(text);
    return 0;
}

template <class Record>
nRet CDownlaodWinISO::CopyList(const std::vector<Record>& list, Record* buffer, uint32_t& count) const {
    if (initialised_ == 0) return kTrace.Fail(kMsgNotInitialized);
    const auto size = static_cast<uint32_t>(list.size());
    if (buffer == nullptr) {
        count = size;
        return 0;
    }
    if (count < size) return kTrace.Fail(kMsgBufferTooSmall);
    std::ranges::copy(list, buffer);
    count = size;
    return 0;
}

nRet CDownlaodWinISO::FetchEditions() {
    const std::string url = nimbrel::ProductPageUrl(settings_.siteHost, siteLocale_, versionIndex_);
    // The same page publishes the images' digests, in its "Verify your download" table.
    const auto parse = [this](std::string_view page) {
        sha256Table_ = nimbrel::ParseSha256Table(page);
        return nimbrel::ParseEditions(page);
    };
    if (const nRet r = QueryList(url, kRequestProductPage, editions_, parse); !IsSuccess(r))
        return kTrace.Up(r);
    return 0;
}

nRet CDownlaodWinISO::GetEditions(EditionRecord* buffer, uint32_t& count) {
    return CopyList(editions_, buffer, count);
}

nimbrel::ConnectorSession CDownlaodWinISO::Connector() const {
    return {.settings = settings_,
            .web = seams_,
            .siteLocale = siteLocale_,
            .versionIndex = versionIndex_,
            .sessionId = sessionId_};
}

nRet CDownlaodWinISO::QuerySkus(const char16_t* editionId) {
    if (initialised_ == 0) return kTrace.Fail(kMsgNotInitialized);
    // A refusal belongs to the query that met it, even when this one fails before reaching the site.
    siteRefusal_.clear();
    if (UsesConnector()) {
        const auto edition = NarrowId(editionId);
        if (!edition) return kTrace.Fail(kMsgInvalidString);
        if (const nRet r =
                nimbrel::ConnectorQuerySkus(Connector(), *edition, connectorSeams_, skus_, siteRefusal_);
            !IsSuccess(r))
            return kTrace.Up(r);
        return 0;
    }
    // The registration's outcome does not matter: the query goes on whatever happens.
    std::string ignored;
    SendGet("https://" + settings_.tagHost + "/tags?org_id=e7vz2e94&session_id=" + sessionId_,
            kRequestTagService, ignored);

    const auto edition = NarrowId(editionId);
    if (!edition) return kTrace.Fail(kMsgInvalidString);
    const std::string& site = settings_.siteHost;
    nimbrel::StoreSharedCookie(site, "auth", "");

    const std::string url = "https://" + site + "/" + siteLocale_ + kContentApiPath +
                            "?pageId=" + kSkuPageId + "&host=" + site + "&segments=software-download%2c" +
                            std::string(nimbrel::PageKey(versionIndex_)) +
                            "&query=&action=getskuinformationbyproductedition&sessionId=" + sessionId_ +
                            "&productEditionId=" + *edition + "&sdVersion=2";
    const std::string locale = siteLocale_;
    const auto parse = [&locale](std::string_view text) { return nimbrel::ParseSkus(text, locale); };
    if (const nRet r = QueryList(url, kRequestContentApi, skus_, parse); !IsSuccess(r)) return kTrace.Up(r);
    return 0;
}

nRet CDownlaodWinISO::GetSkus(SkuRecord* buffer, uint32_t& count) {
    return CopyList(skus_, buffer, count);
}

nRet CDownlaodWinISO::QueryLinks(const char16_t* skuId, const char16_t* language) {
    if (initialised_ == 0) return kTrace.Fail(kMsgNotInitialized);
    siteRefusal_.clear();
    const auto sku = NarrowId(skuId);
    const auto narrowLanguage = sku ? NarrowId(language) : std::nullopt;
    if (!sku || !narrowLanguage) return kTrace.Fail(kMsgInvalidString);
    if (UsesConnector()) {
        if (const nRet r = nimbrel::ConnectorQueryLinks(Connector(), *sku, links_, siteRefusal_);
            !IsSuccess(r))
            return kTrace.Up(r);
        return 0;
    }

    const std::string& site = settings_.siteHost;
    // The language goes in as it is; the web request drops its spaces.
    const std::string url = "https://" + site + "/" + siteLocale_ + kContentApiPath +
                            "?pageId=" + kLinkPageId + "&host=" + site + "&segments=software-download," +
                            std::string(nimbrel::PageKey(versionIndex_)) +
                            "&query=&action=GetProductDownloadLinksBySku&sessionId=" + sessionId_ +
                            "&skuId=" + *sku + "&language=" + *narrowLanguage + "&sdVersion=2";
    if (const nRet r = QueryList(url, kRequestContentApi, links_, nimbrel::ParseLinks); !IsSuccess(r))
        return kTrace.Up(r);
    return 0;
}

nRet CDownlaodWinISO::GetLinks(LinkRecord* buffer, uint32_t& count) {
    return CopyList(links_, buffer, count);
}
