/*
 * Builds recognised words, converts them to cache objects and back, and holds the cancel test and
 * the progress count that page readings share. The two JSON functions have to agree on field
 * names: a field added to one of them alone is lost on the way through the cache. Progress lives
 * in a single process-wide object behind a mutex: beginning a range sets the callback and resets
 * the count, steps raise it, ending clears it, and a step outside a range does nothing.
 */
#include "quarvel/ocr/ocrwort.hpp"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarvel::ocr {

OcrWord wort(double x0, double top, double x1, double bottom, std::u32string text, std::optional<double> conf) {
    OcrWord w;
    w.x0 = x0;
    w.x1 = x1;
    w.top = top;
    w.bottom = bottom;
    w.ymid = (top + bottom) / 2.0;
    // The floor keeps a flat or inverted box from giving a size of zero or less: top 10 and bottom
    // 10.4 give size 1.0.
    w.size = std::max(1.0, bottom - top);
    w.text = std::move(text);
    w.conf = conf;
    return w;
}

// The unsicher flag is not written, so a word read back from the cache has it false.
json wort_als_json(const OcrWord& w) {
    json j = {{"x0", w.x0},   {"x1", w.x1},      {"top", w.top},
              {"bottom", w.bottom}, {"ymid", w.ymid}, {"size", w.size},
              {"text", text::to_utf8(w.text)}, {"bold", w.bold}, {"ocr_word", w.ocr_word}};
    if (w.conf) j["conf"] = *w.conf;
    if (w.randlesung) j["randlesung"] = true;
    if (w.paragraph_spur) j["paragraph_spur"] = *w.paragraph_spur;
    if (w.paragraph_kasten) j["paragraph_kasten"] = *w.paragraph_kasten;
    if (w.paragraph_ergaenzt) j["paragraph_ergaenzt"] = true;
    if (w.marke_hergestellt) j["marke_hergestellt"] = true;
    if (w.lesung_vereinheitlicht) j["lesung_vereinheitlicht"] = true;
    return j;
}

namespace {

// Leaves ziel untouched when the field is missing or no number; wort_aus_json relies on this for
// its fallbacks and for reusing one variable.
bool zahl(const json& j, const char* name, double& ziel) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_number()) return false;
    ziel = it->get<double>();
    return true;
}

bool wahr(const json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::optional<OcrWord> wort_aus_json(const json& j) {
    if (!j.is_object()) return std::nullopt;
    OcrWord w;
    if (!zahl(j, "x0", w.x0) || !zahl(j, "x1", w.x1) || !zahl(j, "top", w.top) || !zahl(j, "bottom", w.bottom))
        return std::nullopt;
    // Objects without ymid or size are still accepted; both are derived as in wort. A missing edge
    // or text rejects the whole object.
    if (!zahl(j, "ymid", w.ymid)) w.ymid = (w.top + w.bottom) / 2.0;
    if (!zahl(j, "size", w.size)) w.size = std::max(1.0, w.bottom - w.top);
    auto t = j.find("text");
    if (t == j.end() || !t->is_string()) return std::nullopt;
    w.text = text::from_utf8(t->get<std::string>());
    w.bold = wahr(j, "bold");
    w.ocr_word = true;
    double c = 0;
    if (zahl(j, "conf", c)) w.conf = c;
    w.randlesung = wahr(j, "randlesung");
    if (zahl(j, "paragraph_spur", c)) w.paragraph_spur = c;
    // A box that is not exactly four numbers is dropped, but the word itself is kept.
    if (auto k = j.find("paragraph_kasten"); k != j.end() && k->is_array() && k->size() == 4) {
        std::array<double, 4> kasten{};
        bool gut = true;
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(*k)[i].is_number()) gut = false;
            else kasten[i] = (*k)[i].get<double>();
        }
        if (gut) w.paragraph_kasten = kasten;
    }
    w.paragraph_ergaenzt = wahr(j, "paragraph_ergaenzt");
    w.marke_hergestellt = wahr(j, "marke_hergestellt");
    w.lesung_vereinheitlicht = wahr(j, "lesung_vereinheitlicht");
    return w;
}

void _check_cancel(const CancelTest& should_cancel) {
    if (!should_cancel) return;
    bool ja = false;
    try {
        ja = should_cancel();
    } catch (...) {
        ja = false;
    }
    // Thrown outside the try block, since the catch-all above would otherwise swallow the
    // cancellation as a failed test.
    if (ja) throw OcrCancelled{};
}

namespace {

struct Fortschritt {
    std::mutex sperre;
    ProgressCallback callback;
    int fertig = 0;
    int gesamt = 0;
};

Fortschritt& fortschritt() {
    static Fortschritt f;
    return f;
}

}  // namespace

void begin_ocr_progress(int total, ProgressCallback callback) {
    Fortschritt& f = fortschritt();
    std::lock_guard<std::mutex> lock(f.sperre);
    f.callback = std::move(callback);
    f.fertig = 0;
    f.gesamt = std::max(1, total);
}

void end_ocr_progress() {
    Fortschritt& f = fortschritt();
    std::lock_guard<std::mutex> lock(f.sperre);
    f.callback = nullptr;
    f.fertig = 0;
    f.gesamt = 0;
}

void _ocr_progress_step() {
    Fortschritt& f = fortschritt();
    ProgressCallback cb;
    int fertig = 0, gesamt = 0;
    {
        // The callback is copied together with its numbers under the lock and called after
        // release, so it may itself begin or end a range without a deadlock.
        std::lock_guard<std::mutex> lock(f.sperre);
        if (!f.callback) return;
        cb = f.callback;
        fertig = ++f.fertig;
        gesamt = f.gesamt;
    }
    try {
        cb(fertig, gesamt, "ocr");
    } catch (const std::exception&) {
        stille_ausnahme("ocr._ocr_progress_step:995");
    }
}

std::optional<std::string> _ocr_file_sig(const fs::path& path) {
    std::error_code ec;
    // Symbolic links are not resolved in the path, while stat follows them: a link has a signature
    // under its own name with the time and size of its target.
    const fs::path absolut = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    struct stat st {};
    if (::stat(absolut.c_str(), &st) != 0) return std::nullopt;
    return absolut.string() + ":" + std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_size));
}

}  // namespace quarvel::ocr
