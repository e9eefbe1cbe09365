/*
 * Builds a map from a PDF's internal font names to family, bold and italic, and answers look-ups
 * in it. Reading runs from aus_qpdf through Rundgang, which walks page resources and nested forms,
 * to schrift_eintragen, which asks the embedded font file first and the descriptor when that file
 * gives nothing. zuordnung puts a mutex-guarded cache shared by all threads in front of this
 * reading. SchriftenAus or setzen has to make a map active before familie, ist_fett and ist_kursiv
 * can find anything, because they look only in the thread's own t_aktiv.
 */
#include "quarvel/reading/schriftnamen.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "quarvel/base/codepage.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

// index_ holds positions in eintraege_, so size() is taken before the append. Entries are never
// removed or reordered; doing so would leave the stored positions pointing at the wrong fonts.
bool Schriftzuordnung::einfuegen(const std::string& name, Schnitt schnitt) {
    if (index_.count(name)) return false;
    index_.emplace(name, eintraege_.size());
    eintraege_.emplace_back(name, std::move(schnitt));
    return true;
}

// The pointer leads into the vector and holds only until the next einfuegen, which may move the
// entries.
const Schnitt* Schriftzuordnung::finden(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &eintraege_[it->second].second;
}

namespace {

constexpr std::size_t SPEICHER_MAX = 16;
constexpr int HOECHSTE_TIEFE = 4;  // resource dictionaries below the page that are visited

// Collects a decoded stream and refuses to grow beyond the limit for font files.
class Schriftdatei : public Pipeline {
public:
    explicit Schriftdatei(std::string& ziel) : Pipeline("schriftdatei", nullptr), ziel_(ziel) {}
    void write(unsigned char const* daten, size_t laenge) override {
        // Comparing with the room left, not with a sum, cannot overflow; ziel_ starts empty and
        // never passes the limit, so the subtraction cannot wrap either. The exception stops the
        // decoding before an oversized stream is held in memory.
        if (laenge > pdf::SCHRIFTDATEI_HOECHSTENS - ziel_.size()) throw std::length_error("Schriftdatei zu gross");
        ziel_.append(reinterpret_cast<const char*>(daten), laenge);
    }
    // This is the end of the chain: there is no next pipeline to tell, and the bytes are already
    // in ziel_.
    void finish() override {}

private:
    // Belongs to the caller and has to outlive the pipeline.
    std::string& ziel_;
};

// The first non-empty English name record of the id (Mac Roman or Windows US English), else
// the last one that can be decoded.
std::string namenseintrag(FT_Face face, FT_UShort id) {
    std::string englisch, irgendeiner;
    const FT_UInt anzahl = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < anzahl; ++i) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != id) continue;
        // The record is not null-terminated; string_len counts bytes, not characters.
        const std::string_view bytes(reinterpret_cast<const char*>(n.string), n.string_len);
        std::optional<std::u32string> wert;
        // Unicode and Windows records hold big-endian UTF-16. Records of other platforms or
        // encodings leave wert empty and are skipped.
        if (n.platform_id == TT_PLATFORM_APPLE_UNICODE || n.platform_id == TT_PLATFORM_MICROSOFT)
            wert = codepage::decode(bytes, "UTF-16BE");
        else if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN)
            wert = codepage::decode(bytes, "macintosh");
        if (!wert) continue;
        // Overwritten by each decodable record, so without an English one the last of them is
        // returned.
        irgendeiner = text::to_utf8(*wert);
        if ((n.platform_id == TT_PLATFORM_MACINTOSH && n.language_id == TT_MAC_LANGID_ENGLISH) ||
            (n.platform_id == TT_PLATFORM_MICROSOFT && n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES)) {
            englisch = irgendeiner;
            break;
        }
    }
    return englisch.empty() ? irgendeiner : englisch;
}

std::string klein(std::string_view s) { return text::to_utf8(text::lower(text::from_utf8(s))); }

bool enthaelt(std::string_view s, std::initializer_list<std::string_view> teile) {
    for (std::string_view t : teile)
        if (s.find(t) != std::string_view::npos) return true;
    return false;
}

