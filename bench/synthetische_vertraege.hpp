// Deterministic synthetic contracts for the comparison benchmarks: numbered clauses built from
// legal phrases with names, amounts and dates, and a revision of them with replaced, inserted
// and deleted wording, two clauses moved far away (one of them also edited), split and merged
// paragraphs. The same arguments always give the same texts.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"

namespace semvora::bench {

using Absaetze = std::vector<std::u32string>;

class Vertragsgenerator {
public:
    explicit Vertragsgenerator(unsigned seed) : rng_(seed) {}

    // Clauses "(n) ..." under headings "§ n Title" until at least `woerter` words.
    Absaetze vertrag(std::size_t woerter) {
        Absaetze out;
        std::size_t zaehler = 0, abschnitt = 0;
        while (zaehler < woerter) {
            if (out.empty() || zufall(100) < 8) {
                ++abschnitt;
                out.push_back(U"§ " + zahl(abschnitt) + U" " + wahl(TITEL));
            }
            std::u32string p = U"(" + zahl(1 + zufall(9)) + U") " + absatz();
            zaehler += quarvel::text::split(p).size();
            out.push_back(std::move(p));
        }
        return out;
    }

    // The revision: about one paragraph in six edited, split, merged or extended; two long
    // clauses moved from the first quarter to the last (the second also edited).
    Absaetze ueberarbeitung(Absaetze d) {
        for (int k = 0; k < 2; ++k) {
            std::size_t q = d.size() / 8 + static_cast<std::size_t>(k) * 7;
            while (q < d.size() && quarvel::text::split(d[q]).size() < 30) ++q;
            if (q >= d.size()) break;
            std::u32string stueck = d[q];
            d.erase(d.begin() + static_cast<long>(q));
            if (k == 1) {
                auto w = quarvel::text::split(stueck);
                w[w.size() / 2] = U"ausdrücklich";
                stueck = quarvel::text::join(w, U" ");
            }
            d.insert(d.begin() + static_cast<long>(d.size() * 7 / 8 + static_cast<std::size_t>(k)), stueck);
        }
        const std::size_t edits = d.size() / 6;
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t k = zufall(d.size());
            auto w = quarvel::text::split(d[k]);
            const unsigned art = zufall(100);
            if (art < 35 && !w.empty()) {
                w[zufall(w.size())] = wahl(ERSATZ);
                d[k] = quarvel::text::join(w, U" ");
            } else if (art < 55) {
                d[k] += U" " + satz();
            } else if (art < 70 && w.size() > 8) {
                const std::size_t c = zufall(w.size() - 6);
                w.erase(w.begin() + static_cast<long>(c), w.begin() + static_cast<long>(c + 6));
                d[k] = quarvel::text::join(w, U" ");
            } else if (art < 85 && w.size() > 10) {
                const std::size_t c = 3 + zufall(w.size() - 6);
                d[k] = quarvel::text::join({w.begin(), w.begin() + static_cast<long>(c)}, U" ");
                d.insert(d.begin() + static_cast<long>(k) + 1,
                         quarvel::text::join({w.begin() + static_cast<long>(c), w.end()}, U" "));
            } else if (k + 1 < d.size()) {
                d[k] += U" " + d[k + 1];
                d.erase(d.begin() + static_cast<long>(k) + 1);
            }
        }
        return d;
    }

    // Short paragraphs for the growth measurements: a subject and a verb of the phrase lists,
    // then 2 to 8 words of a vocabulary of 20,000 in which a few words are frequent and most
    // are rare, as in running text.
    Absaetze kurze_absaetze(std::size_t anzahl) {
        Absaetze out;
        for (std::size_t k = 0; k < anzahl; ++k) {
            std::u32string p = wahl(SUBJEKTE) + U" " + wahl(VERBEN);
            for (unsigned n = 2 + zufall(7); n > 0; --n) p += U" w" + zahl(seltenes_wort());
            out.push_back(p + U".");
        }
        return out;
    }

    // Short paragraphs made of the phrase lists alone, each with a running number: thousands
    // of near-copies of a few hundred patterns, the hardest case for the paragraph alignment.
    Absaetze vorlagenabsaetze(std::size_t anzahl) {
        Absaetze out;
        for (std::size_t k = 0; k < anzahl; ++k) {
            std::u32string p = wahl(SUBJEKTE) + U" " + wahl(VERBEN);
            if (zufall(2)) p += U" " + wahl(OBJEKTE);
            out.push_back(p + U" (Posten " + zahl(k + 1) + U").");
        }
        return out;
    }

