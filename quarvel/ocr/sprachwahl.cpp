/*
 * Chooses the Tesseract languages for a document or a single image. For a document, the hint and
 * the installed models give a combination such as "deu+eng"; a few probe pages are then read with
 * its first language alone and with the whole combination, and the better reading decides.
 * Decisions are held in a process-wide map and in the OCR cache, and the winning probe reading is
 * stored as that page's words. A single image is instead read first, its language judged from stop
 * words, and read again if another language fits better.
 */
#include "quarvel/ocr/sprachwahl.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/erkennung.hpp"
#include "quarvel/ocr/paragraphzeichen.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/sprachdaten.hpp"
#include "quarvel/ocr/tesseract_programm.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

// One language's evidence for detect_language. The words must be lower case because they are
// compared with lowered tokens, and the letters in zeichen add a small bonus.
struct Stoppwoerter {
    std::string_view code;
    std::set<std::u32string> woerter;
    std::u32string_view zeichen;
};

// Built once on first use. The order matters: on equal scores the earlier entry wins, and words
// such as "die" or "de" stand under several languages.
const std::vector<Stoppwoerter>& STOPWORDS() {
    static const std::vector<Stoppwoerter> s = {
        {"de", {U"im", U"zu", U"auf", U"bei", U"das", U"dem", U"den", U"der", U"des", U"die", U"ist", U"mit", U"und",
                U"von", U"auch", U"dass", U"eine", U"oder", U"sich", U"wird", U"durch", U"einen", U"nicht", U"werden"},
         U"äöüß"},
        {"en", {U"as", U"be", U"by", U"in", U"is", U"of", U"on", U"or", U"to", U"and", U"are", U"for", U"not", U"the",
                U"that", U"this", U"with", U"shall", U"which"},
         U""},
        {"fr", {U"au", U"et", U"la", U"le", U"ou", U"un", U"aux", U"des", U"est", U"les", U"par", U"pas", U"que", U"qui",
                U"sur", U"une", U"avec", U"dans", U"pour"},
         U"àâçéèêîôûœ"},
        {"it", {U"di", U"il", U"un", U"che", U"con", U"del", U"gli", U"nel", U"non", U"per", U"una", U"alla", U"come",
                U"sono", U"della", U"delle"},
         U"àèìòù"},
        {"es", {U"de", U"el", U"en", U"no", U"se", U"su", U"un", U"con", U"del", U"las", U"los", U"por", U"que", U"una",
                U"como", U"para"},
         U"ñ¿¡"},
        {"pt", {U"as", U"da", U"de", U"do", U"em", U"os", U"se", U"um", U"com", U"nao", U"por", U"que", U"seu", U"uma",
                U"como", U"para"},
         U"ãõç"},
        {"nl", {U"de", U"en", U"of", U"op", U"te", U"aan", U"bij", U"dat", U"die", U"een", U"het", U"met", U"van",
                U"door", U"niet", U"voor", U"zijn", U"worden"},
         U""},
        {"pl", {U"i", U"w", U"z", U"do", U"na", U"od", U"po", U"za", U"dla", U"lub", U"nie", U"sie", U"jako", U"jest",
                U"oraz", U"przez"},
         U"ąćęłńóśźż"},
        {"tr", {U"bu", U"ve", U"ya", U"bir", U"cok", U"ile", U"ise", U"gibi", U"icin", U"olan", U"veya", U"kadar",
                U"sonra", U"olarak"},
         U"ışğçöü"},
        {"hr", {U"i", U"u", U"do", U"iz", U"je", U"na", U"od", U"sa", U"se", U"su", U"te", U"za", U"ako", U"bez", U"ili",
                U"kao", U"pri", U"koja", U"koje", U"koji", U"nije", U"prema"},
         U"čćđšž"},
    };
    return s;
}

// The installed languages as last asked for, together with the sprachdaten::stand() they belong
// to. An empty answer is kept too, which is why bekannt exists beside the list.
struct Installiert {
    std::mutex sperre;
    bool bekannt = false;
    int stand = -1;
    std::vector<std::string> liste;
};

