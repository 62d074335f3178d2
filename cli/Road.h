// The road from a Windows version to its download links, walked the way the window walks it:
// each step runs one service query and copies its records out with the two-call protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ResultCode.h"
#include "cli/Rows.h"
#include "service/DownlaodWinISO.h"

class Road {
  public:
    // Resets the service, opens the version and lists its editions.
    nRet LoadEditions(int32_t versionIndex, std::vector<EditionRow>& rows);
    // Lists the languages of the edition at `index` of the last edition list.
    nRet LoadLanguages(size_t editionIndex, std::vector<LanguageRow>& rows);
    // Lists the links of the language at `index` of the last language list.
    nRet LoadLinks(size_t languageIndex, std::vector<LinkRow>& rows);
    // The site's own words when it refused the last query, else empty.
    const std::string& RefusalText() const { return service_.RefusalText(); }
    // Whether the version's page was read and listed no edition: the site offers no image of it.
    bool OffersNoImage() const { return service_.IsOpen() && editions_.empty(); }

  private:
    int32_t versionIndex_ = -1;
    CDownlaodWinISO service_;
    std::vector<EditionRecord> editions_;
    std::vector<SkuRecord> skus_;
    std::vector<LinkRecord> links_;
};
