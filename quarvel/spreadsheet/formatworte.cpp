// Format signatures in words: which features changed and, for a number format, what the number
// looks like. Whatever cannot be interpreted is shown unchanged rather than guessed.
#include <array>

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

namespace {

// A language's position here is its index into every worte array, so a new language needs its word
// at the same place in each row of _FMT_TERMS. A row left short still compiles and yields an empty
// word. The first entry doubles as the fallback language.
constexpr std::array<std::string_view, 10> SPRACHEN = {"de", "en", "fr", "it", "es", "pt", "nl", "pl", "tr", "hr"};

struct Begriff {
    std::string_view schluessel;
    std::array<std::u32string_view, 10> worte;  // in the order of SPRACHEN
};

// The vocabulary of format descriptions; "{n}" stands for a number.
constexpr std::array<Begriff, 14> _FMT_TERMS = {{
    {"standard",
     {U"Standard", U"default", U"standard", U"predefinito", U"predeterminado", U"padrão", U"standaard", U"standardowe",
      U"varsayılan", U"zadano"}},
    {"bold", {U"fett", U"bold", U"gras", U"grassetto", U"negrita", U"negrito", U"vet", U"pogrubienie", U"kalın", U"podebljano"}},
    {"italic",
     {U"kursiv", U"italic", U"italique", U"corsivo", U"cursiva", U"itálico", U"cursief", U"kursywa", U"italik", U"kurziv"}},
    {"underline",
     {U"unterstrichen", U"underline", U"souligné", U"sottolineato", U"subrayado", U"sublinhado", U"onderstreept",
      U"podkreślenie", U"altı çizili", U"podcrtano"}},
    {"fontcolor",
     {U"Schriftfarbe", U"font colour", U"couleur de police", U"colore carattere", U"color de fuente", U"cor da fonte",
      U"tekstkleur", U"kolor czcionki", U"yazı rengi", U"boja pisma"}},
    {"fillcolor",
     {U"Füllfarbe", U"fill colour", U"couleur de remplissage", U"colore riempimento", U"color de relleno",
      U"cor de preenchimento", U"vulkleur", U"kolor wypełnienia", U"dolgu rengi", U"boja ispune"}},
    {"numfmt",
     {U"Zahlenformat", U"number format", U"format de nombre", U"formato numero", U"formato de número",
      U"formato de número", U"getalnotatie", U"format liczby", U"sayı biçimi", U"format broja"}},
    {"date", {U"Datum", U"date", U"date", U"data", U"fecha", U"data", U"datum", U"data", U"tarih", U"datum"}},
    {"decimals",
     {U"{n} Nachkommastellen", U"{n} decimal places", U"{n} décimales", U"{n} decimali", U"{n} decimales",
      U"{n} casas decimais", U"{n} decimalen", U"{n} miejsc po przecinku", U"{n} ondalık basamak",
      U"{n} decimalna mjesta"}},
    {"decimal1",
     {U"1 Nachkommastelle", U"1 decimal place", U"1 décimale", U"1 decimale", U"1 decimal", U"1 casa decimal",
      U"1 decimaal", U"1 miejsce po przecinku", U"1 ondalık basamak", U"1 decimalno mjesto"}},
    {"nodecimals",
     {U"ohne Nachkommastellen", U"no decimal places", U"sans décimales", U"senza decimali", U"sin decimales",
      U"sem casas decimais", U"zonder decimalen", U"bez miejsc po przecinku", U"ondalık basamak yok",
      U"bez decimalnih mjesta"}},
    {"thousands",
     {U"Tausendertrennung", U"thousands separator", U"séparateur de milliers", U"separatore delle migliaia",
      U"separador de miles", U"separador de milhares", U"duizendtalscheiding", U"separator tysięcy", U"binlik ayırıcı",
      U"razdjelnik tisućica"}},
    {"percent",
     {U"Prozent", U"percent", U"pourcentage", U"percentuale", U"porcentaje", U"percentagem", U"procent", U"procent",
      U"yüzde", U"postotak"}},
    {"align",
     {U"Ausrichtung", U"alignment", U"alignement", U"allineamento", U"alineación", U"alinhamento", U"uitlijning",
      U"wyrównanie", U"hizalama", U"poravnanje"}},
}};

// The first stretch of "0", "#" and "," ending in "0" or "#", with an optional "." and decimals.
const text::Regex& ziffernstrecke() {
    // The pattern is built on the first call and reused afterwards. In "#,##0.00" it takes the
    // whole text, in "0.0%" only "0.0". A trailing comma stays outside the match, because the
    // integer part has to end in "0" or "#".
    static const text::Regex muster(std::string_view("[0#,]*[0#](?:\\.[0#]+)?"));
    return muster;
}

// A zero that remains once each "0." is removed marks a number format, and this is decided before
// the letters are looked at. So 0 "Std" is no date although it holds s and d, while YYYY-MM-DD is
// one thanks to the lower-casing.
bool datum_oder_zeit(std::u32string_view abschnitt) {
    const std::u32string ohne = text::replace(text::lower(abschnitt), U"0.", U"");
    if (ohne.find(U'0') != std::u32string::npos) return false;
    return ohne.find_first_of(U"ymdhs") != std::u32string::npos;
}

}  // namespace

