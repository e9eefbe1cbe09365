// Foreign document text through the page layout and the finishing pass: the input is cut at NUL
// bytes into stretches; the first byte of each stretch chooses its style (size, bold, italic,
// decorations, a destination placed at it, a link to the previous one, a line or page break after
// it) and the rest is its text, valid UTF-8 or not. The stretches become paragraphs of a narrow
// page, the cells of a table, and plain strings in cells covering several rows on backgrounds,
// which are laid out, drawn, given bars as artifacts and finished.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_write.hpp"

namespace {

using namespace quarvel::layout;

Stueck stueck(std::string_view roh, int nummer) {
    Stueck s;
    const unsigned char art = roh.empty() ? 0 : static_cast<unsigned char>(roh.front());
    s.text = std::string(roh.empty() ? roh : roh.substr(1));
    if (art & 1) s.zeichen.fett = true;
    if (art & 2) s.zeichen.kursiv = true;
    if (art & 4) s.zeichen.unterstrich = static_cast<Linie>((art >> 4) & 3);
    if (art & 8) s.zeichen.durchstrich = static_cast<Linie>((art >> 6) & 3);
    if (art & 16) s.zeichen.groesse = 2 + (art % 40);
    if (art & 32) s.ziel = "z" + std::to_string(nummer);
    if ((art & 64) && nummer > 0) s.zeichen.verweis = "z" + std::to_string(nummer - 1);
    if (art & 128) s.zeichen.hintergrund = Farbe{1, 1, 0};
    s.zeichen.hebung = (art % 7) - 3;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<Stueck> stuecke;
    while (!rest.empty() && stuecke.size() < 64) {
        const std::size_t pos = rest.find('\0');
        stuecke.push_back(stueck(rest.substr(0, pos), static_cast<int>(stuecke.size())));
        if (pos == std::string_view::npos) break;
        rest.remove_prefix(pos + 1);
    }
    Story story;
    Absatzstil stil;
    stil.ausrichtung = static_cast<Ausrichtung>(size % 4);
    stil.einzug_erste = static_cast<double>(size % 50) - 25;
    Text absatz;
    std::vector<Tabellenzeile> zeilen;
    for (std::size_t i = 0; i < stuecke.size(); ++i) {
        absatz.push_back(stuecke[i]);
        if (i % 3 == 2) {
            auto a = std::make_shared<Absatz>(absatz, stil);
            a->gliederung.push_back({"Titel", "z" + std::to_string(i), static_cast<int>(i % 3), i % 2 == 0});
            a->nachher = [](Leinwand& l, const Absatzbild& b) {
                l.artefakt_beginn();
                l.strichfarbe(Farbe{1, 0, 0});
                l.linie(b.x - 12, b.y, b.x - 12, b.y + b.hoehe);
                l.artefakt_ende();
            };
            story.push_back(a);
            if (stuecke[i].text.size() % 5 == 0) story.push_back(std::make_shared<Seitenumbruch>());
            absatz.clear();
        }
        zeilen.push_back({Zelle{{std::make_shared<Absatz>(Text{stuecke[i]}, stil)}, 1 + static_cast<int>(i % 2)},
                          Zelle{{std::make_shared<Absatz>(Text{stuecke[i]}, stil)}, 1}});
    }
    story.push_back(std::make_shared<Absatz>(absatz, stil));
    Tabellenstil ts;
    ts.gitter = 0.4;
    ts.polster_oben = 1;
    story.push_back(std::make_shared<Tabelle>(zeilen, std::vector<double>{60, 40, 30}, ts, 1));
    // The same texts as plain strings in cells covering up to three rows, on backgrounds.
    std::vector<Tabellenzeile> schlicht;
    std::vector<Hintergrund> flaechen;
    for (std::size_t i = 0; i < stuecke.size(); ++i) {
        Zelle a;
        a.schlicht = Schlicht{.text = stuecke[i].text,
                              .fett = stuecke[i].zeichen.fett.value_or(false),
                              .lage = static_cast<Ausrichtung>(i % 4),
                              .unterstrichen = i % 2 == 0,
                              .durchgestrichen = i % 3 == 0};
        a.zeilen = 1 + static_cast<int>(i % 3);
        a.ziele = {"s" + std::to_string(i)};
        schlicht.push_back({a, Zelle{{std::make_shared<Absatz>(Text{stuecke[i]}, stil)}, 1}});
        if (i % 4 == 0) flaechen.push_back({i, i + 2, i % 2, 1 + i % 3, Farbe{0.9, 0.9, 1}});
    }
    story.push_back(std::make_shared<Tabelle>(schlicht, std::vector<double>{50, 50}, ts, 1, flaechen));
    try {
        const Satzergebnis satz = setzen(story, seitenvorlage(300, 400, 30, 30, 30, 30));
        quarvel::pdf_write::fertigstellen(satz.pdf, satz.zusaetze);
    } catch (const LayoutFehler&) {
        // A cell larger than a page: the writers take their emergency road.
    }
    return 0;
}