// Family, bold and italic from the name table and style bits of a font file; nothing when the
// file cannot be opened or names no usable family.
std::optional<Schnitt> namen_aus_schriftdatei(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    FT_Library bibliothek = nullptr;
    if (FT_Init_FreeType(&bibliothek) != 0) return std::nullopt;
    // Declared before the face's guard so that it is destroyed after it: FT_Done_FreeType also
    // frees the faces still open, and closing a face after that would touch freed memory.
    const std::unique_ptr<std::remove_pointer_t<FT_Library>, decltype(&FT_Done_FreeType)> bib(bibliothek, FT_Done_FreeType);
    FT_Face face = nullptr;
    // FreeType reads from the caller's buffer without copying it, so bytes has to stay unchanged
    // until the face is closed.
    if (FT_New_Memory_Face(bibliothek, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0,
                           &face) != 0)
        return std::nullopt;
    const std::unique_ptr<std::remove_pointer_t<FT_Face>, decltype(&FT_Done_Face)> f(face, FT_Done_Face);

    // The typographic family comes first because the older family record often contains part of
    // the cut. A name of blanks alone counts as missing.
    std::string familie = namenseintrag(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (text::strip(text::from_utf8(familie)).empty()) familie = namenseintrag(face, TT_NAME_ID_FONT_FAMILY);
    familie = text::to_utf8(text::strip(text::from_utf8(familie)));
    std::string unterfamilie = namenseintrag(face, TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
    if (text::strip(text::from_utf8(unterfamilie)).empty()) unterfamilie = namenseintrag(face, TT_NAME_ID_FONT_SUBFAMILY);

    Schnitt s;
    // Mac_Style has bold in bit 0 and italic in bit 1. The later steps only add to these two flags
    // and never clear them.
    if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))) {
        s.fett = head->Mac_Style & 1;
        s.kursiv = head->Mac_Style & 2;
    }
    if (!(s.fett && s.kursiv)) {
        const std::string u = klein(unterfamilie);
        // A substring test, so "semibold" and "extrabold" count as bold too.
        if (!s.fett && enthaelt(u, {"bold", "black", "heavy"})) s.fett = true;
        if (!s.kursiv && enthaelt(u, {"italic", "oblique"})) s.kursiv = true;
    }
    // fsSelection has bold in bit 5 (32). FreeType marks a missing OS/2 table with version 0xFFFF,
    // whose fields say nothing.
    if (!s.fett)
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
            s.fett = os2->fsSelection & 32;

    // Returning nothing also gives up the style bits found above; schrift_eintragen then turns to
    // the descriptor.
    if (familie.empty()) return std::nullopt;
    std::u32string name = text::from_utf8(familie);
    // Takes off a subset prefix of exactly six characters: "ABCDEF+Verdana" has its "+" at
    // position 6, and erasing 7 characters leaves "Verdana".
    if (name.find(U'+') == 6) name.erase(0, 7);
    static const std::map<std::string, std::pair<bool, bool>, std::less<>> SCHNITT_WORTE = {
        {"bold", {true, false}},     {"italic", {false, true}},    {"oblique", {false, true}},
        {"regular", {false, false}}, {"heavy", {true, false}},     {"semibold", {true, false}},
        {"demibold", {true, false}}, {"extrabold", {true, false}}, {"ultrabold", {true, false}},
        {"bolditalic", {true, true}}};
    std::vector<std::u32string> worte = text::split(name);
    // Takes cut words off the end while another word remains, so a family called just "Bold" keeps
    // its name. "Verdana Bold Italic" sets italic, then bold, and leaves "Verdana"; "Regular" is
    // dropped without changing a flag.
    while (worte.size() > 1) {
        const auto it = SCHNITT_WORTE.find(text::to_utf8(text::lower(worte.back())));
        if (it == SCHNITT_WORTE.end()) break;
        s.fett = s.fett || it->second.first;
        s.kursiv = s.kursiv || it->second.second;
        worte.pop_back();
    }
    const std::u32string ergebnis = text::join(worte, U" ");
    // The limit counts code points, not UTF-8 bytes.
    if (ergebnis.empty() || ergebnis.size() > 64) return std::nullopt;
    s.familie = text::to_utf8(ergebnis);
    return s;
}

// The flags, weight and italic angle of a font descriptor, added to bold and italic.
void flags_schnitt(QPDFObjectHandle deskriptor, Schnitt& s) {
    try {
        auto flags = deskriptor.getKey("/Flags");
        // 64 is the italic bit of the PDF descriptor flags.
        if (flags.isNumber() && (static_cast<long long>(flags.getNumericValue()) & 64)) s.kursiv = true;
    } catch (const std::exception&) {
        stille_ausnahme("schriftnamen._flags_schnitt:flags");
    }
    try {
        auto gewicht = deskriptor.getKey("/FontWeight");
        if (gewicht.isNumber() && gewicht.getNumericValue() >= 600) s.fett = true;
    } catch (const std::exception&) {
        stille_ausnahme("schriftnamen._flags_schnitt:weight");
    }
    try {
        auto winkel = deskriptor.getKey("/ItalicAngle");
        // Fonts leaning to the right have a negative angle, hence the absolute value: -12 counts
        // as italic, -3 does not.
        if (winkel.isNumber() && std::abs(winkel.getNumericValue()) >= 4.0) s.kursiv = true;
    } catch (const std::exception&) {
        stille_ausnahme("schriftnamen._flags_schnitt:angle");
    }
}