std::u32string _fmt_term(std::string_view key, std::string_view lang) {
    for (const Begriff& b : _FMT_TERMS) {
        if (b.schluessel != key) continue;
        for (std::size_t k = 0; k < SPRACHEN.size(); ++k)
            if (SPRACHEN[k] == lang) return std::u32string(b.worte[k]);
        // A known key in an unlisted language falls back to German, the first column.
        return std::u32string(b.worte[0]);
    }
    // An unknown key comes back as its own text, so a missing vocabulary entry shows up in the
    // output instead of failing.
    return text::from_utf8(key);
}

// The parts are always in the order decimals, thousands, percent, remaining text. In English
// "#,##0.00" gives "2 decimal places, thousands separator", and "0.0%" gives "1 decimal place,
// percent".
std::u32string _zahlformat_worte(std::u32string_view code, std::string_view lang) {
    if (code.empty()) return _fmt_term("standard", lang);
    // Only the section before the first semicolon is described. Without a semicolon find gives
    // npos and substr takes the whole code.
    const std::u32string abschnitt(code.substr(0, code.find(U';')));
    // This has to precede the digit search: yyyy-mm-dd has no digit stretch and would otherwise be
    // returned as raw code.
    if (datum_oder_zeit(abschnitt)) return _fmt_term("date", lang);
    const std::optional<text::Match> strecke = ziffernstrecke().search(abschnitt);
    // Without a digit placeholder, as in "@", the complete code is returned, including any
    // sections after the first.
    if (!strecke) return std::u32string(code);
    const std::u32string s = strecke->group(abschnitt);
    std::vector<std::u32string> teile;
    const std::size_t punkt = s.find(U'.');
    // For "0.00" the size is 4 and the point stands at 1, which leaves 4 - 1 - 1 = 2 decimals.
    const std::size_t stellen = punkt == std::u32string::npos ? 0 : s.size() - punkt - 1;
    if (stellen == 0)
        teile.push_back(_fmt_term("nodecimals", lang));
    else if (stellen == 1)
        teile.push_back(_fmt_term("decimal1", lang));
    else
        teile.push_back(text::replace(_fmt_term("decimals", lang), U"{n}", text::from_utf8(std::to_string(stellen))));
    if (s.find(U',') != std::u32string::npos) teile.push_back(_fmt_term("thousands", lang));
    // What surrounds the digit stretch is joined into one text, so a currency is found whether it
    // stands before or after the number.
    std::u32string rest = text::strip(abschnitt.substr(0, strecke->begin) + abschnitt.substr(strecke->end));
    if (rest.find(U'%') != std::u32string::npos) {
        teile.push_back(_fmt_term("percent", lang));
        rest = text::replace(rest, U"%", U"");
    }
    std::u32string ohne;
    // Underscore, asterisk and minus are layout characters here and are not worth a word: the "_-"
    // left over from "0.00_-" vanishes completely, while "0.00 eur" still ends in "EUR".
    for (char32_t c : rest)
        if (c != U'_' && c != U'*' && c != U'-') ohne.push_back(c);
    rest = text::strip(ohne);
    if (!rest.empty()) teile.push_back(text::is_alpha(rest) ? text::upper(rest) : rest);
    return text::join(teile, U", ");
}

// The first letter of each part selects its term, and the words keep the order of the signature.
// In English "b;n0.00" becomes "bold, number format (2 decimal places)". For colours and alignment
// only the feature is named, not its value; parts with an unknown letter add nothing.
std::u32string _describe_format(std::u32string_view sig, std::string_view lang) {
    if (sig.empty()) return _fmt_term("standard", lang);
    std::vector<std::u32string> teile;
    for (const std::u32string& teil : text::split(sig, U";")) {
        if (teil == U"b")
            teile.push_back(_fmt_term("bold", lang));
        else if (teil == U"i")
            teile.push_back(_fmt_term("italic", lang));
        else if (teil == U"u")
            teile.push_back(_fmt_term("underline", lang));
        else if (!teil.empty() && teil[0] == U'c')
            teile.push_back(_fmt_term("fontcolor", lang));
        else if (!teil.empty() && teil[0] == U'f')
            teile.push_back(_fmt_term("fillcolor", lang));
        else if (!teil.empty() && teil[0] == U'a')
            teile.push_back(_fmt_term("align", lang));
        else if (!teil.empty() && teil[0] == U'n')
            teile.push_back(_fmt_term("numfmt", lang) + U" (" + _zahlformat_worte(teil.substr(1), lang) + U")");
    }
    // Reached when no part was recognised, so the caller still gets a word and not an empty text.
    if (teile.empty()) return _fmt_term("standard", lang);
    return text::join(teile, U", ");
}

}  // namespace quarvel::spreadsheet
