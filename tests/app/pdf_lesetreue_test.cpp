// PDF reading against the crude script a user could write in minutes: Word files with known
// edits (tools/pdf_lesesatz.py writes them and lets LibreOffice print them: web addresses near
// the page edges and at 86 % of the page height, compounds with hyphens and divided words at
// line ends, justified paragraphs in capitals, numbered clauses, a contents page whose page
// numbers move, bold phrases) are compared PDF against PDF and Word against PDF in both
// directions. Every known edit pdftotext and difflib find on the words, the program finds too;
// and a PDF against the Word file it was printed from gives no entry but numbering shown as
// text. And PDF pairs on real layouts (tools/pdf_layoutsatz.py: corpus texts printed by
// LibreOffice in two columns, as a short licence, as a ruled table with wrapped cells, and the
// corpus's pdfTeX paper, each with seeded edits): every edit found in both directions, at most
// one entry per pair and direction that explains none, and the window's road giving the same
// entries.
#include <gtest/gtest.h>

#include <fstream>
#include <array>
#include <regex>
#include <variant>
#include <iostream>
#include <nlohmann/json.hpp>

#include "quarvel/app/fensterlauf.hpp"
#include "quarvel/app/lauf.hpp"
#include "quarvel/app/start.hpp"
#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/faithful/anmeldung.hpp"
#include "quarvel/faithful/pdf_to_docx.hpp"
#include "quarvel/reading/angleichung.hpp"
#include "quarvel/reading/tabellengitter.hpp"
#include "quarvel/base/text.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using namespace quarvel;

