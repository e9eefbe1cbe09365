#include "quarvel/ocr/erkennung.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/rauschfilter.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/sprachdaten.hpp"
#include "quarvel/ocr/tesseract_programm.hpp"
#include "quarvel/plattform/plattform.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

std::atomic<int> gleichzeitig{1};

// A private work folder for one Tesseract run, removed with everything in it when the run ends.
class Laufordner {
public:
    Laufordner() {
        try {
            pfad_ = arbeitsordner("sv_ocr_");
        } catch (const std::exception& e) {
            throw OcrBildFehler(std::string("cannot create the work folder of a recognition: ") + e.what());
        }
    }
    ~Laufordner() {
        std::error_code ec;
        fs::remove_all(pfad_, ec);
        if (ec) stille_ausnahme("ocr._tesseract_words:2103");
    }
    Laufordner(const Laufordner&) = delete;
    Laufordner& operator=(const Laufordner&) = delete;
    const fs::path& pfad() const { return pfad_; }

private:
    fs::path pfad_;
};

void bild_schreiben(const fs::path& datei, const cv::Mat& grau_bild) {
    bool gut = false;
    try {
        gut = cv::imwrite(datei.string(), grau_bild);
    } catch (const cv::Exception&) {
        gut = false;
    }
    if (!gut) throw OcrBildFehler("cannot write the page image of a recognition");
}

