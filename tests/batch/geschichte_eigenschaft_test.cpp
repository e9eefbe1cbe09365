// The heart of the version history: every version is given back by the history character for
// character. Random chains of 3 to 8 versions are made from real texts of the corpus (read in
// place; synthetic contracts where the corpus is absent) by seeded edits of every kind a
// drafter makes: insertions, deletions, replacements, moves, splits, joins and white space.
// SEMVORA_KETTEN sets the number of chains (a longer run by hand: SEMVORA_KETTEN=100000); under
// the address sanitizer the default is smaller, so that the sanitizer run stays short.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/synthetische_vertraege.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/batch/fassungsanalyse.hpp"
#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/reading/txt.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::batch {
namespace {

namespace fs = std::filesystem;
using Absaetze = std::vector<std::u32string>;

// Lines of the corpus texts (each text a list of lines), or synthetic contracts.
std::vector<Absaetze> quelltexte() {
    std::vector<Absaetze> texte;
    if (const auto korpus = testing::shared_dir()) {
        for (const auto& eintrag : fs::recursive_directory_iterator(*korpus / "corpus")) {
            if (eintrag.path().extension() != ".txt" || eintrag.path().filename() == "SOURCE.txt") continue;
            const std::u32string text = reading::textdatei_dekodieren(testing::read_file(eintrag.path()));
            Absaetze zeilen = text::splitlines(text);
            if (zeilen.size() > 20) texte.push_back(std::move(zeilen));
        }
    }
    if (texte.empty()) {
        std::cerr << "shared corpus absent: the chains are made from synthetic contracts\n";
        semvora::bench::Vertragsgenerator gen(7);
        for (int i = 0; i < 6; ++i) texte.push_back(gen.vertrag(3000));
    }
    return texte;
}

class Bearbeiter {
public:
    Bearbeiter(std::mt19937& rng, const std::vector<Absaetze>& texte) : rng_(rng), texte_(texte) {}

    std::size_t zufall(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    // A window of consecutive lines of one text.
    Absaetze anfang() {
        const Absaetze& t = texte_[zufall(texte_.size())];
        const std::size_t laenge = 3 + zufall(22);
        const std::size_t von = zufall(t.size() - std::min(t.size(), laenge) + 1);
        return Absaetze(t.begin() + static_cast<long>(von), t.begin() + static_cast<long>(std::min(t.size(), von + laenge)));
    }

    Absaetze bearbeiten(Absaetze d) {
        const std::size_t schritte = 1 + zufall(4);
        for (std::size_t s = 0; s < schritte; ++s) schritt(d);
        return d;
    }

private:
    std::u32string wort() {
        const Absaetze& t = texte_[zufall(texte_.size())];
        const auto woerter = text::split(t[zufall(t.size())]);
        return woerter.empty() ? std::u32string(U"Zusatz") : woerter[zufall(woerter.size())];
    }
    std::u32string zeile() {
        const Absaetze& t = texte_[zufall(texte_.size())];
        return t[zufall(t.size())];
    }
    // A position at a word boundary (the start, the end, or just before a blank) or, one time
    // in four, anywhere.
    std::size_t stelle(const std::u32string& p) {
        if (zufall(4) == 0) return zufall(p.size() + 1);
        std::vector<std::size_t> grenzen{0, p.size()};
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i] == U' ') grenzen.push_back(i);
        return grenzen[zufall(grenzen.size())];
    }

    void schritt(Absaetze& d) {
        if (d.empty()) {
            d.push_back(zeile());
            return;
        }
        const std::size_t k = zufall(d.size());
        std::u32string& p = d[k];
        switch (zufall(11)) {
            case 0:  // insert words
                p.insert(stelle(p), U" " + wort() + (zufall(2) ? U" " + wort() : U""));
                break;
            case 1:  // insert a paragraph
                d.insert(d.begin() + static_cast<long>(zufall(d.size() + 1)), zufall(8) ? zeile() : std::u32string());
                break;
            case 2: {  // delete a stretch of characters
                const std::size_t a = stelle(p);
                const std::size_t b = std::min(p.size(), a + zufall(30));
                p.erase(a, b - a);
                break;
            }
            case 3:  // delete a paragraph
                if (d.size() > 1 || zufall(10) == 0) d.erase(d.begin() + static_cast<long>(k));
                break;
            case 4: {  // replace a word
                auto woerter = text::split(p);
                if (woerter.empty()) break;
                woerter[zufall(woerter.size())] = zufall(3) ? wort() : text::upper(woerter[zufall(woerter.size())]);
                p = text::join(woerter, U" ");
                break;
            }
            case 5: {  // move a paragraph
                std::u32string weg = std::move(p);
                d.erase(d.begin() + static_cast<long>(k));
                d.insert(d.begin() + static_cast<long>(zufall(d.size() + 1)), std::move(weg));
                break;
            }
            case 6: {  // move a stretch of words to another paragraph
                const std::size_t a = stelle(p);
                const std::size_t b = std::min(p.size(), a + 12 + zufall(40));
                const std::u32string stueck = p.substr(a, b - a);
                p.erase(a, b - a);
                std::u32string& ziel = d[zufall(d.size())];
                ziel.insert(stelle(ziel), stueck);
                break;
            }
            case 7: {  // split a paragraph
                const std::size_t a = stelle(p);
                std::u32string rest = p.substr(a);
                p.resize(a);
                d.insert(d.begin() + static_cast<long>(k) + 1, std::move(rest));
                break;
            }
            case 8:  // join two paragraphs
                if (k + 1 < d.size()) {
                    p += (zufall(3) ? U" " : U"") + d[k + 1];
                    d.erase(d.begin() + static_cast<long>(k) + 1);
                }
                break;
            case 9: {  // white space
                static const std::u32string ZWISCHENRAUM[] = {U" ", U"  ", U"\t", U"\u00A0", U" \t ", U"\u2029"};
                const std::u32string& z = ZWISCHENRAUM[zufall(std::size(ZWISCHENRAUM))];
                if (zufall(3) == 0 && !p.empty() && p.back() == U' ')
                    p.pop_back();
                else
                    p.insert(zufall(2) ? p.size() : stelle(p), z);
                break;
            }
            default: {  // quotation marks and punctuation
                static const std::u32string ZEICHEN[] = {U"\u201E", U"\u201C", U"\"", U",", U".", U"\u00AB"};
                p.insert(stelle(p), ZEICHEN[zufall(std::size(ZEICHEN))]);
                break;
            }
        }
    }