namespace {

// White space collapsed, soft hyphens gone.
std::u32string gefaltet(std::u32string_view t) {
    std::u32string ohne;
    for (char32_t c : t)
        if (c != U'\u00AD') ohne.push_back(c);
    return text::join(text::split(ohne), U" ");
}

bool hat(std::u32string_view text_, const std::string& teil) {
    return !teil.empty() && text::contains(gefaltet(text_), gefaltet(text::from_utf8(teil)));
}

// Whether a change record reports the known edit: a bold phrase as a format change, wording as
// an entry whose old text holds the old words and not its new text (and the other way round).
bool findet(const engine::ChangeRecord& r, const nlohmann::json& edit) {
    const std::string art = edit["art"], alt = edit["alt"], neu = edit["neu"];
    if (art == "fett") return r.kind == "format" && (hat(r.old_text, neu) || hat(r.new_text, neu));
    if (r.kind == "format") return false;
    const bool alt_weg = hat(r.old_text, alt) && !hat(r.new_text, alt);
    const bool neu_da = hat(r.new_text, neu) && !hat(r.old_text, neu);
    if (art == "ersetzt") return alt_weg && neu_da;
    if (art == "eingefuegt") return neu_da;
    return alt_weg;
}

engine::CompareResult vergleichen(const std::string& alt, const std::string& neu) {
    auto paar = kommandozeile::paar_lesen(alt, neu, "de");
    engine::CompareOptions o;
    return kommandozeile::paar_vergleichen(std::move(paar), alt, neu, o, "de", std::nullopt, false);
}

// The words of a text without the punctuation around them.
std::vector<std::u32string> worte(std::u32string_view t) {
    std::vector<std::u32string> aus;
    for (const auto& w : text::split(gefaltet(t))) {
        const std::u32string n = text::strip(w, U".,;:!?()[]\u201c\u201d\"'");
        if (!n.empty()) aus.push_back(n);
    }
    return aus;
}

bool teil_von(const std::vector<std::u32string>& stueck, const std::vector<std::u32string>& ganz) {
    return std::all_of(stueck.begin(), stueck.end(), [&](const auto& w) { return std::find(ganz.begin(), ganz.end(), w) != ganz.end(); });
}

// An entry explains a seeded edit when it reports it, or when its words on each side are part of
// one edit's words on that side.
bool erklaert(const engine::ChangeRecord& r, const nlohmann::json& edits) {
    if (std::any_of(edits.begin(), edits.end(), [&](const nlohmann::json& e) { return findet(r, e); })) return true;
    const auto alt = worte(r.old_text), neu = worte(r.new_text);
    if (alt.empty() && neu.empty()) return true;
    return std::any_of(edits.begin(), edits.end(), [&](const nlohmann::json& e) {
        return teil_von(alt, worte(text::from_utf8(e["alt"].get<std::string>()))) &&
               teil_von(neu, worte(text::from_utf8(e["neu"].get<std::string>())));
    });
}

nlohmann::json umgekehrt(const nlohmann::json& e) {
    const std::string art = e["art"];
    return {{"art", art == "eingefuegt" ? "geloescht" : art == "geloescht" ? "eingefuegt" : art}, {"alt", e["neu"]}, {"neu", e["alt"]}};
}

std::string zeile(const engine::ChangeRecord& r) {
    return r.kind + " | " + text::to_utf8(r.old_text.substr(0, 80)) + " | " + text::to_utf8(r.new_text.substr(0, 80));
}

// The seeded edits a comparison of a pair (in one direction, 0: a -> b) finds and its entries that
// explain none, each missed edit an expectation that fails and each such entry printed; the
// counts printed beside pdftotext and difflib's.
struct Befund {
    std::size_t gefunden = 0, unerklaert = 0;
};
Befund auswerten(const engine::CompareResult& r, const nlohmann::json& art, int richtung) {
    const std::string name = art["name"];
    nlohmann::json edits = nlohmann::json::array();
    for (const auto& e : art["edits"]) edits.push_back(richtung == 0 ? e : umgekehrt(e));
    Befund b;
    for (const auto& e : edits) {
        const bool gefunden = std::any_of(r.changes.begin(), r.changes.end(), [&](const auto& c) { return findet(c, e); });
        b.gefunden += gefunden;
        EXPECT_TRUE(gefunden) << "missed: " << e.dump();
    }
    for (const auto& c : r.changes)
        if (!erklaert(c, edits)) {
            ++b.unerklaert;
            std::cout << "[ MEASURED ] " << name << " unexplained: " << zeile(c) << "\n";
        }
    const auto& d = art["difflib"][static_cast<std::size_t>(richtung)];
    std::cout << "[ MEASURED ] " << name << (richtung == 0 ? " a->b" : " b->a") << ": " << b.gefunden << " of " << edits.size()
              << " edits found (pdftotext+difflib " << d["gefunden"] << "), " << r.changes.size() << " entries, " << b.unerklaert
              << " unexplained (difflib " << d["unerklaert"] << ")\n";
    EXPECT_LE(b.unerklaert, 1u);
    EXPECT_GE(b.gefunden, d["gefunden"].get<std::size_t>());
    return b;
}

// An entry by its kind and the words it changes: its old and new words without the words both
// begin and end with (the context an entry shows around a change differs between the roads).
std::string kern(const engine::ChangeRecord& r) {
    std::vector<std::u32string> alt = worte(r.old_text), neu = worte(r.new_text);
    while (!alt.empty() && !neu.empty() && alt.front() == neu.front()) {
        alt.erase(alt.begin());
        neu.erase(neu.begin());
    }
    while (!alt.empty() && !neu.empty() && alt.back() == neu.back()) {
        alt.pop_back();
        neu.pop_back();
    }
    return r.kind + " | " + text::to_utf8(text::join(alt, U" ")) + " | " + text::to_utf8(text::join(neu, U" "));
}

// The window's road on a pair (both PDFs rebuilt as Word files, then compared, in a folder of its
// own) gives the command line's entries r, each by the words it changes.
void fensterweg_wie_kommandozeile(const engine::CompareResult& r, const std::string& alt, const std::string& neu, const fs::path& ordner) {
    gui::Fensterauftrag auftrag;
    auftrag.alt = alt;
    auftrag.neu = neu;
    auftrag.word = true;
    auftrag.ordner = ordner;
    auftrag.basis = "Ergebnis";
    fs::create_directories(auftrag.ordner);
    std::string protokoll;
    const gui::Fensterausgang aus = lauf::fensterlauf_angepasst(
        auftrag, [&](int, const std::string& t) { protokoll += t + "\n"; }, [] { return false; },
        [](lauf::Auftrag& a) { a.selbstpruefungen = false; });
    ASSERT_TRUE(std::holds_alternative<engine::CompareResult>(aus.ergebnis)) << protokoll;
    ASSERT_NE(protokoll.find("eigene Rekonstruktion"), std::string::npos) << protokoll;
    std::vector<std::string> kommandozeile_, fenster;
    for (const auto& c : r.changes) kommandozeile_.push_back(kern(c));
    for (const auto& c : std::get<engine::CompareResult>(aus.ergebnis).changes) fenster.push_back(kern(c));
    EXPECT_EQ(fenster, kommandozeile_);
}

// A pair in both directions: every seeded edit found and no entry that explains none on the command
// line, and the window's road (in folders of ordner) giving the same entries.
void beide_wege_ohne_unerklaertes(const nlohmann::json& art, const fs::path& ordner) {
    const std::string name = art["name"];
    for (int richtung = 0; richtung < 2; ++richtung) {
        const std::string alt = richtung == 0 ? art["alt"] : art["neu"], neu = richtung == 0 ? art["neu"] : art["alt"];
        SCOPED_TRACE(name + (richtung == 0 ? " a -> b" : " b -> a"));
        const engine::CompareResult r = vergleichen(alt, neu);
        EXPECT_EQ(auswerten(r, art, richtung).unerklaert, 0u);
        fensterweg_wie_kommandozeile(r, alt, neu, ordner / (name + std::to_string(richtung)));
    }
}

// The words of a text as a reader sees them: split at white space, a word broken at a line-end
// hyphen joined with the rest on the next line, hyphens inside a word left out (whether a hyphen
// at a line end belongs to the word, "on-duty", or divides it cannot be told from the page).
std::vector<std::string> leseworte(const std::string& t) {
    std::vector<std::string> aus;
    bool weiter = false;
    for (const auto& w : text::split(gefaltet(text::from_utf8(t)))) {
        const std::string wort = text::to_utf8(w);
        weiter = weiter && !aus.empty();
        if (weiter) aus.back() += wort;
        else aus.push_back(wort);
        weiter = wort.size() > 1 && wort.back() == '-' && std::isalpha(static_cast<unsigned char>(wort[wort.size() - 2]));
        if (weiter) aus.back().pop_back();
    }
    for (std::string& w : aus)
        for (std::size_t k = 1; k + 1 < w.size(); ++k)
            if (w[k] == '-' && std::isalpha(static_cast<unsigned char>(w[k - 1])) && std::isalpha(static_cast<unsigned char>(w[k + 1])))
                w.erase(k, 1);
    return aus;
}

// The text of a Word part: every paragraph on a line of its own, tabs as blanks.
std::string teil_xml(const fs::path& docx, const std::string& teil) {
    const auto paket = zip::Archive::open(docx);
    const auto eintrag = paket.find(teil);
    return eintrag ? paket.read(*eintrag, 1 << 26) : std::string();
}

std::string wordtext(const fs::path& docx, const std::string& teil) {
    const std::string xml = teil_xml(docx, teil);
    std::string aus;
    const std::regex stueck("<w:t(?: [^>]*)?>([^<]*)</w:t>|<w:tab/>|</w:p>|<w:br/>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), stueck); it != std::sregex_iterator(); ++it) {
        const std::string m = it->str();
        if (m == "</w:p>" || m == "<w:br/>") aus += "\n";
        else if (m == "<w:tab/>") aus += " ";
        else aus += (*it)[1].str();
    }
    for (const auto& [roh, zeichen] : std::vector<std::pair<std::string, std::string>>{{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        for (std::size_t p = aus.find(roh); p != std::string::npos; p = aus.find(roh, p + zeichen.size())) aus.replace(p, roh.size(), zeichen);
    return aus;
}

// pdftotext's words of a PDF in the order its pages write them (-raw: LibreOffice writes the text
// in reading order, where pdftotext's own layout order can take a heading of the second column
// into the first), without the running heads the file was set with (the lines beginning with
// laufkopf).
std::vector<std::string> koerperworte(const fs::path& pdf, const std::string& laufkopf) {
    const auto roh = qt::run_command("pdftotext -q -raw -enc UTF-8 " + qt::shell_quote(pdf.string()) + " -");
    std::string ohne;
    for (const auto& z : text::split(text::from_utf8(roh.output), U"\n")) {
        const std::string zeile_ = text::to_utf8(gefaltet(z));
        if (laufkopf.empty() || !zeile_.starts_with(text::to_utf8(gefaltet(text::from_utf8(laufkopf))))) ohne += zeile_ + "\n";
    }
    return leseworte(ohne);
}

// The pair set of the kinds named that tools/pdf_layoutsatz.py writes into ordner (its satz.json);
// null when the tool fails.
nlohmann::json layoutsatz(const fs::path& ordner, const std::vector<std::string>& arten) {
    std::string befehl = "/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools/pdf_layoutsatz.py").string()) + " - " +
                         qt::shell_quote(ordner.string());
    for (const auto& a : arten) befehl += " --art " + a;
    const auto erzeugt = qt::run_command(befehl + " 2>&1");
    EXPECT_EQ(erzeugt.exit_code, 0) << erzeugt.output;
    if (erzeugt.exit_code != 0) return nullptr;
    std::ifstream f(ordner / "satz.json");
    return nlohmann::json::parse(f);
}

// Whether the tools the pair sets need are there (LibreOffice with python3-uno, pdftotext).
bool layoutsatz_moeglich() {
    return qt::have_program("soffice") && qt::have_program("pdftotext") && fs::exists("/usr/lib/python3/dist-packages/uno.py");
}

// The pair set of the kinds named (layoutsatz), every kind in it, with the program's services bound
// and ruled tables read by their cells as the program's start does; null when the tool fails.
nlohmann::json layoutsatz_gelesen(const fs::path& ordner, const std::vector<std::string>& arten) {
    nlohmann::json satz = layoutsatz(ordner, arten);
    if (satz.is_null()) return satz;
    EXPECT_EQ(satz["arten"].size(), arten.size());
    quarvel::dienste_anbinden();
    faithful::beim_leser_anmelden();
    return satz;
}

}  // namespace

TEST(PdfLesetreue, KnownEditsAreFoundAsOftenAsPdftotextAndDifflibFindThemAndPrintsReadLikeTheirWordFiles) {
    if (!qt::have_program("soffice") || !qt::have_program("pdftotext") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno, or pdftotext, not installed; skipped";
    qt::ScratchDir ordner;
    const auto erzeugt = qt::run_command("/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools/pdf_lesesatz.py").string()) +
                                         " " + qt::shell_quote(ordner.path().string()) + " 2>&1");
    ASSERT_EQ(erzeugt.exit_code, 0) << erzeugt.output;
    std::ifstream f(ordner / "satz.json");
    const nlohmann::json satz = nlohmann::json::parse(f);
    ASSERT_EQ(satz["arten"].size(), 6u);

