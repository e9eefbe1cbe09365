// Foreign word lists of two scanned pages: their lines (fragments joined where the other page
// reads them as one line), the pairing of the lines and the change
// items of the page pair, with page images whose ink lies where the words are; and the pairing
// of lines over a page break between the pair and the pair swapped.
//
// The input is two pages separated by a form feed; every line of a page is one word: two bytes
// each of left edge and top (0 .. 511), one byte each of width and height, one byte of confidence
// (0 .. 100, 255 for none), the rest its text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/ocr/scan_compare_zeilen.hpp"

using namespace quarvel::ocr;

namespace {

constexpr int SEITE = 512;

Woerter woerter(std::string_view seite) {
    Woerter ws;
    std::size_t anfang = 0;
    while (anfang < seite.size() && ws.size() < 400) {
        std::size_t ende = seite.find('\n', anfang);
        if (ende == std::string_view::npos) ende = seite.size();
        const std::string_view z = seite.substr(anfang, ende - anfang);
        anfang = ende + 1;
        if (z.size() < 8) continue;
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(z[i]); };
        const double x = (b(0) << 8 | b(1)) % SEITE, y = (b(2) << 8 | b(3)) % SEITE;
        const double conf = b(6) == 255 ? -1.0 : b(6) % 101;
        std::u32string t = quarvel::text::strip(quarvel::text::from_utf8(z.substr(7)));
        if (t.empty()) continue;
        ws.push_back(wort(x, y, x + b(4), y + b(5), std::move(t), conf));
    }
    return ws;
}

cv::Mat tinte(const Woerter& ws) {
    cv::Mat g(SEITE, SEITE, CV_8UC1, cv::Scalar(250));
    for (const OcrWord& w : ws)
        cv::rectangle(g, cv::Point(static_cast<int>(w.x0), static_cast<int>(w.top) + 1),
                      cv::Point(static_cast<int>(w.x1), static_cast<int>(w.bottom) - 1), cv::Scalar(10), cv::FILLED);
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t trenner = bytes.find('\f');
    const Woerter wa = woerter(bytes.substr(0, trenner));
    const Woerter wb = woerter(trenner == std::string_view::npos ? std::string_view() : bytes.substr(trenner + 1));
    std::vector<ScanLine> la = _words_to_lines(wa), lb = _words_to_lines(wb);
    _fragmente_angleichen(la, lb);
    std::vector<std::u32string> ka, kb;
    for (const ScanLine& l : la) ka.push_back(_line_key(l));
    for (const ScanLine& l : lb) kb.push_back(_line_key(l));
    const std::vector<Zeilenpaar> paare = _pair_lines(la, lb);
    // every line of both pages exactly once
    std::size_t alte = 0, neue = 0;
    for (const Zeilenpaar& p : paare) {
        alte += p.alt != nullptr;
        neue += p.neu != nullptr;
    }
    if (alte != la.size() || neue != lb.size()) __builtin_trap();
    const cv::Mat ga = tinte(wa), gb = tinte(wb);
    for (const ScanItem& it : _collect_items(paare, ga, gb, "de", ka, kb))
        if (it.kind.empty()) __builtin_trap();
    _restflaechen_befunde(ga, gb, la, lb, "en", 1);
    // the pages as two neighbouring page pairs, the second the first one swapped: lines the
    // first removes are those the second adds; pairing over the page break only takes lines out
    std::vector<Zeilenpaar> erste = paare, zweite = _pair_lines(lb, la);
    const std::size_t vorher = erste.size() + zweite.size();
    _ueber_seitenumbruch(erste, zweite);
    if (erste.size() + zweite.size() > vorher) __builtin_trap();
    for (const ScanItem& it : _collect_items(zweite, gb, ga, "de", kb, ka))
        if (it.kind.empty()) __builtin_trap();
    for (const ScanItem& it : _collect_items(erste, ga, gb, "de", ka, kb))
        if (it.kind.empty()) __builtin_trap();
    return 0;
}