Installiert& installiert() {
    static Installiert i;
    return i;
}

// Two mutexes because a decision can take several page readings: _doc_lang needs only karte_sperre
// and so does not wait for a probe in progress. Where both are held, sperre is taken first.
struct Entscheidungen {
    std::mutex sperre;  // held for a whole decision, probes included
    std::mutex karte_sperre;  // each access to the map
    std::map<std::pair<std::string, std::string>, std::string> karte;
};

Entscheidungen& entscheidungen() {
    static Entscheidungen e;
    return e;
}

// An unknown code gives an empty string, which _combo_tess_langs uses to drop it.
std::string tess_name(std::string_view code) {
    for (const TessSprache& s : _TESS_LANG)
        if (s.code == code) return std::string(s.tess);
    return {};
}

bool enthalten(const std::vector<std::string>& liste, std::string_view x) {
    return std::find(liste.begin(), liste.end(), x) != liste.end();
}

// Words without a confidence or with a negative one are left out: 90, -1 and 70 average to 80. The
// result -1 means no word had a usable value and ranks below every real average.
double mittlere_sicherheit(const Woerter& ws) {
    double summe = 0;
    int n = 0;
    for (const OcrWord& w : ws)
        if (w.conf && *w.conf >= 0) {
            summe += *w.conf;
            ++n;
        }
    return n == 0 ? -1.0 : summe / n;
}

}  // namespace

std::string hinweis_oder_de(std::string_view h) { return h.empty() ? "de" : std::string(h); }

std::vector<std::string> available_ocr_languages() {
    // Only Tesseract can tell its models in this build (the in-process engine and the Windows
    // recogniser, which would answer next, are not part of it).
    std::vector<std::string> codes;
    if (_tesseract_path()) {
        try {
            std::vector<std::string> args = {"--list-langs"};
            for (std::string& a : _modellordner_argumente()) args.push_back(std::move(a));
            const Kindergebnis e = _tesseract_ausfuehren(args, 30);
            const std::u32string aus = text::from_utf8(e.ausgabe);
            // Only lines that equal a known model name count, so the heading of the list and
            // models such as osd drop out. The codes keep the order in which Tesseract lists them.
            for (const std::u32string& zeile : text::splitlines(aus)) {
                const std::string z = text::to_utf8(text::strip(zeile));
                for (const TessSprache& s : _TESS_LANG)
                    if (s.tess == z && !enthalten(codes, s.code)) codes.emplace_back(s.code);
            }
        } catch (const std::exception&) {
            stille_ausnahme("ocr.available_ocr_languages:2946");
        }
    }
    return codes;
}

std::vector<std::string> _installed_sv_langs() {
    Installiert& i = installiert();
    // Held during the query as well, so that simultaneous first callers wait for one answer
    // instead of each starting Tesseract.
    std::lock_guard<std::mutex> lock(i.sperre);
    const int jetzt = sprachdaten::stand();
    // A download pass raises stand(), which makes the kept list stale; otherwise the first answer
    // serves for the whole process.
    if (!i.bekannt || i.stand != jetzt) {
        try {
            i.liste = available_ocr_languages();
        } catch (const std::exception&) {
            i.liste.clear();
        }
        i.bekannt = true;
        i.stand = jetzt;
    }
    return i.liste;
}