    std::size_t wir_gesamt = 0, difflib_gesamt = 0;
    for (const auto& art : satz["arten"]) {
        const std::string name = art["name"];
        SCOPED_TRACE(name);
        for (const auto& paar : art["paare"]) {
            const std::string alt = paar["alt"], neu = paar["neu"];
            SCOPED_TRACE(fs::path(alt).filename().string() + " -> " + fs::path(neu).filename().string());
            const engine::CompareResult r = vergleichen(alt, neu);
            std::size_t wir = 0, difflib = 0;
            std::string verfehlt;
            for (std::size_t k = 0; k < art["edits"].size(); ++k) {
                const auto& edit = art["edits"][k];
                const bool gefunden = std::any_of(r.changes.begin(), r.changes.end(),
                                                  [&](const engine::ChangeRecord& c) { return findet(c, edit); });
                wir += gefunden;
                difflib += paar["difflib"][k].get<bool>();
                if (!gefunden) verfehlt += " [" + edit["alt"].get<std::string>() + " -> " + edit["neu"].get<std::string>() + "]";
            }
            std::cout << "[ MEASURED ] " << name << " " << fs::path(alt).filename().string() << " -> "
                      << fs::path(neu).filename().string() << ": " << wir << " of " << art["edits"].size()
                      << " known edits found (pdftotext+difflib " << difflib << "), " << r.changes.size() << " entries\n";
            EXPECT_GE(wir, difflib) << "missed:" << verfehlt;
            // Two PDFs are read alike: a bold phrase is a change too.
            const bool zwei_pdf = alt.ends_with(".pdf") && neu.ends_with(".pdf");
            if (zwei_pdf) {
                EXPECT_EQ(wir, art["edits"].size()) << "missed:" << verfehlt;
            }
            wir_gesamt += wir;
            difflib_gesamt += difflib;
        }
        for (const auto& paar : art["selbst"]) {
            const std::string alt = paar["alt"], neu = paar["neu"];
            SCOPED_TRACE(fs::path(alt).filename().string() + " -> " + fs::path(neu).filename().string());
            const engine::CompareResult r = vergleichen(alt, neu);
            for (const auto& c : r.changes) {
                std::cout << "[ MEASURED ] " << name << " " << fs::path(alt).filename().string() << " -> "
                          << fs::path(neu).filename().string() << " entry: " << zeile(c) << "\n";
                EXPECT_EQ(c.kind, "numbering") << zeile(c);
            }
        }
    }
    EXPECT_GT(wir_gesamt, difflib_gesamt);
}

