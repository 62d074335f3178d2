// The records the download-service client hands out: plain fixed-size copies, UTF-16 texts with
// their terminator, every unit after the terminator zero.
#pragma once

#include <cstdint>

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