// The descriptors of a font: its own, then those of its descendant fonts.
std::vector<QPDFObjectHandle> deskriptoren(QPDFObjectHandle schrift) {
    std::vector<QPDFObjectHandle> liste;
    try {
        if (auto d = schrift.getKey("/FontDescriptor"); d.isDictionary()) liste.push_back(d);
    } catch (const std::exception&) {
        stille_ausnahme("schriftnamen._deskriptoren:eigen");
    }
    try {
        auto nachfahren = schrift.getKey("/DescendantFonts");
        if (nachfahren.isArray())
            for (int i = 0; i < nachfahren.getArrayNItems(); ++i) {
                try {
                    auto d = nachfahren.getArrayItem(i).getKey("/FontDescriptor");
                    if (d.isDictionary()) liste.push_back(d);
                } catch (const std::exception&) {
                    stille_ausnahme("schriftnamen._deskriptoren:nachfahre");
                }
            }
    } catch (const std::exception&) {
        stille_ausnahme("schriftnamen._deskriptoren:liste");
    }
    return liste;
}

// Tries the three keys under which a descriptor can embed a font program and returns the first
// stream that decodes. An empty string means there is none, which namen_aus_schriftdatei answers
// with nothing.
std::string schriftdatei(QPDFObjectHandle deskriptor) {
    for (const char* schluessel : {"/FontFile2", "/FontFile3", "/FontFile"}) {
        try {
            auto strom = deskriptor.getKey(schluessel);
            if (!strom.isStream()) continue;
            // Fresh for each key, so half-decoded bytes of a failed stream never mix with the next
            // one.
            std::string bytes;
            Schriftdatei ziel(bytes);
            bool versucht = false;
            // A false return means the stream had errors. Throwing sends it the same way as any
            // other failure: it is reported, and the next key is tried.
            if (!strom.pipeStreamData(&ziel, &versucht, 0, qpdf_dl_generalized, true))
                throw std::runtime_error("Schriftdatei nicht lesbar");
            return bytes;
        } catch (const std::exception&) {
            stille_ausnahme(std::string("schriftnamen._schriftdatei:") + (schluessel + 1));
        }
    }
    return {};
}

// Works out the cut of one font and enters it under its base font name. Exceptions from reading
// the name pass up to Rundgang, which skips that font.
void schrift_eintragen(QPDFObjectHandle schrift, Schriftzuordnung& z) {
    auto basis = schrift.getKey("/BaseFont");
    if (!basis.isName()) return;
    const std::string name = text::utf8_ohne_fehler(basis.getName().substr(1));
    // Checked before any font file is decoded: the first entry of a name stands, and repeated
    // names cost nothing.
    if (name.empty() || z.finden(name)) return;
    Schnitt s;
    for (QPDFObjectHandle d : deskriptoren(schrift)) {
        const std::string bytes = schriftdatei(d);
        // The file's answer replaces everything gathered so far, including flags from earlier
        // descriptors. Without one, the descriptor's flags are added and the loop goes on.
        if (auto aus_datei = namen_aus_schriftdatei(bytes)) {
            s = std::move(*aus_datei);
            break;
        }
        flags_schnitt(d, s);
    }
    // A font that yielded nothing gets no entry. Look-ups then report the name as unknown, not as
    // plain, and a later font object of the same name can still supply one.
    if (!s.familie.empty() || s.fett || s.kursiv) z.einfuegen(name, std::move(s));
}

// Walks the resource dictionaries of one PDF. An instance must not serve a second file, since
// besucht_ holds object numbers that are unique within one file only.
class Rundgang {
public:
    explicit Rundgang(Schriftzuordnung& z) : z_(z) {}

