// The road from a Windows version to its download links, as both the window's job and
// nimbrel-cli walk it, without any user interface: each step runs one query of the client and
// copies its records out with the two-call protocol; the defaults say which entry a chooser takes
// when the user has not chosen.
//
//   nimbrel::SiteRoad road(settings);                  // owns the client and the three lists
//   road.LoadEditions(2);                              // Windows 11
//   road.LoadLanguages(nimbrel::ToolDefaults(road.Editions(), {}).edition);
//   road.LoadLinks(nimbrel::ToolDefaults(road.Editions(), road.Skus()).language);
//
// Every call runs on the thread that walks the road (a job's worker thread in the window); the
// object takes no lock, so one road is walked by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ResultCode.h"
#include "core/Settings.h"
#include "service/DownlaodWinISO.h"
#include "service/Records.h"

namespace nimbrel {

// The entries a walk takes where the user made no choice; an index into each list (0 for a list
// that is empty or not loaded yet).
struct RoadDefaults {
    size_t edition = 0;
    size_t language = 0;
    size_t link = 0;
};
// The window's choice: the last edition, the preferred language (else the first), the first
// architecture.
RoadDefaults WindowDefaults(std::span<const EditionRecord> editions, std::span<const SkuRecord> skus);
// The command-line tool's choice: the first edition (the site lists its main image first, and the
// last one of Windows 11 is the Chinese-only "Home China"), then as the window.
RoadDefaults ToolDefaults(std::span<const EditionRecord> editions, std::span<const SkuRecord> skus);

// What a link downloads (Records.h).
Architecture ArchitectureOf(const LinkRecord& link, int32_t versionIndex);

// The digest `table` publishes for the image of a language (its list name, else its display
// name, as SameLanguage compares them) and architecture; nothing when the table has no such row.
std::optional<Sha256Bytes> PublishedSha256For(std::span<const Sha256TableRow> table, const SkuRecord& sku,
                                              Architecture arch);

// The client and the three lists last copied out of it, walked step by step. Each step replaces
// its own list and empties the lists after it; a failed step leaves every list as it was. A step
// whose list is empty fails with message index 22 ("The data is invalid.").
class SiteRoad {
  public:
    explicit SiteRoad(Settings settings, WebSeams seams = {}) : client_(std::move(settings), seams) {}

    // Reset, Open and the product page's editions of a version (0 = 8.1, 1 = 10, 2 = 11,
    // 3 = 11 for Arm64).
    nRet LoadEditions(int32_t versionIndex);
    // The edition at `index` of Editions(); message index 10 for an index outside it.
    nRet LoadLanguages(size_t editionIndex);
    // The language at `index` of Skus(); message index 10 for an index outside it.
    nRet LoadLinks(size_t languageIndex);

    // The version the last LoadEditions asked for (-1 before the first).
    int32_t VersionIndex() const { return versionIndex_; }
    std::span<const EditionRecord> Editions() const { return editions_; }
    std::span<const SkuRecord> Skus() const { return skus_; }
    std::span<const LinkRecord> Links() const { return links_; }
    // The SHA-256 that the version's product page publishes for the image of the link at
    // `linkIndex` of Links(); nothing when it publishes none (or the index is outside the list).
    std::optional<Sha256Bytes> PublishedSha256(size_t linkIndex) const;
    // The same for every link, index by index.
    std::span<const std::optional<Sha256Bytes>> PublishedSha256s() const { return linkSha256_; }
    // The site's own words when it refused the last query, else empty.
    const std::string& SiteRefusal() const { return client_.SiteRefusal(); }
    // Whether the last LoadEditions read the version's page and found no edition on it: the site
    // offers no image of that version (Windows 8.1 today).
    bool OffersNoImage() const { return offersNoImage_; }

  private:
    CDownlaodWinISO client_;
    int32_t versionIndex_ = -1;
    bool offersNoImage_ = false;
    std::vector<EditionRecord> editions_;
    std::vector<Sha256TableRow> sha256Table_;  // of the version's page, beside its editions
    std::vector<SkuRecord> skus_;
    std::vector<LinkRecord> links_;
    std::vector<std::optional<Sha256Bytes>> linkSha256_;  // one per link
};

}  // namespace nimbrel