// Joins the hint's language and its companions to Tesseract's "a+b" form, the hint first because
// decide_doc_langs takes the first name as the single candidate. The hint "en" gives en, de, en,
// and the repeated en is dropped; "fr" gives fr, en. If nothing is left, "eng" is returned.
std::string _combo_tess_langs(std::string_view primary) {
    const std::vector<std::string> da = _installed_sv_langs();
    const bool haupt = primary.empty() || primary == "de" || primary == "en";
    std::vector<std::string> folge = {std::string(primary)};
    if (haupt) {
        folge.emplace_back("de");
        folge.emplace_back("en");
    } else {
        folge.emplace_back("en");
    }
    std::vector<std::string> codes;
    // An empty list of installed languages means they are unknown, not that there are none, so
    // then no code is filtered out.
    for (const std::string& c : folge)
        if (!c.empty() && !enthalten(codes, c) && (da.empty() || enthalten(da, c))) codes.push_back(c);
    std::vector<std::string> namen;
    for (const std::string& c : codes)
        if (std::string n = tess_name(c); !n.empty()) namen.push_back(n);
    const std::size_t hoechstens = haupt ? 3 : 2;
    if (namen.size() > hoechstens) namen.resize(hoechstens);
    std::string aus;
    for (const std::string& n : namen) aus += (aus.empty() ? "" : "+") + n;
    return aus.empty() ? "eng" : aus;
}

// Only looks up a decision already made and starts no probe. The key holds the hint as well, since
// another hint leads to another combination for the same file.
std::optional<std::string> _doc_lang(const fs::path& path, std::string_view ui_hint) {
    Entscheidungen& e = entscheidungen();
    std::lock_guard<std::mutex> lock(e.karte_sperre);
    auto it = e.karte.find({path.string(), hinweis_oder_de(ui_hint)});
    if (it == e.karte.end()) return std::nullopt;
    return it->second;
}

// Clears only the map in memory. A decision stored in the OCR cache remains and can be taken up
// again by decide_doc_langs.
void _doc_langs_vergessen() {
    Entscheidungen& e = entscheidungen();
    std::lock_guard<std::mutex> lock(e.karte_sperre);
    e.karte.clear();
}

bool _einzeln_gewinnt(const Woerter& eins, const Woerter& beide, std::string_view einzeln, std::string_view kombi) {
    // The hint's language alone reads a page of another language of the combination with a
    // confidence near its own (Latin letters are read well by any Latin model) and loses its
    // words all the same: it wins only where the page is not told to be in another language of
    // the combination.
    std::vector<std::string> codes;
    // The added plus signs make the search match whole names: "+eng+" is found in "+deu+eng+",
    // while a mere part of a name is not.
    const std::string plus = "+" + std::string(kombi) + "+";
    for (const TessSprache& t : _TESS_LANG)
        if (plus.find("+" + std::string(t.tess) + "+") != std::string::npos) codes.emplace_back(t.code);
    std::u32string gelesen;
    for (const OcrWord& w : beide) gelesen += w.text + U" ";
    const std::optional<std::string> sprache_der_seite = detect_language(gelesen, codes);
    // A page whose language can't be told is not rejected here; the confidences alone then decide.
    if (sprache_der_seite && tess_name(*sprache_der_seite) != einzeln) return false;
    return mittlere_sicherheit(eins) + LANG_PROBE_TOLERANCE >= mittlere_sicherheit(beide);
}

