// One pair, one count: the same pair through every road a user can take (the main command line,
// whose Word output comes from the native Word build; the machine command line's JSON and the
// window's worker with only the PDF, both from reading and comparison; the batch; the chain) gives
// the same entries and the same count. The pairs change a sentence and a link's wording, once with
// the link's character style changed beside it (a change the reader sees only by the style's name,
// since it does not resolve a style's colour and underline).
#include <map>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/fensterlauf.hpp"
#include "quarvel/app/maschinen_cli.hpp"
#include "quarvel/app/stapel_cli.hpp"
#include "quarvel/frame/certificate.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using json = nlohmann::ordered_json;

namespace {

using Eintrag = std::tuple<std::string, std::string, std::string>;  // kind, old text, new text

const std::string STILE =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/><w:rPr><w:color "
    "w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Internetverknpfung\"><w:name w:val=\"Internet Link\"/><w:rPr><w:color "
    "w:val=\"000080\"/><w:u w:val=\"single\"/></w:rPr></w:style>";
const std::string LINK_REL =
    "<Relationship Id=\"rIdL\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://example.org/bedingungen\" TargetMode=\"External\"/>";

std::string lauf(const std::string& text, const std::string& stil) {
    return "<w:r>" + (stil.empty() ? "" : "<w:rPr><w:rStyle w:val=\"" + stil + "\"/></w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Three paragraphs: the first gains a sentence in the revised version, the second holds the link.
void dokument(const fs::path& pfad, bool neu, const std::string& linkstil) {
    const std::string erster = "Der Mieter zahlt monatlich fuenfhundert Euro Miete.";
    const std::string body =
        qt::absatz(neu ? erster + " Die Miete ist im Voraus faellig." : erster) + "<w:p>" +
        lauf("Die Bedingungen stehen auf ", "") + "<w:hyperlink r:id=\"rIdL\">" +
        lauf(neu ? "unserer neuen Webseite" : "unserer Seite", linkstil) + "</w:hyperlink>" + lauf(" im Netz.", "") +
        "</w:p>" + qt::absatz("Nebenkosten werden jaehrlich abgerechnet.");
    qt::docx_schreiben(pfad, {.body = body, .styles = STILE, .rels = LINK_REL});
}

std::vector<Eintrag> eintraege(const json& liste) {
    std::vector<Eintrag> aus;
    for (const json& e : liste) aus.emplace_back(e["art"], e["alt"], e["neu"]);
    return aus;
}

class EinPaar : public ::testing::Test {
protected:
    void SetUp() override { quarvel::schluesselordner_festlegen(scratch_ / "schluessel"); }
    void TearDown() override { quarvel::schluesselordner_festlegen({}); }
    qt::ScratchDir scratch_;
    qt::TempWurzel temp_{scratch_ / "tmp"};
    qt::LogOrdner log_{scratch_ / "diag"};
};

}  // namespace

TEST_F(EinPaar, EveryRoadGivesTheSameEntriesAndCount) {
    struct Fall {
        std::string name, stil_alt, stil_neu;
        std::size_t formate;  // format entries expected
    };
    const std::vector<Fall> faelle = {
        {"gleicher Stil", "Hyperlink", "Hyperlink", 0},
        {"Stil hinzugekommen", "", "Hyperlink", 1},
        {"Stil gewechselt", "Internetverknpfung", "Hyperlink", 1},
    };
    int nr = 0;
    for (const Fall& f : faelle) {
        const fs::path ordner = scratch_ / ("fall" + std::to_string(++nr));
        const fs::path alt_ordner = ordner / "alt", neu_ordner = ordner / "neu";
        fs::create_directories(alt_ordner);
        fs::create_directories(neu_ordner);
        const fs::path a = alt_ordner / "Vertrag.docx", b = neu_ordner / "Vertrag.docx";
        dokument(a, false, f.stil_alt);
        dokument(b, true, f.stil_neu);

        // the main command line with the Word output: the native Word build
        std::ostringstream out, err;
        const fs::path haupt_json = ordner / "haupt.json";
        ASSERT_EQ(quarvel::kommandozeile::_cli({a.string(), b.string(), "--docx", "-o", (ordner / "haupt").string(),
                                                "--json-out", haupt_json.string()},
                                               out, err),
                  0)
            << out.str() << err.str();
        const json haupt = json::parse(qt::read_file(haupt_json));
        const std::vector<Eintrag> soll = eintraege(haupt["abweichungen"]);
        std::size_t formate = 0;
        for (const Eintrag& e : soll) formate += std::get<0>(e) == "format";
        EXPECT_EQ(formate, f.formate) << f.name << "\n" << haupt.dump(1);
        EXPECT_EQ(haupt["anzahl_abweichungen"], soll.size());

        // the machine command line's JSON alone: reading and comparison
        std::ostringstream mout, merr;
        ASSERT_EQ(quarvel::maschinen_cli::main({a.string(), b.string(), "--json"}, mout, merr), 0) << merr.str();
        const json maschine = json::parse(mout.str());
        EXPECT_EQ(eintraege(maschine["abweichungen"]), soll) << f.name;
        EXPECT_EQ(maschine["zusammenfassung"]["anzahl_abweichungen"], soll.size()) << f.name;
        EXPECT_EQ(maschine["zusammenfassung"]["formataenderungen"], haupt["formataenderungen"]) << f.name;

        // the window's worker with the PDF alone
        quarvel::gui::Fensterauftrag fa;
        fa.alt = a;
        fa.neu = b;
        fa.pdf = true;
        fa.ordner = ordner / "fenster";
        fa.basis = "Ergebnis";
        fs::create_directories(fa.ordner);
        const quarvel::gui::Fensterausgang fenster =
            quarvel::lauf::fensterlauf(fa, [](int, const std::string&) {}, [] { return false; });
        const auto* r = std::get_if<quarvel::engine::CompareResult>(&fenster.ergebnis);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(eintraege(quarvel::kommandozeile::dokument_json(*r, a, b)["abweichungen"]), soll) << f.name;
        EXPECT_EQ(r->format_changes, haupt["formataenderungen"].get<long>()) << f.name;

        // the batch, with Word reports and with PDF reports
        for (const std::string format : {"docx", "pdf"}) {
            std::ostringstream sout, serr;
            std::istringstream ein;
            ASSERT_EQ(quarvel::stapel_cli::main({alt_ordner.string(), neu_ordner.string(), "--ja", "--json", "--format",
                                                 format, "--out", (ordner / ("stapel_" + format)).string()},
                                                "stapel", {.out = sout, .err = serr, .in = ein, .terminal = false}),
                      0)
                << serr.str();
            const json stapel = json::parse(sout.str());
            ASSERT_EQ(stapel["paare"].size(), 1u);
            EXPECT_EQ(stapel["paare"][0]["anzahl_abweichungen"], soll.size()) << f.name << " " << format;
        }

        // the chain of the two versions: its changed places are the wording's entries
        std::ostringstream kout, kerr;
        std::istringstream ein;
        ASSERT_EQ(quarvel::stapel_cli::main({a.string(), b.string(), "--reihenfolge", "--json", "--out",
                                             (ordner / "kette").string()},
                                            "kette", {.out = kout, .err = kerr, .in = ein, .terminal = false}),
                  0)
            << kerr.str();
        EXPECT_EQ(json::parse(kout.str())["geaenderte_stellen"], soll.size() - formate) << f.name;
    }
}
