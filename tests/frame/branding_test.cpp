/*
 * These tests pin the fixed product texts and check the values derived from them: links built on
 * the first website base, the company line, language parameters and the path of an asset. The
 * expected links are put together from the same constants, so a changed base address does not
 * break them.
 */
#include "quarvel/frame/branding.hpp"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

TEST(Branding, FixedValuesAndDerivedLinks) {
    // The two bytes at the end are the registered sign in UTF-8.
    EXPECT_EQ(quarvel::PRODUCT, "Semvora\xc2\xae");
    EXPECT_EQ(quarvel::WEBSITE_BASE, quarvel::WEBSITE_BASES.front());
    EXPECT_EQ(quarvel::URL_MANUAL, std::string(quarvel::WEBSITE_BASE) + "/anleitung");
    EXPECT_EQ(quarvel::URL_TERMS, std::string(quarvel::WEBSITE_BASE) + "/lizenzbedingungen");
    // The company line is filled or empty as a whole, depending on whether a publisher is
    // configured.
    if (quarvel::PUBLISHER_CONFIGURED)
        EXPECT_EQ(quarvel::COMPANY_LINE, std::string(quarvel::COMPANY) + " \xc2\xb7 " +
                                             std::string(quarvel::COMPANY_ADDRESS) + " \xc2\xb7 " +
                                             std::string(quarvel::COMPANY_FN) + ", " +
                                             std::string(quarvel::COMPANY_COURT) + " \xc2\xb7 " +
                                             std::string(quarvel::COMPANY_WEB));
    else
        EXPECT_TRUE(quarvel::COMPANY_LINE.empty());
    // The links append a path that starts with a slash, so a base ending in one would give a
    // double slash.
    for (auto base : quarvel::WEBSITE_BASES) EXPECT_NE(base.back(), '/');
}

TEST(Branding, WebsiteUrlAddsTheLanguage) {
    const std::string base(quarvel::WEBSITE_BASE);
    const std::string manual(quarvel::URL_MANUAL);
    struct Fall {
        std::string url, lang, erwartet;
    };
    // The parameter goes before the first "#" and is joined with "&" if a query is there already.
    // An empty language and addresses on other sites leave the link as it is, and the language
    // code itself is not checked.
    const Fall faelle[] = {
        {manual, "en", manual + "?lang=en"},
        {manual + "#ocr", "fr", manual + "?lang=fr#ocr"},
        {manual + "?a=1", "de", manual + "?a=1&lang=de"},
        {manual + "?a=1#x#y", "it", manual + "?a=1&lang=it#x#y"},
        {manual, "", manual},
        {std::string(quarvel::URL_ORSAVIK) + "/x", "en", std::string(quarvel::URL_ORSAVIK) + "/x"},
        {"https://other.example/p", "en", "https://other.example/p"},
        {base, "xx-unchecked", base + "?lang=xx-unchecked"},
    };
    for (const auto& f : faelle) EXPECT_EQ(quarvel::website_url(f.url, f.lang), f.erwartet) << f.url;
    // Further bases get no language parameter. The guard is needed because the list may hold a
    // single entry.
    if (quarvel::WEBSITE_BASES.size() > 1) {
        EXPECT_EQ(quarvel::website_url(std::string(quarvel::WEBSITE_BASES[1]) + "/x", "en"),
                  std::string(quarvel::WEBSITE_BASES[1]) + "/x");
    }
}

TEST(Branding, AssetPathFallsBackToTheSourceAssets) {
    EXPECT_EQ(quarvel::asset_path(quarvel::LOGO_ICO),
              quarvel::testing::source_dir() / "quarvel" / "assets" / "semvora.ico");
}
