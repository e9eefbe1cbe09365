// The worksheet parts of the annotated copy, read as a stream.
#include "quarvel/spreadsheet/kopie_strom.hpp"

#include <cstdio>
#include <ostream>
#include <random>

#include "quarvel/spreadsheet/formelform.hpp"

namespace quarvel::spreadsheet::kopie {

namespace {

using Art = xml::StreamReader::Kind;

bool ist(const xml::StreamReader& l, std::string_view name) {
    return l.kind() == Art::Element && l.name() == name && l.ns() == NS_MAIN;
}

// Moves the reader to the root element, which must be a worksheet.
void zur_wurzel(xml::StreamReader& l) {
    while (l.next())
        if (l.kind() == Art::Element) break;
    if (!ist(l, "worksheet")) throw KopieFehler("Blatt in unbekannter Form");
}

// The number of a row: its own, else the one after the row before.
int nummer(const std::optional<std::string>& r, int vorige) {
    const int n = zahl(r, vorige + 1);
    if (n < 1 || n > MAX_ZEILE) throw KopieFehler("Zeile ausserhalb des Blattes");
    return n;
}

// A name no part can hold by chance.
std::string zufallsname() {
    std::random_device zufall;
    char puffer[40];
    std::snprintf(puffer, sizeof puffer, "semvora_zeilen_%08x%08x", zufall(), zufall());
    return puffer;
}

// The tree written with the rows past it where they belong: at the end of the sheet data, where
// a mark of its own stands while the tree is written.
void schreiben(const Paket& p, const std::string& teil, int bis, const Zeilenschritt& schritt, xml::Document& baum,
               std::ostream& aus) {
    xml::Node daten = baum.root().child(NS_MAIN, "sheetData");
    if (!daten) throw KopieFehler("Blatt in unbekannter Form");
    const std::string marke = zufallsname();
    xml::Node stelle = daten.append_element("", marke);
    const std::string text = baum.to_string();
    stelle.remove();
    const std::string zeichen = "<" + marke + "/>";
    const std::size_t ort = text.find(zeichen);
    if (ort == std::string::npos || text.find(zeichen, ort + 1) != std::string::npos)
        throw KopieFehler("Blatt nicht schreibbar: " + teil);
    aus.write(text.data(), static_cast<std::streamsize>(ort));

    // The rows again, from the first one past the tree: each copied into a frame with the root's
    // declarations, changed, written and freed.
    const auto leser = p.strom(teil);
    xml::StreamReader& l = *leser;
    zur_wurzel(l);
    xml::Document rahmen = xml::Document::with_root_like(l.current());
    for (bool da = !l.is_empty_element() && l.next(); da && l.depth() == 1; da = l.skip()) {
        if (!ist(l, "sheetData")) continue;
        xml::Node zeilen = rahmen.root().append_copy(l.current(), false);
        int r = 0;
        bool rest = false;
        if (!l.is_empty_element())
            for (bool drin = l.next(); drin && l.depth() == 2; drin = l.skip()) {
                const bool zeile = ist(l, "row");
                if (zeile) {
                    r = nummer(l.attr("r"), r);
                    rest = rest || r > bis;
                }
                if (!rest || l.kind() == Art::EndElement) continue;
                xml::Node kopie = zeilen.append_copy(l.expand());
                if (zeile) schritt(kopie, r);
                const std::string m = kopie.markup();
                aus.write(m.data(), static_cast<std::streamsize>(m.size()));
                const xml::Detached weg = kopie.detach();
            }
        break;
    }
    aus.write(text.data() + ort + zeichen.size(), static_cast<std::streamsize>(text.size() - ort - zeichen.size()));
}

}  // namespace

xml::Document& blatt_lesen(Paket& p, const std::string& teil, int bis, const Zeilensicht& sehen, Zeilenschritt schritt) {
    const auto leser = p.strom(teil);
    xml::StreamReader& l = *leser;
    zur_wurzel(l);
    xml::Document doc = xml::Document::with_root_like(l.current());
    xml::Node wurzel = doc.root();
    bool rest = false;
    for (bool da = !l.is_empty_element() && l.next(); da && l.depth() == 1; da = l.skip()) {
        if (l.kind() == Art::EndElement) continue;
        if (!ist(l, "sheetData")) {
            wurzel.append_copy(l.expand());
            continue;
        }
        xml::Node daten = wurzel.append_copy(l.current(), false);
        if (l.is_empty_element()) continue;
        int r = 0;
        for (bool drin = l.next(); drin && l.depth() == 2; drin = l.skip()) {
            if (l.kind() == Art::EndElement) continue;
            const xml::Node n = l.expand();
            if (!n.is(NS_MAIN, "row")) {
                if (!rest) daten.append_copy(n);
                continue;
            }
            r = nummer(n.attr("r"), r);
            if (r > bis) rest = true;
            else if (rest) throw KopieFehler("Zeilen nicht in aufsteigender Folge");
            if (rest) sehen(n, r, false);
            else sehen(daten.append_copy(n), r, true);
        }
    }
    if (!rest) {
        p.setzen(teil, std::move(doc));
    } else {
        const Paket* paket = &p;
        p.setzen(teil, std::move(doc),
                 [paket, teil, bis, schritt = std::move(schritt)](xml::Document& baum, std::ostream& aus) {
                     schreiben(*paket, teil, bis, schritt, baum, aus);
                 });
    }
    return p.xml(teil);
}

}  // namespace quarvel::spreadsheet::kopie