std::string decide_doc_langs(const fs::path& path, std::string_view lang, std::string_view ui_hint, int page_count,
                             const pdf::Dokument* doc, const CancelTest& should_cancel) {
    if (!lang.empty() && lang != "auto") return std::string(lang);
    const std::string hinweis = hinweis_oder_de(ui_hint);
    const std::string kombi = _combo_tess_langs(hinweis);
    // With a single language there is nothing to compare, so no page is probed and nothing is
    // stored.
    if (kombi.find('+') == std::string::npos) return kombi;
    Entscheidungen& e = entscheidungen();
    std::lock_guard<std::mutex> lock(e.sperre);
    // Looked up only after sperre is held: a thread that waited for another's probe finds the
    // result here. _doc_lang locks karte_sperre itself, so that mutex must not be held at this
    // point.
    if (auto schon = _doc_lang(path, hinweis)) return *schon;
    const std::string einzeln = kombi.substr(0, kombi.find('+'));
    const auto merken = [&](const std::string& entschieden) {
        std::lock_guard<std::mutex> karte_lock(e.karte_sperre);
        e.karte[{path.string(), hinweis}] = entschieden;
        return entschieden;
    };
    // A decision an earlier run made for this state of the file holds: a run that goes on where
    // an ended recognition stopped reads no probe page again.
    const auto gespeichert = _ocr_cache_key("sprache", path, -1, kombi, hinweis);
    if (auto wert = _ocr_cache_get(gespeichert))
        if (const auto* t = std::get_if<std::u32string>(&*wert); t && (*t == text::from_utf8(kombi) || *t == text::from_utf8(einzeln)))
            return merken(text::to_utf8(*t));
    // The combination stands unless a probe page speaks for the single language, so a document
    // with too few words on its probe pages keeps it.
    std::string wahl = kombi;
    bool gestoert = false;
    // Turns pixels into points: at 300 DPI the factor would be 0.24, and 100 pixels become 24
    // points.
    const double scale = 72.0 / OCR_RENDER_DPI;
    // At least one page is tried even when page_count is zero.
    const int n = std::max(1, std::min(_LANG_PROBE_PAGES, page_count));
    for (int seite = 0; seite < n; ++seite) {
        try {
            const std::optional<cv::Mat> bild = render_pdf_page_to_image(path, seite, OCR_RENDER_DPI, doc, {}, should_cancel);
            double hoehe = _page_height_pt(path, seite, doc);
            if (hoehe == 0 && bild) hoehe = bild->rows * 72.0 / OCR_RENDER_DPI;
            // Read as every page is read: the reading that wins becomes this page's words.
            const cv::Mat g = bild ? grau(*bild) : cv::Mat();
            const Woerter eins = bild ? _woerter_wie_gescannt(g, einzeln, OCR_RENDER_DPI, scale, 0.0, {}, should_cancel) : Woerter{};
            // The single reading comes first so that a sparse page costs one pass, not two; the
            // next probe page is tried instead. The first page with enough words settles the
            // matter.
            if (static_cast<int>(eins.size()) < _LANG_PROBE_MIN_WORDS) continue;
            const Woerter beide = _woerter_wie_gescannt(g, kombi, OCR_RENDER_DPI, scale, 0.0, {}, should_cancel);
            const bool einzeln_gewinnt = _einzeln_gewinnt(eins, beide, einzeln, kombi);
            if (einzeln_gewinnt) wahl = einzeln;
            const Woerter& sieger = einzeln_gewinnt ? eins : beide;
            const auto key = _ocr_cache_key("words", path, seite, lang, ui_hint);
            // Words already cached for the page are left as they are, and an empty reading is not
            // stored.
            if (!sieger.empty() && !_ocr_cache_get(key)) {
                // The seeded reading goes through the same repairs as every other page.
                const cv::Mat seitenbild = *bild;
                Woerter repariert = seite_reparieren(sieger, wahl, [seitenbild] { return std::optional<cv::Mat>(seitenbild); }, scale);
                _ocr_cache_put(key, Seitenwoerter{std::move(repariert), hoehe});
            }
            break;
        } catch (const std::exception&) {
            gestoert = true;
            break;
        }
    }
    // After an exception the choice holds for this process only; it is not written to the cache,
    // so a later run can probe again.
    if (!gestoert) _ocr_cache_put(gespeichert, text::from_utf8(wahl));
    return merken(wahl);
}

