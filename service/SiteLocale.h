// The site locale: the locale path segment ("en-us") under which the download site serves pages.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// The codes the site serves, lowercase, in the order they are searched.
extern const std::array<std::string_view, 96> kSiteLocales;
inline constexpr std::string_view kFallbackSiteLocale = "en-us";
// Room for a site locale with its terminator.
inline constexpr size_t kSiteLocaleCapacity = 85;

// The table code equal to `localeName` (whole string, ASCII case ignored), else "en-us".
std::string SiteLocaleFor(std::optional<std::string_view> localeName);

}  // namespace nimbrel
