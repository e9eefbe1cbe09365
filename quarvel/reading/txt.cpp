#include "quarvel/reading/txt.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "quarvel/base/codepage.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/bereinigung.hpp"

namespace quarvel::reading {

std::string datei_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const auto nicht_lesbar = [] {
        const std::string grund = std::strerror(errno);
        return DateiNichtLesbar("Die Datei ist nicht lesbar: " + grund, {"err_datei_nicht_lesbar", {{"e", grund}}});
    };
    if (!in) throw nicht_lesbar();
    std::ostringstream inhalt;
    inhalt << in.rdbuf();
    if (in.bad()) throw nicht_lesbar();
    return inhalt.str();
}

namespace {

// Bytes that are not UTF-8 in a UTF-8 file: Windows-1252, which typed them most likely; where
// it leaves a byte undefined, Latin-1.
std::u32string als_ansi(std::string_view bytes) {
    if (auto ansi = codepage::decode(bytes, "windows-1252")) return *ansi;
    return codepage::decode_lenient(bytes, "ISO-8859-1");
}

// The 8-bit code pages of the languages the program offers, by the names ICU's detection gives:
// the ISO sets are read in their Windows supersets where the two agree on every ISO character.
// ISO-8859-2 and Windows-1250 differ in letters, so each stays itself.
std::optional<std::string> angebotene_codepage(std::string_view erkannt) {
    if (erkannt == "ISO-8859-1" || erkannt == "windows-1252") return "windows-1252";
    if (erkannt == "ISO-8859-9" || erkannt == "windows-1254") return "windows-1254";
    if (erkannt == "ISO-8859-2" || erkannt == "windows-1250") return std::string(erkannt);
    return std::nullopt;
}

std::string gezeigter_name(std::string_view icu) {
    if (icu.starts_with("windows-")) return "Windows-" + std::string(icu.substr(8));
    return std::string(icu);
}

// UTF-16 without a byte-order mark: ICU's detection finds it from the pattern of null bytes.
std::optional<Textlesung> utf16_ohne_bom(std::string_view bytes) {
    if (bytes.find('\0') == std::string_view::npos) return std::nullopt;
    const auto erkannt = codepage::detect(bytes);
    if (erkannt.empty() || erkannt.front().sicherheit < 50) return std::nullopt;
    const std::string& name = erkannt.front().name;
    if (name != "UTF-16LE" && name != "UTF-16BE") return std::nullopt;
    auto text = codepage::decode(bytes, name);
    if (!text) return std::nullopt;
    Textlesung r;
    r.text = std::move(*text);
    r.kodierung = name;
    r.eindeutig = false;
    return r;
}

// Line and character (from 1) of each place, lines ending as aus_text ends them.
std::vector<Textlesung::Stelle> zeilen_und_zeichen(std::u32string_view text, const std::vector<codepage::Ersetzung>& orte) {
    std::vector<Textlesung::Stelle> out;
    std::size_t zeile = 1, anfang = 0, i = 0;
    for (const codepage::Ersetzung& ort : orte) {
        for (; i < ort.stelle && i < text.size(); ++i) {
            if (text[i] != U'\r' && text[i] != U'\n') continue;
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            ++zeile;
            anfang = i + 1;
        }
        out.push_back({zeile, ort.stelle - anfang + 1});
    }
    return out;
}

// The text as UTF-8 with its foreign bytes read as Windows-1252, or nothing when the invalid
// sequences outnumber the valid characters beyond ASCII: then the file is not UTF-8.
std::optional<Textlesung> als_utf8(std::string_view bytes) {
    std::vector<codepage::Ersetzung> ersetzt;
    std::u32string text = codepage::decode_with_fallback(bytes, "UTF-8", als_ansi, ersetzt);
    if (!ersetzt.empty()) {
        std::size_t mehrbyte = 0, fremd = 0;
        for (char32_t c : text) mehrbyte += c >= 0x80;
        for (const codepage::Ersetzung& e : ersetzt)
            for (std::size_t k = e.stelle; k < e.stelle + e.laenge; ++k) fremd += text[k] >= 0x80;
        mehrbyte -= fremd;
        if (mehrbyte == 0 || mehrbyte < ersetzt.size()) return std::nullopt;
    }
    if (!text.empty() && text.front() == U'\uFEFF' && (ersetzt.empty() || ersetzt.front().stelle > 0)) {
        text.erase(0, 1);
        for (codepage::Ersetzung& e : ersetzt) --e.stelle;
    }
    Textlesung r;
    r.fremde_stellen = zeilen_und_zeichen(text, ersetzt);
    for (const codepage::Ersetzung& e : ersetzt) r.fremde_zeichen += e.laenge;
    r.text = std::move(text);
    r.kodierung = "UTF-8";
    return r;
}

Textlesung als_codepage(std::string_view bytes) {
    Textlesung r;
    r.eindeutig = false;
    std::vector<std::string> versuche;
    for (const codepage::Erkennung& e : codepage::detect(bytes)) {
        if (auto cp = angebotene_codepage(e.name)) {
            versuche.push_back(*cp);
            break;
        }
    }
    versuche.push_back("windows-1252");
    for (const std::string& cp : versuche) {
        if (auto text = codepage::decode(bytes, cp)) {
            r.text = std::move(*text);
            r.kodierung = gezeigter_name(cp);
            return r;
        }
    }
    r.text = *codepage::decode(bytes, "ISO-8859-1");
    r.kodierung = "ISO-8859-1";
    return r;
}

}  // namespace