// Scores each candidate by its share of stop words plus a bonus for its special letters; an empty
// candidate list admits every language in the table. Texts under 8 characters or without letters
// give nothing.
std::optional<std::string> detect_language(std::u32string_view eingabe, const std::vector<std::string>& candidates) {
    if (eingabe.size() < 8) return std::nullopt;
    const std::u32string klein = text::lower(eingabe);
    std::vector<std::u32string> tokens;
    std::u32string aktuell;
    for (char32_t c : klein) {
        if (text::is_alpha(c)) {
            aktuell.push_back(c);
        } else if (!aktuell.empty()) {
            // The move leaves aktuell in an unspecified state, hence the clear before it is filled
            // again.
            tokens.push_back(std::move(aktuell));
            aktuell.clear();
        }
    }
    if (!aktuell.empty()) tokens.push_back(std::move(aktuell));
    if (tokens.empty()) return std::nullopt;
    const double t = static_cast<double>(tokens.size());
    std::optional<std::string> bester;
    double bestwert = -1;
    for (const Stoppwoerter& s : STOPWORDS()) {
        if (!candidates.empty() && !enthalten(candidates, s.code)) continue;
        double treffer = 0;
        for (const std::u32string& tok : tokens) treffer += s.woerter.count(tok) ? 1 : 0;
        double bonus = 0;
        for (char32_t z : s.zeichen) bonus += static_cast<double>(std::count(klein.begin(), klein.end(), z));
        // The cap keeps the bonus to at most 0.15 of the score. With 10 tokens, 3 hits and 2
        // special letters the score is 0.3 + 0.3 * 0.2 = 0.36.
        bonus = std::min(0.5, bonus / t);
        const double wert = treffer / t + 0.3 * bonus;
        if (wert > bestwert) {
            bestwert = wert;
            bester = std::string(s.code);
        }
    }
    // One hit in 20 tokens gives 0.05 and is enough; one in 30 gives about 0.033 and is not.
    if (!bester || bestwert < 0.04) return std::nullopt;
    return bester;
}

// An explicit language is read once as given. Otherwise the combination is tried first, and the
// code after that block serves when Tesseract is absent or returns no text.
std::u32string ocr_image(const cv::Mat& image, std::string_view lang, std::string_view ui_hint,
                         const CancelTest& should_cancel) {
    _check_cancel(should_cancel);
    if (!lang.empty() && lang != "auto") return _ocr_once(image, lang);
    const std::vector<std::string> da = available_ocr_languages();
    const std::string hinweis = hinweis_oder_de(ui_hint);
    std::vector<std::string> kandidaten = da;
    if (kandidaten.empty())
        for (const TessSprache& s : _TESS_LANG) kandidaten.emplace_back(s.code);
    if (_tesseract_path()) {
        const std::string kombi = _combo_tess_langs(hinweis);
        const std::u32string erste = _ocr_tesseract(image, kombi);
        if (!erste.empty()) {
            const auto erkannt = detect_language(erste, kandidaten);
            if (erkannt && (da.empty() || enthalten(da, *erkannt))) {
                const std::string name = tess_name(*erkannt);
                std::vector<std::string> teile;
                // Splits at the plus signs: for "deu+eng" a runs 0, 4, 8 and the loop ends past
                // the length 7.
                for (std::size_t a = 0; a <= kombi.size();) {
                    const std::size_t plus = std::min(kombi.find('+', a), kombi.size());
                    teile.push_back(kombi.substr(a, plus - a));
                    a = plus + 1;
                }
                if (!enthalten(teile, name)) {
                    _check_cancel(should_cancel);
                    const std::u32string zweite = _ocr_tesseract(image, name);
                    // The second reading replaces the first only if it keeps at least 60 percent
                    // of its length: after 500 characters it needs 300. This guards against a
                    // wrongly told language that loses text.
                    if (!zweite.empty() && zweite.size() >= 0.6 * erste.size()) return zweite;
                }
            }
            return erste;
        }
    }
    // A hint that is not installed gives way to the first installed language.
    const std::string start = da.empty() || enthalten(da, hinweis) ? hinweis : da.front();
    const std::u32string erste = _ocr_once(image, start);
    if (erste.empty()) return {};
    const auto erkannt = detect_language(erste, kandidaten);
    if (erkannt && *erkannt != start && (da.empty() || enthalten(da, *erkannt))) {
        const std::u32string zweite = _ocr_once(image, *erkannt);
        if (!zweite.empty() && zweite.size() >= 0.6 * erste.size()) return zweite;
    }
    return erste;
}

}  // namespace quarvel::ocr
