// Which entries a walk takes where the user made no choice: the window's and the tool's defaults.
#include <gtest/gtest.h>

#include <vector>

#include "service/SiteRoad.h"

namespace {

using nimbrel::ToolDefaults;
using nimbrel::WindowDefaults;

std::vector<SkuRecord> Skus(std::initializer_list<bool> preferred) {
    std::vector<SkuRecord> skus;
    for (const bool p : preferred) {
        SkuRecord sku{};
        sku.preferred = p;
        skus.push_back(sku);
    }
    return skus;
}

TEST(RoadDefaults, WindowTakesTheLastEditionAndThePreferredLanguage) {
    const std::vector<EditionRecord> editions(3);
    const auto skus = Skus({false, false, true, false});
    const auto chosen = WindowDefaults(editions, skus);
    EXPECT_EQ(chosen.edition, 2u);
    EXPECT_EQ(chosen.language, 2u);
    EXPECT_EQ(chosen.link, 0u);
}

TEST(RoadDefaults, ToolTakesTheFirstEditionAndOtherwiseAsTheWindow) {
    const std::vector<EditionRecord> editions(2);
    const auto skus = Skus({false, true});
    const auto chosen = ToolDefaults(editions, skus);
    EXPECT_EQ(chosen.edition, 0u);
    EXPECT_EQ(chosen.language, 1u);
    EXPECT_EQ(chosen.link, 0u);
}

TEST(RoadDefaults, WithoutAPreferredLanguageTheFirstIsTaken) {
    const auto skus = Skus({false, false});
    EXPECT_EQ(WindowDefaults({}, skus).language, 0u);
    EXPECT_EQ(ToolDefaults({}, skus).language, 0u);
    // Lists not loaded yet give the first entry.
    EXPECT_EQ(WindowDefaults({}, {}).edition, 0u);
}

TEST(SiteRoad, StepsOutsideTheListsAreRefusedWithoutARequest) {
    nimbrel::SiteRoad road({.siteHost = "127.0.0.1:1"});
    EXPECT_EQ(MessageIndexOf(road.LoadLanguages(0)), kMsgInvalidParameter);
    EXPECT_EQ(MessageIndexOf(road.LoadLinks(0)), kMsgInvalidParameter);
    EXPECT_TRUE(road.Editions().empty());
}

}  // namespace
