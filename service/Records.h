// The records the download-service client hands out: plain fixed-size copies, UTF-16 texts with
// their terminator, every unit after the terminator zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// One edition of a Windows version, read from the product page.
struct EditionRecord {
    char16_t id[64];     // the option's value: the site's product edition id
    char16_t name[128];  // the option's text as the page writes it
};

// One language (SKU) of an edition.
struct SkuRecord {
    char16_t id[64];
    char16_t language[64];      // English language name; sent back with the link query
    char16_t displayName[128];  // the option's text, decimal character references decoded
    bool preferred;             // at most one record of a query: the first that suits the site locale
};

// One download link of a SKU.
struct LinkRecord {
    int32_t is64Bit;     // 1 when the URL names "x64"
    char16_t url[1024];  // "&amp;" already turned into "&"
};

namespace nimbrel {

// What a link downloads: every link of the Windows 11 for Arm64 page is Arm64; any other is 32 or
// 64 bits as the link says (SiteRoad's ArchitectureOf).
enum class Architecture { k32Bit, k64Bit, kArm64 };

using Sha256Bytes = std::array<uint8_t, 32>;

// One row of the product page's "Verify your download" table: the SHA-256 Microsoft publishes
// for the image of a language and architecture.
struct Sha256TableRow {
    std::string language;  // UTF-8, as the table names it ("English International")
    Architecture arch = Architecture::k64Bit;
    Sha256Bytes digest{};
};

}  // namespace nimbrel