    void ressourcen(QPDFObjectHandle res, int tiefe) {
        // The page's own dictionary is depth 0. The limit also ends the recursion when forms refer
        // to each other in a circle.
        if (tiefe > HOECHSTE_TIEFE || !res.isDictionary()) return;
        try {
            if (auto fonts = res.getKey("/Font"); fonts.isDictionary())
                for (const std::string& k : fonts.getKeys()) {
                    try {
                        auto schrift = fonts.getKey(k);
                        if (!schrift.isDictionary() || !erstmals(schrift)) continue;
                        schrift_eintragen(schrift, z_);
                    } catch (const std::exception&) {
                        stille_ausnahme("schriftnamen._schriftobjekte:font");
                    }
                }
        } catch (const std::exception&) {
            stille_ausnahme("schriftnamen._schriftobjekte:font");
        }
        try {
            auto xobjekte = res.getKey("/XObject");
            if (!xobjekte.isDictionary()) return;
            for (const std::string& k : xobjekte.getKeys()) {
                try {
                    auto x = xobjekte.getKey(k);
                    if (!x.isStream()) continue;
                    auto unter = x.getDict().getKey("/Resources");
                    // Forms keep their fonts in their own resources; streams without such a
                    // dictionary, images for instance, end here.
                    if (unter.isDictionary()) ressourcen(unter, tiefe + 1);
                } catch (const std::exception&) {
                    stille_ausnahme("schriftnamen._schriftobjekte:xobj");
                }
            }
        } catch (const std::exception&) {
            stille_ausnahme("schriftnamen._schriftobjekte:xobjliste");
        }
    }

private:
    // Each font object once per file; direct objects have no number and are visited each time.
    bool erstmals(QPDFObjectHandle schrift) {
        try {
            const QPDFObjGen og = schrift.getObjGen();
            if (og.getObj() == 0) return true;
            return besucht_.insert({og.getObj(), og.getGen()}).second;
        } catch (const std::exception&) {
            stille_ausnahme("schriftnamen._schriftobjekte:objgen");
            // Without a number the font is treated as new. At worst it is read again, and the name
            // check in schrift_eintragen stops a second entry.
            return true;
        }
    }

    Schriftzuordnung& z_;
    std::set<std::pair<int, int>> besucht_;
};

// Both ways of loading share this; oeffnen has to load the document into the QPDF it is given. An
// exception that gets this far discards the partly filled map, whereas failures inside the
// resources are caught in Rundgang and keep it.
Schriftzuordnung aus_qpdf(const std::function<void(QPDF&)>& oeffnen) {
    Schriftzuordnung z;
    try {
        QPDF pdf;
        // Set before opening, because warnings can already arise while the file is parsed.
        pdf.setSuppressWarnings(true);
        oeffnen(pdf);
        Rundgang rundgang(z);
        // getAttribute also finds resources inherited from a parent node of the page tree.
        for (QPDFPageObjectHelper& seite : QPDFPageDocumentHelper(pdf).getAllPages())
            rundgang.ressourcen(seite.getAttribute("/Resources", false), 0);
    } catch (const std::exception&) {
        stille_ausnahme("schriftnamen.zuordnung_lesen");
        return {};
    }
    return z;
}

// sperre guards eintraege. The maps are shared and constant, so emptying the cache does not take a
// map away from a thread that still uses it.
struct Speicher {
    std::mutex sperre;
    std::map<Dateistand, std::shared_ptr<const Schriftzuordnung>> eintraege;
};

Speicher& speicher() {
    static Speicher s;
    return s;
}

// Null means that no map is active, and _aktiv then supplies an empty one.
thread_local std::shared_ptr<const Schriftzuordnung> t_aktiv;

// The keys of a name: trimmed, then without its subset prefix.
std::vector<std::string> schluessel(std::string_view fontname) {
    std::vector<std::string> k;
    const std::string name = text::to_utf8(text::strip(text::from_utf8(fontname)));
    if (name.empty()) return k;
    k.push_back(name);
    // More than 7 bytes means at least one character follows the "+". "FAAABG+Verdana" gives the
    // keys "FAAABG+Verdana" and "Verdana", in that order, since the map's own names include the
    // prefix.
    const bool praefix = name.size() > 7 && name[6] == '+' &&
                         std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
    if (praefix) k.push_back(name.substr(7));
    return k;
}

}  // namespace

Schriftzuordnung zuordnung_lesen(const fs::path& pdf_pfad) {
    return aus_qpdf([&](QPDF& pdf) { pdf.processFile(pdf_pfad.c_str()); });
}

