/*
 * Walks the download site from a Windows version to its editions, languages and links, one client
 * query per step. Each step copies its records out with a count-then-fill call pair and replaces
 * its own list only on success. LoadEditions resets and opens the client, keeps the page's SHA-256
 * table and empties every later list. LoadLanguages and LoadLinks index into the list the previous
 * step kept, so the steps must run in that order. LoadLinks also matches each link to a published
 * digest by language and architecture.
 */
#include "service/SiteRoad.h"

#include <algorithm>

#include "core/TraceSite.h"
#include "platform/TextConversion.h"
#include "service/PageParsers.h"
#include "service/ServiceTrace.h"
#include "service/WebRequest.h"

namespace nimbrel {
namespace {

constexpr const TraceSite& kTrace = nimbrel::kServiceTrace;

// Asks for the count, then copies that many records; an empty list is invalid data.
template <typename Record>
nRet CopyRecords(CDownlaodWinISO& client, nRet (CDownlaodWinISO::*get)(Record*, uint32_t&),
                 std::vector<Record>& out) {
    uint32_t count = 0;
    // The first call, given no buffer, only reports how many records there are.
    if (const nRet r = (client.*get)(nullptr, count); !IsSuccess(r)) return kTrace.Up(r);
    if (count == 0) return kTrace.FailWith(kMsgInvalidData, 0);
    std::vector<Record> records(count);  // zero-filled
    if (const nRet r = (client.*get)(records.data(), count); !IsSuccess(r)) return kTrace.Up(r);
    // The second call can change `count` through its reference. The vector is resized to that
    // value, so a smaller answer trims it: asked for 5 and given 3, three records remain.
    records.resize(count);
    out = std::move(records);
    return 0;
}

// One step each: the query, then the records copied out; on any failure `out` keeps what it held.
nRet LoadEditions(CDownlaodWinISO& client, int32_t versionIndex, std::vector<EditionRecord>& out) {
    client.Reset();
    if (const nRet r = client.Open(versionIndex); !IsSuccess(r)) return kTrace.Up(r);
    if (const nRet r = CopyRecords(client, &CDownlaodWinISO::GetEditions, out); !IsSuccess(r))
        return kTrace.Up(r);
    return 0;
}

nRet LoadLanguages(CDownlaodWinISO& client, const EditionRecord& edition, std::vector<SkuRecord>& out) {
    if (const nRet r = client.QuerySkus(edition.id); !IsSuccess(r)) return kTrace.Up(r);
    if (const nRet r = CopyRecords(client, &CDownlaodWinISO::GetSkus, out); !IsSuccess(r))
        return kTrace.Up(r);
    return 0;
}

nRet LoadLinks(CDownlaodWinISO& client, const SkuRecord& sku, std::vector<LinkRecord>& out) {
    if (const nRet r = client.QueryLinks(sku.id, sku.language); !IsSuccess(r)) return kTrace.Up(r);
    if (const nRet r = CopyRecords(client, &CDownlaodWinISO::GetLinks, out); !IsSuccess(r))
        return kTrace.Up(r);
    return 0;
}

}  // namespace

RoadDefaults WindowDefaults(std::span<const EditionRecord> editions, std::span<const SkuRecord> skus) {
    RoadDefaults chosen;
    // This is the last index, e.g. 3 for four editions; an empty list gives 0.
    chosen.edition = editions.empty() ? 0 : editions.size() - 1;
    const auto preferred = std::ranges::find_if(skus, [](const SkuRecord& s) { return s.preferred; });
    // This is the position of the first preferred sku, e.g. 2 when the third is the first one
    // flagged; with none flagged it is 0. The link default stays 0.
    chosen.language = preferred == skus.end() ? 0 : static_cast<size_t>(preferred - skus.begin());
    return chosen;
}

RoadDefaults ToolDefaults(std::span<const EditionRecord> editions, std::span<const SkuRecord> skus) {
    RoadDefaults chosen = WindowDefaults(editions, skus);
    // Only the edition differs from the window's choice.
    chosen.edition = 0;
    return chosen;
}

Architecture ArchitectureOf(const LinkRecord& link, int32_t versionIndex) {
    // Every link of the Arm64 version counts as Arm64, whatever its is64Bit flag says.
    if (versionIndex == kWindows11Arm64) return Architecture::kArm64;
    return link.is64Bit != 0 ? Architecture::k64Bit : Architecture::k32Bit;
}

std::optional<Sha256Bytes> PublishedSha256For(std::span<const Sha256TableRow> table, const SkuRecord& sku,
                                              Architecture arch) {
    // The list name is the table's English one; the display name ("English (United States)")
    // is a second chance, never taken before a row that matches the list name.
    for (const std::string& name :
         {platform::FieldToUtf8(sku.language), platform::FieldToUtf8(sku.displayName)}) {
        // A row must match both the architecture and the language; the first such row wins.
        const auto row = std::ranges::find_if(
            table, [&](const Sha256TableRow& r) { return r.arch == arch && SameLanguage(r.language, name); });
        if (row != table.end()) return row->digest;
    }
    return std::nullopt;
}

std::optional<Sha256Bytes> SiteRoad::PublishedSha256(size_t linkIndex) const {
    // An index at or past the link count gives nothing, and so does any index once an earlier step
    // has emptied the links.
    if (linkIndex >= linkSha256_.size()) return std::nullopt;
    return linkSha256_[linkIndex];
}

nRet SiteRoad::LoadEditions(int32_t versionIndex) {
    versionIndex_ = versionIndex;
    std::vector<EditionRecord> editions;
    if (const nRet r = nimbrel::LoadEditions(client_, versionIndex, editions); !IsSuccess(r)) {
        // The client stays open only when the page came and merely listed nothing.
        offersNoImage_ = client_.IsOpen();
        return kTrace.Up(r);
    }
    offersNoImage_ = false;
    editions_ = std::move(editions);
    // The digest table is taken right after the editions of the version just opened, so it always
    // belongs to that version.
    sha256Table_ = client_.PublishedSha256Table();
    // The later lists are emptied only here, after success, so a failed load keeps the old
    // editions together with their languages and links.
    skus_.clear();
    links_.clear();
    linkSha256_.clear();
    return 0;
}

nRet SiteRoad::LoadLanguages(size_t editionIndex) {
    // Any index past the list fails without touching anything. Before editions are loaded, every
    // index is past it.
    if (editionIndex >= editions_.size()) return kTrace.FailWith(kMsgInvalidParameter, 0);
    std::vector<SkuRecord> skus;
    if (const nRet r = nimbrel::LoadLanguages(client_, editions_[editionIndex], skus); !IsSuccess(r))
        return kTrace.Up(r);
    skus_ = std::move(skus);
    links_.clear();
    linkSha256_.clear();
    return 0;
}

nRet SiteRoad::LoadLinks(size_t languageIndex) {
    if (languageIndex >= skus_.size()) return kTrace.FailWith(kMsgInvalidParameter, 0);
    std::vector<LinkRecord> links;
    if (const nRet r = nimbrel::LoadLinks(client_, skus_[languageIndex], links); !IsSuccess(r))
        return kTrace.Up(r);
    links_ = std::move(links);
    linkSha256_.clear();
    // Digests are resolved once, index by index with links_, so PublishedSha256 is only a lookup.
    // The architecture uses the version that the last LoadEditions stored.
    for (const LinkRecord& link : links_)
        linkSha256_.push_back(
            PublishedSha256For(sha256Table_, skus_[languageIndex], ArchitectureOf(link, versionIndex_)));
    return 0;
}

}  // namespace nimbrel
