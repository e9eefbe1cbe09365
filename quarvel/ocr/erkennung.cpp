/*
 * Runs the Tesseract program as a child process and turns its output into words, plain text or a
 * verdict on whether a page is upside down. Each recognition makes its own work folder, writes the
 * image there unless the caller names a file, builds the arguments and goes through
 * _tesseract_ausfuehren, which sets environment, time limit and cancel test. A missing program, a
 * timeout or a failed run gives an empty result, whereas cancellation of a word recognition or
 * orientation test is thrown as OcrCancelled. The number of parallel recognitions is the one piece
 * of shared state.
 */
#include "quarvel/ocr/erkennung.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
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

// Read whenever a child is started; a change affects later children and leaves running ones as
// they are.
std::atomic<int> gleichzeitig{1};

// A private work folder for one Tesseract run, removed with everything in it when the run ends.
class Laufordner {
public:
    Laufordner() {
        try {
            pfad_ = arbeitsordner("sv_ocr_");
        } catch (const std::exception& e) {
            // Gives callers one error type for a failed image preparation, shared with
            // bild_schreiben.
            throw OcrBildFehler(std::string("cannot create the work folder of a recognition: ") + e.what());
        }
    }
    ~Laufordner() {
        std::error_code ec;
        // The error-code form is used because a destructor must not let an exception out; a folder
        // left behind is only noted.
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
        // imwrite reports failure by returning false or by throwing; both end in the same
        // OcrBildFehler.
        gut = cv::imwrite(datei.string(), grau_bild);
    } catch (const cv::Exception&) {
        gut = false;
    }
    if (!gut) throw OcrBildFehler("cannot write the page image of a recognition");
}

std::string laufzeitversion() {
#if defined(__clang__)
    // Clang is asked first because it defines __GNUC__ as well.
    return std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." + std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
    return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." + std::to_string(__GNUC_PATCHLEVEL__);
#else
    return "0.0.0";
#endif
}

}  // namespace

// Always yields a usable name: a combination such as "deu+eng" passes unchanged, a code or
// Tesseract name from the table gives the Tesseract name, and an empty or unknown language becomes
// "eng".
std::string _resolve_tess(std::string_view lang) {
    if (lang.empty()) return "eng";
    if (lang.find('+') != std::string_view::npos) return std::string(lang);
    for (const TessSprache& s : _TESS_LANG)
        if (s.code == lang || s.tess == lang) return std::string(s.tess);
    return "eng";
}

// Values below 1 are raised to 1.
void setze_gleichzeitige_erkennungen(int anzahl) { gleichzeitig = std::max(1, anzahl); }
int _gleichzeitige_erkennungen() { return gleichzeitig.load(); }

int _thread_limit(int prozessoren, int n) {
    const int c = std::max(1, prozessoren);
    // Shares the processors among the parallel recognitions: 8 processors and 3 recognitions give
    // 2 threads each, while 2 processors and 4 recognitions give 0, raised to 1. The inner max
    // keeps n = 0 from dividing by zero.
    return std::max(1, std::min(c, c / std::max(1, n)));
}