std::optional<double> zahl(std::string_view s) {
    s = std::string_view(s.data(), s.size());
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (fehler != std::errc() || ende != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::vector<std::string_view> teilen(std::string_view zeile) {
    std::vector<std::string_view> felder;
    std::size_t anfang = 0;
    while (true) {
        const std::size_t tab = zeile.find('\t', anfang);
        felder.push_back(zeile.substr(anfang, tab == std::string_view::npos ? std::string_view::npos : tab - anfang));
        if (tab == std::string_view::npos) break;
        anfang = tab + 1;
    }
    return felder;
}

std::string laufzeitversion() {
#if defined(__clang__)
    return std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." + std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
    return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." + std::to_string(__GNUC_PATCHLEVEL__);
#else
    return "0.0.0";
#endif
}

}  // namespace

std::string _resolve_tess(std::string_view lang) {
    if (lang.empty()) return "eng";
    if (lang.find('+') != std::string_view::npos) return std::string(lang);
    for (const TessSprache& s : _TESS_LANG)
        if (s.code == lang || s.tess == lang) return std::string(s.tess);
    return "eng";
}

void setze_gleichzeitige_erkennungen(int anzahl) { gleichzeitig = std::max(1, anzahl); }
int _gleichzeitige_erkennungen() { return gleichzeitig.load(); }

int _thread_limit(int prozessoren, int n) {
    const int c = std::max(1, prozessoren);
    return std::max(1, std::min(c, c / std::max(1, n)));
}

std::optional<fs::path> _wirksames_tessdata() {
    try {
        const fs::path ordner = sprachdaten::verzeichnis();
        if (!ordner.empty()) return ordner;
    } catch (const std::exception&) {
        stille_ausnahme("ocr._wirksames_tessdata:3217");
    }
    return _tessdata_dir();
}

std::vector<std::string> _modellordner_argumente() {
    if (auto ordner = _wirksames_tessdata()) return {"--tessdata-dir", ordner->string()};
    return {};
}

Startumgebung _tesseract_start() {
    Startumgebung s = quarvel::system().startumgebung();
    Umgebung u = s.umgebung ? *s.umgebung : echter_systemzugang().umgebung();
    if (auto ordner = _wirksames_tessdata()) u["TESSDATA_PREFIX"] = ordner->string();
    const int prozessoren = static_cast<int>(std::thread::hardware_concurrency());
    u["OMP_THREAD_LIMIT"] = std::to_string(_thread_limit(prozessoren == 0 ? 1 : prozessoren, _gleichzeitige_erkennungen()));
    // Idle OpenMP threads sleep instead of spinning: on a busy machine spinning threads of
    // Tesseract's parallel loops slow each page down tenfold and more.
    u["OMP_WAIT_POLICY"] = "PASSIVE";
    s.umgebung = std::move(u);
    return s;
}

Kindergebnis _tesseract_ausfuehren(const std::vector<std::string>& argumente, double frist) {
    const auto programm = _tesseract_path();
    if (!programm) throw KindNichtGestartet("no Tesseract program");
    Kindauftrag a;
    a.programm = *programm;
    a.argumente = argumente;
    a.start = _tesseract_start();
    a.frist = std::chrono::milliseconds(static_cast<long long>(frist * 1000));
    a.beim_fristende = Fristende::nur_kind;
    a.binden = true;
    return kind_ausfuehren(a);
}

std::array<double, 4> _rotate_back(double x0, double top, double x1, double bottom, double winkel, int breite, int hoehe) {
    const double cx = (breite - 1) / 2.0, cy = (hoehe - 1) / 2.0;
    const double a = winkel * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
    for (auto [x, y] : {std::pair{x0, top}, std::pair{x1, top}, std::pair{x0, bottom}, std::pair{x1, bottom}}) {
        const double dx = x - cx, dy = y - cy;
        const double xs = cx + dx * c - dy * s, ys = cy + dx * s + dy * c;
        min_x = std::min(min_x, xs);
        max_x = std::max(max_x, xs);
        min_y = std::min(min_y, ys);
        max_y = std::max(max_y, ys);
    }
    return {min_x, min_y, max_x, max_y};
}

Woerter _tsv_woerter(std::string_view tsv, double scale, double winkel, int breite, int hoehe) {
    Woerter woerter;
    std::size_t anfang = 0;
    std::map<std::string_view, std::size_t> spalte;
    bool kopf = true;
    while (anfang < tsv.size()) {
        std::size_t ende = tsv.find('\n', anfang);
        if (ende == std::string_view::npos) ende = tsv.size();
        const std::string_view zeile = tsv.substr(anfang, ende - anfang);
        anfang = ende + 1;
        const std::vector<std::string_view> felder = teilen(zeile);
        if (kopf) {
            for (std::size_t i = 0; i < felder.size(); ++i) {
                std::string_view f = felder[i];
                while (!f.empty() && f.back() == '\r') f.remove_suffix(1);
                spalte.emplace(f, i);
            }
            kopf = false;
            continue;
        }
        auto feld = [&](std::string_view name) -> std::optional<std::string_view> {
            auto it = spalte.find(name);
            if (it == spalte.end() || it->second >= felder.size()) return std::nullopt;
            return felder[it->second];
        };
        const auto roh = feld("text");
        if (!roh) continue;
        const std::u32string t = text::strip(text::from_utf8(*roh));
        if (t.empty()) continue;
        const auto c_feld = feld("conf");
        const double conf = c_feld ? zahl(*c_feld).value_or(-1.0) : -1.0;
        const auto regel = _zeilenregel(t, conf);
        if (!regel) continue;
        const auto l = feld("left"), o = feld("top"), b = feld("width"), h = feld("height");
        if (!l || !o || !b || !h) continue;
        const auto lv = zahl(*l), ov = zahl(*o), bv = zahl(*b), hv = zahl(*h);
        if (!lv || !ov || !bv || !hv) continue;
        std::array<double, 4> kasten{*lv, *ov, *lv + *bv, *ov + *hv};
        if (winkel != 0.0) kasten = _rotate_back(kasten[0], kasten[1], kasten[2], kasten[3], winkel, breite, hoehe);
        OcrWord w = wort(kasten[0] * scale, kasten[1] * scale, kasten[2] * scale, kasten[3] * scale, regel->first, conf);
        w.unsicher = regel->second;
        woerter.push_back(std::move(w));
    }
    return woerter;
}

Woerter _woerter_bereinigen(Woerter words) {
    words = _unsichere_pruefen(std::move(words));
    words = _entferne_linienrauschen(std::move(words));
    _entferne_randlesungen(words);
    return words;
}

Woerter _tesseract_words(const cv::Mat& image, std::string_view lang, double scale, std::optional<int> psm,
                         const std::optional<std::string>& whitelist, std::optional<double> timeout,
                         const Vorbereitung* vorbereitet) {
    if (!_tesseract_path()) return {};
    const std::string sprache = _resolve_tess(lang);
    const double frist = timeout.value_or(psm ? _TESS_TIMEOUT_SMALL : _TESS_TIMEOUT_PAGE);
    Laufordner ordner;
    Vorbereitung eigen;
    if (!vorbereitet) {
        std::tie(eigen.bild, eigen.winkel) = _preprocess_for_ocr(image, !psm.has_value());
        vorbereitet = &eigen;
    }
    const cv::Mat g = grau(vorbereitet->bild);
    const fs::path bilddatei = ordner.pfad() / "seite.png";
    bild_schreiben(bilddatei, g);
    const fs::path basis = ordner.pfad() / "seite_tsv";
    std::vector<std::string> args = {bilddatei.string(), basis.string(), "-l", sprache};
    for (std::string& a : _modellordner_argumente()) args.push_back(std::move(a));
    for (const char* a : {"-c", "tessedit_create_tsv=1", "-c", "tessedit_do_invert=0"}) args.emplace_back(a);
    if (psm) {
        args.emplace_back("--psm");
        args.push_back(std::to_string(*psm));
    }
    if (whitelist) {
        args.emplace_back("-c");
        args.push_back("tessedit_char_whitelist=" + *whitelist);
    }
    Kindergebnis e;
    try {
        e = _tesseract_ausfuehren(args, frist);
    } catch (const KindNichtGestartet&) {
        return {};
    }
    if (e.frist_ueberschritten || e.exit_code != 0) return {};
    std::string tsv;
    try {
        std::ifstream ein(basis.string() + ".tsv", std::ios::binary);
        if (!ein) return {};
        std::stringstream inhalt;
        inhalt << ein.rdbuf();
        tsv = text::utf8_ohne_fehler(inhalt.str());
    } catch (const std::exception&) {
        return {};
    }
    return _woerter_bereinigen(_tsv_woerter(tsv, scale, vorbereitet->winkel, g.cols, g.rows));
}

std::u32string _ocr_tesseract(const cv::Mat& image, std::string_view lang) {
    if (!_tesseract_path()) return {};
    const std::string sprache = _resolve_tess(lang);
    Laufordner ordner;
    const auto [bild, winkel] = _preprocess_for_ocr(image, true);
    (void)winkel;
    const fs::path bilddatei = ordner.pfad() / "seite.png";
    bild_schreiben(bilddatei, grau(bild));
    std::vector<std::string> sprachen = {sprache};
    if (sprache != "eng") sprachen.emplace_back("eng");
    for (const std::string& s : sprachen) {
        std::vector<std::string> args = {bilddatei.string(), "stdout", "-l", s};
        for (std::string& a : _modellordner_argumente()) args.push_back(std::move(a));
        try {
            const Kindergebnis e = _tesseract_ausfuehren(args, _TESS_TIMEOUT_TEXT);
            if (e.frist_ueberschritten || e.exit_code != 0) continue;
            const std::u32string t = text::strip(text::from_utf8(e.ausgabe));
            if (!t.empty()) return t;
        } catch (const KindNichtGestartet&) {
            continue;
        }
    }
    return {};
}

bool _inprozess_verfuegbar() { return false; }
bool _windows_ocr_verfuegbar() { return false; }

std::u32string _ocr_once(const cv::Mat& image, std::string_view lang) {
    if (_tesseract_path()) {
        std::u32string t = _ocr_tesseract(image, lang);
        if (!t.empty()) return t;
    }
    return {};
}

bool is_ocr_available() { return _inprozess_verfuegbar() || _tesseract_path().has_value() || _windows_ocr_verfuegbar(); }

std::string ocr_available_backend() { return _tesseract_path() ? "tesseract" : ""; }

std::string ocr_diagnostics() {
    const std::string backend = ocr_available_backend();
    const auto programm = _tesseract_path();
    std::string zeile = "OCR self-check: ";
    zeile += "backend=" + (backend.empty() ? std::string("none") : backend);
    zeile += "; packaged=" + std::string(_is_release_build() ? "yes" : "no");
    zeile += "; runtime=" + laufzeitversion();
    zeile += "; tesseract=" + (programm ? programm->string() : std::string("not found"));
    zeile += "; onnx-ocr=NotBuilt: not part of this build";
    zeile += "; onnxruntime=NotBuilt: not part of this build";
    zeile += "; opencv=ok";
    zeile += "; arrays=ok";
    return zeile;
}

std::string last_ocr_error() { return {}; }

}  // namespace quarvel::ocr