Textlesung textdatei_lesen(std::string_view bytes, std::string_view name) {
    Textlesung r;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        r.kodierung = bytes.starts_with("\xFF") ? "UTF-16LE" : "UTF-16BE";
        r.text = codepage::decode_lenient(bytes.substr(2), r.kodierung);
        return r;
    }
    if (auto utf16 = utf16_ohne_bom(bytes)) return std::move(*utf16);
    if (auto utf8 = als_utf8(bytes))
        r = std::move(*utf8);
    else
        r = als_codepage(bytes);
    const auto nullen = static_cast<std::size_t>(std::count(r.text.begin(), r.text.end(), U'\0'));
    if (nullen > 0 && nullen * 16 >= r.text.size()) {
        const std::string f(name);
        throw KeineTextdatei(tr("err_txt_keine_textdatei", "de", {{"f", f}}), {"err_txt_keine_textdatei", {{"f", f}}});
    }
    return r;
}

std::u32string textdatei_dekodieren(std::string_view bytes) { return textdatei_lesen(bytes).text; }

ExtractedDocument aus_text(std::u32string_view text, const std::filesystem::path& path, std::string source_format) {
    ExtractedDocument doc;
    // Empty lines wait until a line with text follows; those at the end never become paragraphs.
    std::size_t wartend = 0;
    const auto zeile = [&](std::u32string_view roh) {
        std::u32string sauber = clean_text(roh);
        if (sauber.empty()) {
            if (!doc.paragraphs.empty()) ++wartend;
            return;
        }
        doc.paragraphs.resize(doc.paragraphs.size() + wartend);
        doc.formats.resize(doc.formats.size() + wartend);
        wartend = 0;
        doc.paragraphs.push_back(std::move(sauber));
        doc.formats.emplace_back();
    };
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c != U'\r' && c != U'\n') continue;
        zeile(text.substr(anfang, i - anfang));
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        anfang = i + 1;
    }
    zeile(text.substr(std::min(anfang, text.size())));
    doc.paragraphs.shrink_to_fit();
    doc.formats.shrink_to_fit();
    doc.source_path = path;
    doc.source_format = std::move(source_format);
    return doc;
}

ExtractedDocument extract_txt(const std::filesystem::path& path, std::string_view lang) {
    const std::string name = path.filename().string();
    const Textlesung lesung = textdatei_lesen(datei_bytes(path), name);
    ExtractedDocument doc = aus_text(lesung.text, path, "TXT");
    if (!lesung.fremde_stellen.empty()) {
        // The first ten places; the count says how many more there are.
        std::string stellen;
        for (std::size_t i = 0; i < lesung.fremde_stellen.size() && i < 10; ++i) {
            const Textlesung::Stelle& s = lesung.fremde_stellen[i];
            stellen += (i ? ", " : "") + std::to_string(s.zeile) + ":" + std::to_string(s.zeichen);
        }
        if (lesung.fremde_stellen.size() > 10) stellen += ", …";
        doc.warnings.push_back(
            tr("warn_txt_fremde_bytes", lang, {{"f", name}, {"n", lesung.fremde_zeichen}, {"stellen", stellen}}));
    }
    if (!lesung.eindeutig) doc.warnings.push_back(tr("warn_txt_kodierung", lang, {{"f", name}, {"k", lesung.kodierung}}));
    return doc;
}

}  // namespace quarvel::reading