std::optional<fs::path> _wirksames_tessdata() {
    try {
        const fs::path ordner = sprachdaten::verzeichnis();
        if (!ordner.empty()) return ordner;
    } catch (const std::exception&) {
        // A failing lookup is treated like an empty one, and _tessdata_dir decides.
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
    // The map set on s below stands for the child's whole environment, so the additions go on top
    // of a full copy; starting from an empty map would lose the inherited variables.
    Umgebung u = s.umgebung ? *s.umgebung : echter_systemzugang().umgebung();
    if (auto ordner = _wirksames_tessdata()) u["TESSDATA_PREFIX"] = ordner->string();
    // The processors this process may use (a process bound to some of the machine's shares them
    // out; counting all of them would give each child threads that only wait for one another).
    const int prozessoren = static_cast<int>(verfuegbare_prozessoren());
    u["OMP_THREAD_LIMIT"] = std::to_string(_thread_limit(prozessoren == 0 ? 1 : prozessoren, _gleichzeitige_erkennungen()));
    // Idle OpenMP threads sleep instead of spinning: on a busy machine spinning threads of
    // Tesseract's parallel loops slow each page down tenfold and more.
    u["OMP_WAIT_POLICY"] = "PASSIVE";
    s.umgebung = std::move(u);
    return s;
}

Kindergebnis _tesseract_ausfuehren(const std::vector<std::string>& argumente, double frist, const CancelTest& should_cancel) {
    const auto programm = _tesseract_path();
    // Thrown as a failed start, so that callers handle a missing program and one that will not
    // start in the same catch.
    if (!programm) throw KindNichtGestartet("no Tesseract program");
    Kindauftrag a;
    a.programm = *programm;
    a.argumente = argumente;
    a.start = _tesseract_start();
    // The limit comes in seconds: 0.5 becomes 500 milliseconds.
    a.frist = std::chrono::milliseconds(static_cast<long long>(frist * 1000));
    a.beim_fristende = Fristende::nur_kind;
    a.binden = true;
    a.abbrechen = should_cancel;
    return kind_ausfuehren(a);
}

// A given psm marks a small region: it selects the short time limit and passes false as the second
// preprocessing argument. With a prepared image the preprocessing is skipped and its angle, dpi
// and file are used.
Woerter _tesseract_words(const cv::Mat& image, std::string_view lang, double scale, std::optional<int> psm,
                         const std::optional<std::string>& whitelist, std::optional<double> timeout,
                         const Vorbereitung* vorbereitet, const CancelTest& should_cancel) {
    if (!_tesseract_path()) return {};
    const std::string sprache = _resolve_tess(lang);
    const double frist = timeout.value_or(psm ? _TESS_TIMEOUT_SMALL : _TESS_TIMEOUT_PAGE);
    Laufordner ordner;
    Vorbereitung eigen;
    if (!vorbereitet) {
        std::tie(eigen.bild, eigen.winkel) = _preprocess_for_ocr(image, !psm.has_value());
        // The pointer now refers to eigen, which lives to the end of the function, so the code
        // below need not tell the two cases apart.
        vorbereitet = &eigen;
    }
    // Tested between the slow steps, so that a stop does not wait for the image to be written or
    // the child to start.
    _check_cancel(should_cancel);
    const cv::Mat g = grau(vorbereitet->bild);
    // Uncompressed: neither this process nor Tesseract spends time on compressing the page.
    fs::path bilddatei = vorbereitet->datei;
    // A file named by the caller goes to Tesseract as it is and must show the same image as bild,
    // whose width and height are used for the word positions below.
    if (bilddatei.empty()) {
        bilddatei = ordner.pfad() / "seite.pgm";
        bild_schreiben(bilddatei, g);
        _check_cancel(should_cancel);
    }
    // Given without an ending, because Tesseract appends ".tsv" to the output base itself; the
    // reading below adds it again.
    const fs::path basis = ordner.pfad() / "seite_tsv";
    std::vector<std::string> args = {bilddatei.string(), basis.string(), "-l", sprache};
    for (std::string& a : _modellordner_argumente()) args.push_back(std::move(a));
    for (const char* a : {"-c", "tessedit_create_tsv=1", "-c", "tessedit_do_invert=0"}) args.emplace_back(a);
    if (vorbereitet->dpi > 0) {
        args.emplace_back("--dpi");
        args.push_back(std::to_string(vorbereitet->dpi));
    }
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
        e = _tesseract_ausfuehren(args, frist, should_cancel);
    } catch (const KindNichtGestartet&) {
        return {};
    }
    // Cancelled must stay distinct from found nothing, which a caller could take for a finished,
    // empty page.
    if (e.abgebrochen) throw OcrCancelled{};
    if (e.frist_ueberschritten || e.exit_code != 0) return {};
    std::string tsv;
    try {
        // Has to be read before this function returns, as the work folder then vanishes with the
        // file.
        std::ifstream ein(basis.string() + ".tsv", std::ios::binary);
        if (!ein) return {};
        std::stringstream inhalt;
        inhalt << ein.rdbuf();
        tsv = text::utf8_ohne_fehler(inhalt.str());
    } catch (const std::exception&) {
        return {};
    }
    // Width and height come from the image that was recognised, not from the one passed in, since
    // preprocessing may have changed it.
    return _woerter_bereinigen(_tsv_woerter(tsv, scale, vorbereitet->winkel, g.cols, g.rows));
}

