/*
 * Walks from a Windows version to its editions, languages and links through one service. Each step
 * keeps its records, so the next step can take the caller's row number as an index into them. The
 * rows handed out are UTF-8 copies of the records' UTF-16 fields. Each list comes from a query
 * followed by CopyRecords' count-then-copy calls.
 */
#include "cli/Road.h"

#include <string>

#include "app/TraceSite.h"
#include "platform/Platform.h"

namespace {

constexpr TraceSite kTrace{".\\cli"};

// Asks for the count, then copies that many records; an empty list is invalid data.
template <typename Record>
nRet CopyRecords(CDownlaodWinISO& service, nRet (CDownlaodWinISO::*get)(Record*, uint32_t&),
                 std::vector<Record>& out) {
    uint32_t count = 0;
    // The first call, with no buffer, only reports how many records there are.
    if (const nRet r = (service.*get)(nullptr, count); !IsSuccess(r)) return kTrace.Up(r);
    if (count == 0) return kTrace.Fail(kMsgInvalidData);
    std::vector<Record> records(count);  // zero-filled
    if (const nRet r = (service.*get)(records.data(), count); !IsSuccess(r)) return kTrace.Up(r);
    // The second call may update count, and the vector is resized to match it.
    records.resize(count);
    out = std::move(records);
    return 0;
}

template <size_t N>
std::string Utf8(const char16_t (&field)[N]) {
    // The length is bounded by the array size N, so the read stays in the field; text that does
    // not convert gives "".
    return platform::Utf16ToUtf8(std::u16string_view(field, platform::Utf16Length(field, N))).value_or("");
}

}  // namespace

nRet Road::LoadEditions(int32_t versionIndex, std::vector<EditionRow>& rows) {
    // The reset and clear come before Open, so a failed open leaves no editions of an earlier
    // version behind.
    service_.Reset();
    editions_.clear();
    versionIndex_ = versionIndex;
    if (const nRet r = service_.Open(versionIndex); !IsSuccess(r)) return kTrace.Up(r);
    if (const nRet r = CopyRecords(service_, &CDownlaodWinISO::GetEditions, editions_); !IsSuccess(r))
        return kTrace.Up(r);
    rows.clear();
    for (const auto& e : editions_) rows.push_back({Utf8(e.id), Utf8(e.name)});
    return 0;
}

nRet Road::LoadLanguages(size_t editionIndex, std::vector<LanguageRow>& rows) {
    // An index past the last list is reported as kMsgNullPointer.
    if (editionIndex >= editions_.size()) return kTrace.Fail(kMsgNullPointer);
    if (const nRet r = service_.QuerySkus(editions_[editionIndex].id); !IsSuccess(r)) return kTrace.Up(r);
    if (const nRet r = CopyRecords(service_, &CDownlaodWinISO::GetSkus, skus_); !IsSuccess(r))
        return kTrace.Up(r);
    rows.clear();
    for (const auto& s : skus_)
        rows.push_back({Utf8(s.id), Utf8(s.language), Utf8(s.displayName), s.preferred});
    return 0;
}

nRet Road::LoadLinks(size_t languageIndex, std::vector<LinkRow>& rows) {
    if (languageIndex >= skus_.size()) return kTrace.Fail(kMsgNullPointer);
    const SkuRecord& sku = skus_[languageIndex];
    if (const nRet r = service_.QueryLinks(sku.id, sku.language); !IsSuccess(r)) return kTrace.Up(r);
    if (const nRet r = CopyRecords(service_, &CDownlaodWinISO::GetLinks, links_); !IsSuccess(r))
        return kTrace.Up(r);
    rows.clear();
    // Windows 11 for Arm64 has a page of its own; its links are Arm64 images.
    for (const auto& l : links_)
        rows.push_back({versionIndex_ == 3 ? "arm64" : l.is64Bit != 0 ? "64" : "32", Utf8(l.url)});
    return 0;
}