TEST(PdfLayoutsatz, EditsOnTwoColumnsAShortLicenceATableWithWrappedCellsAndAPaperAreFoundAndNothingElse) {
    SEMVORA_REQUIRE_SHARED();
    if (!qt::have_program("soffice") || !qt::have_program("pdftotext") || !qt::have_program("qpdf") ||
        !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno, pdftotext or qpdf not installed; skipped";
    qt::ScratchDir ordner;
    const auto erzeugt = qt::run_command("/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools/pdf_layoutsatz.py").string()) +
                                         " " + qt::shell_quote((*qt::shared_dir() / "corpus").string()) + " " +
                                         qt::shell_quote(ordner.path().string()) + " 2>&1");
    ASSERT_EQ(erzeugt.exit_code, 0) << erzeugt.output;
    std::ifstream f(ordner / "satz.json");
    const nlohmann::json satz = nlohmann::json::parse(f);
    ASSERT_EQ(satz["arten"].size(), 4u);
    quarvel::dienste_anbinden();
    faithful::beim_leser_anmelden();  // as the program's start does: ruled tables read by their cells
    for (const auto& art : satz["arten"]) {
        const std::string name = art["name"];
        for (int richtung = 0; richtung < 2; ++richtung) {
            const std::string alt = richtung == 0 ? art["alt"] : art["neu"], neu = richtung == 0 ? art["neu"] : art["alt"];
            SCOPED_TRACE(name + (richtung == 0 ? " a -> b" : " b -> a"));
            const engine::CompareResult r = vergleichen(alt, neu);
            auswerten(r, art, richtung);
            // the window's road on the same pair: a wrapped cell read as one text, as here
            fensterweg_wie_kommandozeile(r, alt, neu, ordner / (name + std::to_string(richtung)));
        }
    }
    reading::gitterfinder_eintragen({});
}