// Recognises an image without preprocessing it: the prepared structure carries the given dpi, file
// and the negated rotation, and its presence makes _tesseract_words skip that step.
Woerter _woerter_wie_gescannt(const cv::Mat& grau_bild, std::string_view lang, int dpi, double scale, double drehung,
                              const fs::path& datei, const CancelTest& should_cancel) {
    const Vorbereitung wie_gescannt{grau(grau_bild), -drehung, dpi, datei};
    // The noise filters measure in the image's pixels, whatever unit the caller wants: a road
    // that asks for points keeps the words a road that asks for pixels keeps.
    Woerter woerter = _tesseract_words(wie_gescannt.bild, lang, 1.0, std::nullopt, std::nullopt, std::nullopt, &wie_gescannt,
                                       should_cancel);
    if (scale != 1.0)
        for (OcrWord& w : woerter) {
            w.x0 *= scale;
            w.x1 *= scale;
            w.top *= scale;
            w.bottom *= scale;
            // Centre and size are derived again from the scaled edges. With scale 0.24, top 100
            // and bottom 150 become 24 and 36, so ymid is 30 and size 12; a very flat word keeps
            // at least size 1.
            w.ymid = (w.top + w.bottom) / 2.0;
            w.size = std::max(1.0, w.bottom - w.top);
        }
    return woerter;
}

// Reads plain text from standard output, first in the wanted language and then in English if that
// gave nothing. The first non-empty text wins, and a timeout or an error exit also moves on to the
// next language.
std::u32string _ocr_tesseract(const cv::Mat& image, std::string_view lang) {
    if (!_tesseract_path()) return {};
    const std::string sprache = _resolve_tess(lang);
    Laufordner ordner;
    // The angle is dropped because plain text carries no positions to turn back.
    const auto [bild, winkel] = _preprocess_for_ocr(image, true);
    (void)winkel;
    const fs::path bilddatei = ordner.pfad() / "seite.pgm";
    bild_schreiben(bilddatei, grau(bild));
    std::vector<std::string> sprachen = {sprache};
    // Without this test English would be run twice.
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

// Uses page segmentation mode 0, in which Tesseract reports orientation and script without
// recognising text. Apart from cancellation, any standard exception means false, so the page is
// then treated as upright.
bool _kopfueber(const cv::Mat& image, const CancelTest& should_cancel) {
    if (image.empty() || !_tesseract_path()) return false;
    try {
        Laufordner ordner;
        const fs::path bilddatei = ordner.pfad() / "seite.pgm";
        bild_schreiben(bilddatei, image.channels() == 1 ? image : grau(image));
        std::vector<std::string> args = {bilddatei.string(), "stdout", "--psm", "0"};
        for (std::string& a : _modellordner_argumente()) args.push_back(std::move(a));
        const Kindergebnis e = _tesseract_ausfuehren(args, _TESS_TIMEOUT_SMALL, should_cancel);
        if (e.abgebrochen) throw OcrCancelled{};
        if (e.frist_ueberschritten || e.exit_code != 0) return false;
        // "Rotate: 180" and "Orientation confidence: 7.41" among the lines of the report
        const auto wert = [&](std::string_view name) -> std::optional<double> {
            const std::size_t stelle = e.ausgabe.find(name);
            if (stelle == std::string::npos) return std::nullopt;
            try {
                // stod skips the blank after the name and stops at the first character that is no
                // part of the number, so "Rotate: 180" gives 180 although more lines follow. A
                // missing name or number gives no value.
                return std::stod(e.ausgabe.substr(stelle + name.size()));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        const std::optional<double> drehen = wert("Rotate:"), sicherheit = wert("Orientation confidence:");
        // Both values must be present: a turn of 90 or 270 is not reported here, nor is a 180 with
        // too little confidence.
        return drehen && sicherheit && *drehen == 180 && *sicherheit >= _KOPFUEBER_SICHER;
    } catch (const OcrCancelled&) {
        // Caught ahead of the general handler, which could otherwise turn a cancellation into the
        // answer "not upside down".
        throw;
    } catch (const std::exception&) {
        return false;
    }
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

// The other two tests return false, so the answer rests on whether a Tesseract program is found.
bool is_ocr_available() { return _inprozess_verfuegbar() || _tesseract_path().has_value() || _windows_ocr_verfuegbar(); }

std::string ocr_available_backend() { return _tesseract_path() ? "tesseract" : ""; }

std::string ocr_diagnostics() {
    // Both values come from a fresh lookup, so the line describes the state at the time of the
    // call.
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
