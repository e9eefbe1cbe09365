// Nothing of a page is lost on the way from its characters to the text the paragraphs are made
// of, unless it is page furniture that the reading names: checked on every PDF of the shared
// corpus against poppler's own text (pdftotext), page by page, as multisets of characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

using Zeichenmenge = std::map<char32_t, long>;

// The visible characters of a text: compatibility forms decomposed, accents, blanks, soft
// hyphens and hyphens left out (pdftotext joins words divided at a line end, the reading does
// that later).
void zaehlen(Zeichenmenge& m, std::u32string_view t, long mal = 1) {
    for (char32_t c : text::nfkd(t)) {
        const std::string k = text::category(c);
        if (k == "Mn" || k == "Sk" || k[0] == 'Z' || k[0] == 'C' || text::is_space(c) || c == U'-') continue;
        m[c] += mal;
    }
}

long summe(const Zeichenmenge& m) {
    long n = 0;
    for (const auto& [c, k] : m) n += std::max(0L, k);
    return n;
}

// a minus b, what remains positive.
Zeichenmenge ohne(Zeichenmenge a, const Zeichenmenge& b) {
    for (const auto& [c, k] : b) a[c] -= k;
    std::erase_if(a, [](const auto& p) { return p.second <= 0; });
    return a;
}

std::string zeigen(const Zeichenmenge& m) {
    std::u32string t;
    for (const auto& [c, k] : m)
        for (long i = 0; i < std::min(k, 20L); ++i) t.push_back(c);
    return text::to_utf8(t);
}

}  // namespace

TEST(PdfRandzeilenKorpus, EveryCharacterOfPdftotextIsReadOrNamedAsFurniture) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("pdftotext");
    const auto korpus = qt::corpus_path("");
    ASSERT_TRUE(korpus);
    std::vector<fs::path> dateien;
    for (const auto& e : fs::recursive_directory_iterator(*korpus))
        if (e.path().extension() == ".pdf") dateien.push_back(e.path());
    std::sort(dateien.begin(), dateien.end());
    ASSERT_GE(dateien.size(), 30u);

    long alle = 0, fehlend = 0;
    for (const fs::path& pfad : dateien) {
        SCOPED_TRACE(pfad.string());
        std::shared_ptr<const PdfSeiten> seiten;
        try {
            seiten = pdf_page_data(pfad);
        } catch (const pdf::PdfFehler&) {
            continue;  // protected or damaged beyond reading: refused with a sentence elsewhere
        }
        const Textebene ebene = textebene_lesen(*seiten);
        // pdftotext once per file; its pages end with a form feed.
        const auto r = qt::run_command("pdftotext -q -enc UTF-8 " + qt::shell_quote(pfad.string()) + " -");
        const std::vector<std::u32string> popplerseiten = text::split(text::from_utf8(r.output), U"\f");
        long datei_fehlt = 0, datei_alle = 0, cid_seiten = 0;
        std::string beispiele;
        for (std::size_t i = 0; i < seiten->size(); ++i) {
            const PageData& seite = (*seiten)[i];
            // What the page stage hands on and what it names as furniture add up to the lines.
            Zeichenmenge zeilen, weiter, rand;
            for (const auto& f : ebene.fragmente[i]) zaehlen(zeilen, f.text);
            for (const auto& b : ebene.stufe.bloecke[i]) zaehlen(ebene.kopf_fuss.count(normalize_hf(b.text)) ? rand : weiter, b.text);
            for (const auto& [f, art] : ebene.stufe.entfernt[i]) zaehlen(rand, f.text);
            Zeichenmenge beides = weiter;
            for (const auto& [c, k] : rand) beides[c] += k;
            EXPECT_EQ(ohne(zeilen, beides), Zeichenmenge{}) << "page " << i + 1 << " lost between lines and blocks";
            EXPECT_EQ(ohne(beides, zeilen), Zeichenmenge{}) << "page " << i + 1 << " gained between lines and blocks";

            // pdftotext's characters are in the lines, unless the reading took them out by a rule of
            // its own: rotated, struck-through or unshowable characters, raised footnote numbers.
            // A glyph without a character of its own, which the page model shows as "(cid:N)",
            // the reading leaves out and pdftotext maps by its font, is no loss. (Glyphs of TeX's
            // math fonts that pdftotext reads by their codes, "0" for a prime, "6" for a negation
            // slash, count as missing: the reading gives "′" and "≠".)
            const bool cid = std::any_of(seite.chars.begin(), seite.chars.end(), [](const Zeichen& z) { return _ist_platzhalter(z.text); });
            Zeichenmenge poppler, genommen;
            if (i < popplerseiten.size()) zaehlen(poppler, popplerseiten[i]);
            for (const auto& z : seite.chars) zaehlen(genommen, z.text);
            for (const auto& [c, k] : zeilen) genommen[c] -= k;
            const Zeichenmenge fehlt = ohne(ohne(poppler, zeilen), genommen);
            datei_alle += summe(poppler);
            if (cid) {
                ++cid_seiten;
                continue;
            }
            datei_fehlt += summe(fehlt);
            if (!fehlt.empty() && beispiele.size() < 200) beispiele += " p" + std::to_string(i + 1) + ":" + zeigen(fehlt);
        }
        std::cout << "[ MEASURED ] " << pfad.filename().string() << ": " << datei_fehlt << " of " << datei_alle
                  << " characters of pdftotext not read (" << cid_seiten << " pages with unmapped glyphs not counted)"
                  << beispiele << "\n";
        alle += datei_alle;
        fehlend += datei_fehlt;
        // Only a few glyphs pdftotext reads differently (a private-use bullet, the text of a form
        // field) may be missing: never a share of a page's text.
        EXPECT_LE(datei_fehlt, std::max(10L, datei_alle / 1000));
    }
    EXPECT_GT(alle, 1'000'000);
    EXPECT_LE(fehlend, alle / 1000);
}