// Two typeset PDFs whose only changes are capitals ("licensee" becoming the defined term
// "Licensee"): each is an entry of its own, a spelling entry as between the Word files.
TEST(PdfLesetreue, CaseChangesOfTypesetPdfsAreSpellingEntries) {
    qt::ScratchDir o;
    const auto pdf = [&](const std::string& name, const std::string& fee, const std::string& licensee) {
        std::string inhalt;
        const std::vector<std::string> zeilen = {
            "This agreement is made between the licensor and the licensee named below.",
            "Either party may charge a " + fee + " copying fee for each copy it makes.",
            "The " + licensee + " keeps every notice of the licensor on each copy.",
            "Copies are made at the cost of the party that asks for them."};
        for (std::size_t i = 0; i < zeilen.size(); ++i)
            inhalt += qt::textzeile(72, 700 - 14 * static_cast<double>(i), zeilen[i]);
        qt::write_file(o / name, qt::helvetica_pdf(inhalt));
        return (o / name).string();
    };
    const std::string alt = pdf("alt.pdf", "reasonable", "licensee"), neu = pdf("neu.pdf", "Reasonable", "Licensee");
    const engine::CompareResult r = vergleichen(alt, neu);
    std::vector<std::string> eintraege;
    for (const auto& c : r.changes) eintraege.push_back(zeile(c));
    EXPECT_EQ(eintraege, (std::vector<std::string>{"schreibweise | reasonable | Reasonable", "schreibweise | licensee | Licensee"}));
}