    std::u32string satz() {
        std::u32string s = wahl(SUBJEKTE) + U" " + wahl(VERBEN) + U" " + wahl(OBJEKTE);
        for (unsigned k = zufall(4); k > 0; --k) s += U" " + klausel();
        return s + U".";
    }

private:
    inline static const std::vector<std::u32string> SUBJEKTE{
        U"Der Verkäufer", U"Die Käuferin", U"Jede Partei", U"Der Auftragnehmer", U"Die Gesellschaft",
        U"The Seller",    U"The Purchaser", U"Either Party", U"The Licensor",     U"The Contractor"};
    inline static const std::vector<std::u32string> VERBEN{
        U"haftet für", U"verpflichtet sich zu", U"gewährleistet", U"übernimmt",              U"schuldet",
        U"shall indemnify", U"warrants",       U"shall deliver",  U"undertakes to provide", U"is responsible for"};
    inline static const std::vector<std::u32string> OBJEKTE{U"sämtliche Schäden",
                                                            U"die Lieferung der Ware",
                                                            U"die Zahlung des Kaufpreises",
                                                            U"alle Nebenkosten",
                                                            U"die Einhaltung der Vorschriften",
                                                            U"all losses and damages",
                                                            U"the Products",
                                                            U"the Services",
                                                            U"the confidential information",
                                                            U"any third-party claims"};
    inline static const std::vector<std::u32string> TITEL{
        U"Vertragsgegenstand", U"Kaufpreis",           U"Lieferung",   U"Gewährleistung", U"Haftung", U"Vertraulichkeit",
        U"Laufzeit",           U"Kündigung",           U"Schlussbestimmungen", U"Definitions", U"Payment", U"Termination"};
    inline static const std::vector<std::u32string> ERSATZ{U"nicht", U"keine", U"shall not", U"EUR 50.000", U"30"};

    unsigned zufall(std::size_t n) { return static_cast<unsigned>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_)); }
    const std::u32string& wahl(const std::vector<std::u32string>& v) { return v[zufall(v.size())]; }
    // A word number with Zipf's distribution over 20,000 words.
    std::size_t seltenes_wort() {
        if (!zipf_) {
            std::vector<double> g(20000);
            for (std::size_t r = 0; r < g.size(); ++r) g[r] = 1.0 / static_cast<double>(r + 1);
            zipf_.emplace(g.begin(), g.end());
        }
        return (*zipf_)(rng_);
    }
    static std::u32string zahl(std::size_t n) { return quarvel::text::from_utf8(std::to_string(n)); }

    std::u32string klausel() {
        switch (zufall(11)) {
            case 0: return U"gemäß Absatz " + zahl(1 + zufall(40));
            case 1: return U"innerhalb von " + zahl(7 * (1 + zufall(4))) + U" Tagen";
            case 2: return U"nach Maßgabe dieses Vertrages";
            case 3: return U"soweit gesetzlich zulässig";
            case 4: return U"mit Ausnahme von Vorsatz und grober Fahrlässigkeit";
            case 5: return U"in accordance with Section " + zahl(1 + zufall(40));
            case 6: return U"within " + zahl(7 * (1 + zufall(4))) + U" business days";
            case 7: return U"subject to clause " + zahl(1 + zufall(40)) + U"." + zahl(1 + zufall(9));
            case 8: return U"to the extent permitted by law";
            case 9: return U"bis zu einem Betrag von EUR " + zahl(1 + zufall(999)) + U".000";
            default:
                return U"spätestens am " + zahl(10 + zufall(18)) + U"." + zahl(10 + zufall(2)) + U".20" +
                       zahl(20 + zufall(10));
        }
    }

    std::u32string absatz() {
        std::u32string p = satz();
        for (unsigned k = zufall(6); k > 0; --k) p += U" " + satz();
        return p;
    }

    std::mt19937 rng_;
    std::optional<std::discrete_distribution<std::size_t>> zipf_;
};

}  // namespace semvora::bench