Schriftzuordnung zuordnung_aus_speicher(std::string_view pdf_bytes) {
    // QPDF reads from the buffer without copying it. The copy outlives the QPDF object, which is
    // gone once aus_qpdf returns.
    const std::string kopie(pdf_bytes);
    return aus_qpdf([&](QPDF& pdf) { pdf.processMemoryFile("speicher", kopie.data(), kopie.size()); });
}

// The lock is held for the look-up and for storing, not while the PDF is read, so a slow file does
// not hold up other threads. Two threads may therefore read the same file at once; the later one
// replaces the stored map, and both results stay valid.
std::shared_ptr<const Schriftzuordnung> zuordnung(const fs::path& pdf_pfad) {
    const auto key = dateistand(pdf_pfad);
    // Without a key the file is read anew on each call and nothing is stored.
    if (!key) return std::make_shared<const Schriftzuordnung>(zuordnung_lesen(pdf_pfad));
    {
        std::lock_guard sperre(speicher().sperre);
        if (auto it = speicher().eintraege.find(*key); it != speicher().eintraege.end()) return it->second;
    }
    auto z = std::make_shared<const Schriftzuordnung>(zuordnung_lesen(pdf_pfad));
    std::lock_guard sperre(speicher().sperre);
    auto& eintraege = speicher().eintraege;
    // Replacing a key that another thread has stored meanwhile does not grow the map, so it must
    // not empty it.
    if (!eintraege.count(*key) && eintraege.size() >= SPEICHER_MAX) eintraege.clear();
    eintraege[*key] = z;
    return z;
}

// vorher_ is set before t_aktiv changes. If zuordnung throws, the assignment does not happen and
// the old map stays active.
SchriftenAus::SchriftenAus(const fs::path& pdf_pfad) : vorher_(t_aktiv) { t_aktiv = zuordnung(pdf_pfad); }
// Has to run on the thread that built the object, as t_aktiv is a separate variable in each
// thread.
SchriftenAus::~SchriftenAus() { t_aktiv = std::move(vorher_); }

// The reference holds until the thread's active map is changed; after that the map may be gone.
const Schriftzuordnung& _aktiv() {
    static const Schriftzuordnung leer;
    return t_aktiv ? *t_aktiv : leer;
}

std::optional<std::string> familie(std::string_view fontname) {
    const Schriftzuordnung& z = _aktiv();
    if (z.empty()) return std::nullopt;
    // An entry without a family does not end the search, unlike in ist_fett and ist_kursiv, where
    // the first entry found decides even when its flag is false.
    for (const std::string& k : schluessel(fontname))
        if (const Schnitt* s = z.finden(k); s && !s->familie.empty()) return s->familie;
    return std::nullopt;
}

std::optional<bool> ist_fett(std::string_view fontname) {
    const Schriftzuordnung& z = _aktiv();
    for (const std::string& k : schluessel(fontname))
        if (const Schnitt* s = z.finden(k)) return s->fett;
    return std::nullopt;
}

std::optional<bool> ist_kursiv(std::string_view fontname) {
    const Schriftzuordnung& z = _aktiv();
    for (const std::string& k : schluessel(fontname))
        if (const Schnitt* s = z.finden(k)) return s->kursiv;
    return std::nullopt;
}

// Counts map entries, not the text set in them: two subsets of one family under different prefixes
// count twice.
std::string vorherrschende_familie(const fs::path& pdf_pfad) {
    const auto z = zuordnung(pdf_pfad);
    std::vector<std::pair<std::string, std::size_t>> zaehlung;  // in order of the first entry
    for (const auto& eintrag : z->eintraege()) {
        const std::string& f = eintrag.second.familie;
        if (f.empty()) continue;
        auto it = std::find_if(zaehlung.begin(), zaehlung.end(), [&](const auto& p) { return p.first == f; });
        if (it == zaehlung.end())
            zaehlung.emplace_back(f, 1);
        else
            ++it->second;
    }
    std::string beste;
    std::size_t meiste = 0;
    // The strict comparison keeps the first family on a tie: Arial 2 and Verdana 2, met in that
    // order, give Arial.
    for (const auto& [f, n] : zaehlung)
        if (n > meiste) {
            beste = f;
            meiste = n;
        }
    return beste;
}

// Works on a copy, so the caller may change or drop z afterwards. Inside a SchriftenAus scope the
// change lasts until the scope ends and restores its saved map.
void setzen(const Schriftzuordnung& z) { t_aktiv = std::make_shared<const Schriftzuordnung>(z); }
void leeren() { t_aktiv.reset(); }

}  // namespace quarvel::reading