// Pairs of invented wording on layouts beyond one column (tools/pdf_layoutsatz.py): twelve clauses
// in two columns under a title across the page, seventeen clauses whose right column gains one
// (also at 12.5 points, where a clause runs onto a last page of three lines in two columns), a
// newsletter of three columns with column breaks, three pages under a running head (and over a
// running foot) that names the current part, a letter with indented address lines and a ruled table. In both directions the
// command line finds every seeded edit with at most one entry that explains none, never fewer
// edits or more such entries than pdftotext and difflib; the window's road (both PDFs rebuilt as
// Word files, then compared) gives the same entries; and a rebuilt file holds pdftotext's words
// of its PDF in their order, none glued to another.
TEST(PdfLayoutsatz, OwnLayoutsAreReadAlikeOnTheCommandLineAndOnTheWindowsRoad) {
    if (!qt::have_program("soffice") || !qt::have_program("pdftotext") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno, or pdftotext, not installed; skipped";
    qt::ScratchDir ordner;
    const std::vector<std::string> arten = {"vertrag", "einschub", "einschub_12p5", "drei", "kopf", "fuss", "anschrift"};
    const nlohmann::json satz = layoutsatz(ordner.path(), arten);
    ASSERT_FALSE(satz.is_null());
    ASSERT_EQ(satz["arten"].size(), arten.size());
    quarvel::dienste_anbinden();
    faithful::beim_leser_anmelden();
    for (const auto& art : satz["arten"]) {
        const std::string name = art["name"];
        for (int richtung = 0; richtung < 2; ++richtung) {
            const std::string alt = richtung == 0 ? art["alt"] : art["neu"], neu = richtung == 0 ? art["neu"] : art["alt"];
            SCOPED_TRACE(name + (richtung == 0 ? " a -> b" : " b -> a"));
            const engine::CompareResult r = vergleichen(alt, neu);
            const Befund b = auswerten(r, art, richtung);
            EXPECT_LE(b.unerklaert, art["difflib"][static_cast<std::size_t>(richtung)]["unerklaert"].get<std::size_t>());

            fensterweg_wie_kommandozeile(r, alt, neu, ordner / (name + std::to_string(richtung)));
        }
        // Each PDF rebuilt as the window's road rebuilds it.
        for (const std::string& pdf : {art["alt"].get<std::string>(), art["neu"].get<std::string>()}) {
            SCOPED_TRACE(name + " rebuilt " + fs::path(pdf).filename().string());
            const fs::path docx = ordner / (name + "_" + fs::path(pdf).stem().string() + ".docx");
            faithful::build_docx_from_pdf(pdf, docx);
            // A running head is page furniture whose words change with the part: out of the text,
            // as the comparison reads it, the words every head shares in the header.
            const std::string laufkopf = art.value("laufkopf", "");
            EXPECT_EQ(leseworte(wordtext(docx, "word/document.xml")), koerperworte(pdf, laufkopf));
            // Lines of their own (an address set in indented lines) stay paragraphs of their own.
            const std::string koerper = wordtext(docx, "word/document.xml");
            for (const auto& z : art.value("zeilen", nlohmann::json::array())) {
                const auto absaetze = text::split(text::from_utf8(koerper), U"\n");
                EXPECT_TRUE(std::any_of(absaetze.begin(), absaetze.end(), [&](const auto& a) { return gefaltet(a) == gefaltet(text::from_utf8(z.get<std::string>())); }))
                    << z;
            }
            // The letter's ruled table (3.5, 8 and 3 cm wide) keeps its columns' widths on a
            // portrait page.
            if (name == "anschrift") {
                const std::string xml = teil_xml(docx, "word/document.xml");
                EXPECT_EQ(xml.find("w:orient=\"landscape\""), std::string::npos);
                std::vector<double> breiten;
                const std::regex spalte("<w:gridCol w:w=\"(\\d+)\"/>");
                for (auto it = std::sregex_iterator(xml.begin(), xml.end(), spalte); it != std::sregex_iterator(); ++it)
                    breiten.push_back(std::stod((*it)[1].str()) / 567.0);
                EXPECT_EQ(breiten.size(), 3u);
                for (std::size_t i = 0; i < std::min<std::size_t>(breiten.size(), 3); ++i)
                    EXPECT_NEAR(breiten[i], (std::array<double, 3>{3.5, 8.0, 3.0})[i], 0.2);
            }
            if (!laufkopf.empty()) {
                EXPECT_EQ(leseworte(wordtext(docx, "word/header1.xml") + wordtext(docx, "word/footer1.xml")),
                          leseworte(laufkopf.substr(0, laufkopf.rfind(' ', laufkopf.size() - 2))));
            }
        }
    }
    reading::gitterfinder_eintragen({});
}

// Tables ruled only above and below their rows, one also framed about them (tools/pdf_layoutsatz.py
// "reihen" and "rahmen": LibreOffice's default cell padding, no rule between the columns, the
// descriptions wrapping over two lines): the command line reads each row cell by cell, so that an
// edit inside a wrapped cell is one entry, every edit found and none unexplained in both
// directions; the window's road (both PDFs rebuilt as Word files, then compared) gives the same
// entries; and a rebuilt file holds pdftotext's words of its PDF in their order, a wrapped cell as
// one paragraph. Neighbours: two cells wrapping side by side in a row are read cell by cell too,
// a word a narrow cell broke at a character reads whole on both roads, and in a row whose cells
// all wrap and two of them hold the same text, an edit in one of them is an entry of that cell
// alone, as the window's road gives it.
TEST(PdfLayoutsatz, TablesRuledBetweenTheirRowsOnlyAreReadCellByCellOnBothRoads) {
    if (!layoutsatz_moeglich()) GTEST_SKIP() << "LibreOffice with python3-uno, or pdftotext, not installed; skipped";
    qt::ScratchDir ordner;
    // and neighbours: two descriptions wrapping side by side (three and four columns), and a
    // column 2 cm wide whose "Maintenance" breaks at a character; three columns all wrapping, the
    // first and the last of the same texts
    const nlohmann::json satz = layoutsatz_gelesen(ordner.path(), {"reihen", "rahmen", "312l", "402r", "43l", "w3012l"});
    ASSERT_FALSE(satz.is_null());
    for (const auto& art : satz["arten"]) {
        const std::string name = art["name"];
        beide_wege_ohne_unerklaertes(art, ordner.path());
        // the command line joins a word the narrow column broke at a character, as the rebuild does
        const auto paar = kommandozeile::paar_lesen(art["alt"].get<std::string>(), art["neu"].get<std::string>(), "en");
        for (const reading::ExtractedDocument* d : {&paar.alt, &paar.neu}) {
            const std::vector<std::u32string> w = worte(text::join(d->paragraphs, U"\n"));
            EXPECT_EQ(std::count(w.begin(), w.end(), U"Maintenan"), 0) << name;
        }
        for (const std::string& pdf : {art["alt"].get<std::string>(), art["neu"].get<std::string>()}) {
            SCOPED_TRACE(name + " rebuilt " + fs::path(pdf).filename().string());
            const fs::path docx = ordner / (name + "_" + fs::path(pdf).stem().string() + ".docx");
            faithful::build_docx_from_pdf(pdf, docx);
            // a word the narrow column broke at a character comes back whole
            std::vector<std::string> erwartet = koerperworte(pdf, "");
            for (std::size_t k = 0; k + 1 < erwartet.size(); ++k)
                if (erwartet[k] + erwartet[k + 1] == "Maintenance") {
                    erwartet[k] = "Maintenance";
                    erwartet.erase(erwartet.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                }
            EXPECT_EQ(leseworte(wordtext(docx, "word/document.xml")), erwartet);
            // a wrapped cell is one paragraph of its own, as the comparison reads it
            const auto absaetze = text::split(text::from_utf8(wordtext(docx, "word/document.xml")), U"\n");
            const std::u32string zelle = U"Checks the moorings and the fenders of every berth on the eastern quay before the ships arrive";
            EXPECT_TRUE(std::any_of(absaetze.begin(), absaetze.end(), [&](const auto& a) { return gefaltet(a) == zelle; }));
        }
    }
    reading::gitterfinder_eintragen({});
}

// The same tables where the columns only narrow gaps part, or where most rows are single lines:
// eng_gross, the tightly padded table framed and ruled between its rows at 12.5 points, whose
// gaps between columns are narrower than the rows-only search takes (the rebuild found them by
// the white space through the lines, the command line read three columns as one: "Night watch
// Guards ... 64 company"); f5l, five columns of short labels whose first and last hold the same
// words, only its narrow last column breaking words (read across the page each single-line row
// was one paragraph, and an edit of the first cell, its word standing in the last cell too, read
// as not found). Both roads read each cell alone.
TEST(PdfLayoutsatz, TablesOfNarrowGapsOrSingleLineRowsAreReadCellByCellOnBothRoads) {
    if (!layoutsatz_moeglich()) GTEST_SKIP() << "LibreOffice with python3-uno, or pdftotext, not installed; skipped";
    qt::ScratchDir ordner;
    const nlohmann::json satz = layoutsatz_gelesen(ordner.path(), {"eng_gross", "f5l"});
    ASSERT_FALSE(satz.is_null());
    for (const auto& art : satz["arten"]) {
        const std::string name = art["name"];
        beide_wege_ohne_unerklaertes(art, ordner.path());
        const auto paar = kommandozeile::paar_lesen(art["alt"].get<std::string>(), art["neu"].get<std::string>(), "en");
        const std::u32string zelle = name == "f5l" ? U"Cleaning\tContractor\t18\tFriday\tCleaning" : U"\tNight watch company\t";
        bool gefunden = false;
        for (std::size_t i = 0; i < paar.alt.paragraphs.size(); ++i)
            if (paar.alt.paragraphs[i].find(zelle) != std::u32string::npos) gefunden = paar.alt.formats[i].zellen;
        EXPECT_TRUE(gefunden) << name;
    }
    reading::gitterfinder_eintragen({});
}

// How often a word stands in a text, the punctuation around words left out.
static std::size_t wie_oft(std::u32string_view t, const std::string& wort) {
    const std::vector<std::u32string> w = worte(t);
    return static_cast<std::size_t>(std::count(w.begin(), w.end(), text::from_utf8(wort)));
}

// Hyphens at line ends (tools/pdf_layoutsatz.py): compounds with a first half of one to three
// letters ("on-duty", "e-mail", "by-law") broken at their hyphen in the cells of a ruled table and
// in the lines of a text, in a document whose typesetter divides no word; and ordinary words
// divided at line ends, each standing whole elsewhere in its document. The two versions wrap
// differently. Both readings of each version and the rebuilt Word files spell the words as the
// source does, and wrapping alone gives no entry.
TEST(PdfLayoutsatz, HyphensAtLineEndsReadAsTheSourceSpellsThem) {
    if (!layoutsatz_moeglich()) GTEST_SKIP() << "LibreOffice with python3-uno, or pdftotext, not installed; skipped";
    qt::ScratchDir ordner;
    const nlohmann::json satz = layoutsatz_gelesen(ordner.path(), {"trennung", "silben"});
    ASSERT_FALSE(satz.is_null());
    for (const auto& art : satz["arten"]) {
        const std::string name = art["name"];
        // the window's road: the rebuilt files keep the paragraphs and cells as read here
        beide_wege_ohne_unerklaertes(art, ordner.path());
        auto paar = kommandozeile::paar_lesen(art["alt"].get<std::string>(), art["neu"].get<std::string>(), "de");
        reading::trennungen_angleichen(paar.alt, paar.neu);
        for (const reading::ExtractedDocument* d : {&paar.alt, &paar.neu}) {
            const std::u32string text = text::join(d->paragraphs, U"\n");
            for (const auto& w : art["quellwoerter"]) EXPECT_EQ(wie_oft(text, w), 2u) << name << ": " << w << "\n" << text::to_utf8(text);
        }
        for (const std::string& pdf : {art["alt"].get<std::string>(), art["neu"].get<std::string>()}) {
            SCOPED_TRACE(name + " rebuilt " + fs::path(pdf).filename().string());
            const fs::path docx = ordner / (name + "_" + fs::path(pdf).stem().string() + ".docx");
            faithful::build_docx_from_pdf(pdf, docx);
            const std::u32string text = text::from_utf8(wordtext(docx, "word/document.xml"));
            for (const auto& w : art["quellwoerter"]) {
                const std::string wort = w;
                std::string ohne = wort;
                std::erase(ohne, '-');
                EXPECT_EQ(wie_oft(text, ohne), ohne == wort ? 2u : 0u) << wort << "\n" << text::to_utf8(text);
                if (name == "trennung") {
                    // a wrapped cell is one paragraph, as the comparison reads it
                    const auto absaetze = text::split(text, U"\n");
                    const std::u32string zelle = text::from_utf8("the " + wort + " staff of the port");
                    EXPECT_TRUE(std::any_of(absaetze.begin(), absaetze.end(), [&](const auto& a) { return gefaltet(a) == zelle; }))
                        << wort << "\n" << text::to_utf8(text);
                }
            }
        }
    }
    reading::gitterfinder_eintragen({});
}