    std::mt19937& rng_;
    const std::vector<Absaetze>& texte_;
};

engine::CompareOptions optionen(std::size_t art) {
    engine::CompareOptions o;
    switch (art % 5) {
        case 1: o.ignore_case = true; break;
        case 2: o.ignore_punctuation = true; break;
        case 3: o.ignore_multiple_spaces = false; break;
        case 4: o.zeichen_streng = true; break;
        default: break;
    }
    return o;
}

TEST(GeschichteEigenschaft, JedeFassungKommtZeichengenauZurueck) {
    const std::vector<Absaetze> texte = quelltexte();
    const char* vorgabe = std::getenv("SEMVORA_KETTEN");
#if defined(__SANITIZE_ADDRESS__)
    constexpr long STANDARD = 300;
#else
    constexpr long STANDARD = 2000;
#endif
    const long ketten = vorgabe ? std::atol(vorgabe) : STANDARD;
    std::mt19937 rng(20240501);
    Bearbeiter bearbeiter(rng, texte);
    for (long kette = 0; kette < ketten; ++kette) {
        std::vector<Absaetze> versionen{bearbeiter.anfang()};
        const std::size_t anzahl = 3 + bearbeiter.zufall(6);
        while (versionen.size() < anzahl) versionen.push_back(bearbeiter.bearbeiten(versionen.back()));
        std::vector<Fassung> fassungen;
        for (const auto& v : versionen) {
            Fassung f;
            // A version without paragraphs would be read from its file: give it one empty one.
            f.absaetze = v.empty() ? Absaetze{U""} : v;
            fassungen.push_back(std::move(f));
        }
        const Geschichte g = geschichte_aufbauen(fassungen, optionen(static_cast<std::size_t>(kette)));
        ASSERT_TRUE(g.warnungen.empty()) << "chain " << kette << ": " << g.warnungen.front();
        for (std::size_t n = 1; n <= versionen.size(); ++n) {
            const Absaetze erwartet = versionen[n - 1].empty() ? Absaetze{U""} : versionen[n - 1];
            ASSERT_EQ(fassungsabsaetze(g, static_cast<int>(n)), erwartet) << "chain " << kette << ", version " << n;
        }
        for (const Stueck& s : g.stuecke) {
            ASSERT_TRUE(s.umbruch || !s.text.empty());
            ASSERT_TRUE(s.ein >= 1 && (s.aus == 0 || (s.aus > s.ein && s.aus <= static_cast<int>(anzahl))));
            ASSERT_EQ(s.ein == 1, s.ein_art == Art::keine);
            ASSERT_EQ(s.aus == 0, s.aus_art == Art::keine);
        }
        if (kette % 20 == 0) {
            // The analysis runs on every kind of history without failing, and its units rebuild
            // the last version.
            const Auswertung a = auswerten(g);
            EXPECT_EQ(a.bilanz.size(), versionen.size());
            const auto gt = gruppen_und_trenner(g);
            const int letzte = static_cast<int>(anzahl);
            std::u32string aus_einheiten;
            for (const auto& e : einheiten(gt.gruppen, gt.trenner, letzte))
                for (std::size_t i : e) aus_einheiten += absatz_wortlaut(gt.gruppen[i], letzte);
            std::u32string erwartet;
            for (const auto& p : versionen.back()) erwartet += p;
            EXPECT_EQ(aus_einheiten, erwartet) << "chain " << kette;
        }
    }
}

}  // namespace
}  // namespace quarvel::batch
