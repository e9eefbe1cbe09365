#include "quarvel/ocr/erkennung.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/ocr.hpp"
#include "quarvel/ocr/paragraphzeichen.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/sprachwahl.hpp"
#include "quarvel/ocr/tesseract_programm.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

TEST(Erkennung, LanguagesAndThreadLimits) {
    EXPECT_EQ(_resolve_tess(""), "eng");
    EXPECT_EQ(_resolve_tess("xx"), "eng");
    EXPECT_EQ(_resolve_tess("deu+eng"), "deu+eng");
    EXPECT_EQ(_resolve_tess("fr"), "fra");
    EXPECT_EQ(_resolve_tess("fra"), "fra");
    EXPECT_EQ(_thread_limit(8, 8), 1);
    EXPECT_EQ(_thread_limit(8, 3), 2);
    EXPECT_EQ(_thread_limit(8, 1), 8);
    EXPECT_EQ(_thread_limit(4, 8), 1);
    setze_gleichzeitige_erkennungen(0);
    EXPECT_EQ(_gleichzeitige_erkennungen(), 1);
    setze_gleichzeitige_erkennungen(4);
    EXPECT_EQ(_gleichzeitige_erkennungen(), 4);
}

// A grey line of German text with a section sign, rendered like a scan at 300 dpi.
cv::Mat textzeile() {
    const fs::path pdf = ocr_wurzel() / "zeile.pdf";
    testing::scan_pdf(pdf, {testing::Scanseite{{"Der Käufer zahlt gemäß § 21 Abs. 2 BGB den Kaufpreis."}, 0.0}});
    auto bild = render_pdf_page_to_image(pdf, 0, 300);
    return (*bild)(cv::Rect(250, 250, 2000, 150)).clone();
}

TEST(Erkennung, EveryRunWorksInAPrivateFolderThatGoes) {
    SEMVORA_REQUIRE_TESSERACT();
    const cv::Mat bild = textzeile();
    const Woerter ws = _tesseract_words(bild, "deu", 1.0);
    ASSERT_GE(ws.size(), 8u);
    // whatever glyph the engine reads for the sign ("§", or "$" as this engine does) passes the
    // noise filters, so that the repair can restore it
    std::u32string text;
    for (const OcrWord& w : korrigiere_paragraphzeichen(ws, "deu")) text += w.text + U" ";
    EXPECT_NE(text.find(U"gemäß § 21 Abs. 2 BGB"), std::u32string::npos) << text::to_utf8(text);
    EXPECT_FALSE(_ocr_tesseract(bild, "deu").empty());
    // nothing of the runs is left in the temp root, and nothing was written to the shared one
    for (const auto& e : fs::directory_iterator(temp_ordner())) ADD_FAILURE() << e.path();
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_NE(e.path().filename().string().rfind("sv_ocr_", 0), 0u) << e.path();
}

TEST(Erkennung, ChildrenGetTheModelFolderAndTheirShareOfTheProcessors) {
    SEMVORA_REQUIRE_TESSERACT();
    const Startumgebung s = _tesseract_start();
    ASSERT_TRUE(s.umgebung);
    EXPECT_EQ(s.umgebung->at("TESSDATA_PREFIX"), (ocr_wurzel() / "localappdata" / "Semvora" / "tessdata").string());
    EXPECT_EQ(_modellordner_argumente().front(), "--tessdata-dir");
    setze_gleichzeitige_erkennungen(1000);
    EXPECT_EQ(_tesseract_start().umgebung->at("OMP_THREAD_LIMIT"), "1");
    // A process bound to two processors shares out those two, not the machine's.
    cpu_set_t vorher, zwei;
    ASSERT_EQ(::sched_getaffinity(0, sizeof vorher, &vorher), 0);
    if (CPU_COUNT(&vorher) < 3) SEMVORA_SKIP_ALLOWED() << "fewer than three processors";
    CPU_ZERO(&zwei);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
        if (CPU_ISSET(c, &vorher)) CPU_SET(c, &zwei), ++n;
    ASSERT_EQ(::sched_setaffinity(0, sizeof zwei, &zwei), 0);
    setze_gleichzeitige_erkennungen(1);
    const std::string grenze = _tesseract_start().umgebung->at("OMP_THREAD_LIMIT");
    ::sched_setaffinity(0, sizeof vorher, &vorher);
    EXPECT_EQ(grenze, "2");
}

// The machine's tools without Tesseract: nothing on the search path, no usual place.
class OhneTesseract : public Linux {
public:
    std::vector<std::string> werkzeugorte(const std::string&) const override { return {}; }
};

TEST(Erkennung, WithoutTesseractEveryCallAnswersEmptyAndTheWarningNamesIt) {
    const fs::path scan = ocr_wurzel() / "scan.pdf";
    testing::scan_pdf(scan, {testing::vertragsseite(1)});
    const fs::path leer = ocr_wurzel() / "leer";
    fs::create_directories(leer);
    const std::string pfad = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", leer.c_str(), 1);
    setzen(std::make_shared<OhneTesseract>());
    _tesseract_neu_suchen();
    EXPECT_FALSE(_tesseract_path());
    EXPECT_FALSE(is_ocr_available());
    EXPECT_EQ(ocr_available_backend(), "");
    EXPECT_TRUE(available_ocr_languages().empty());
    const auto [woerter, hoehe] = ocr_pdf_page_words(scan, 0);
    EXPECT_TRUE(woerter.empty());
    EXPECT_EQ(hoehe, 0.0);
    EXPECT_TRUE(ocr_pdf_page(scan, 0).empty());
    EXPECT_TRUE(ocr_pdf_region_words(scan, 0, {50, 50, 500, 300}).empty());
    const std::string diagnose = ocr_diagnostics();
    EXPECT_EQ(diagnose.rfind("OCR self-check: backend=none; packaged=", 0), 0u) << diagnose;
    EXPECT_NE(diagnose.find("tesseract=not found"), std::string::npos);
    // the reader's warning about pages left out, with the self-check line appended
    const std::string warnung = tr("warn_ocr_unavailable", "en", {{"n", 1}, {"total", 1}}) + " " + diagnose;
    EXPECT_EQ(warnung.find('{'), std::string::npos) << warnung;
    EXPECT_NE(warnung.find("1 of 1 page without"), std::string::npos) << warnung;
    setzen(nullptr);
    ::setenv("PATH", pfad.c_str(), 1);
    _tesseract_neu_suchen();
}

TEST(Erkennung, TheLookupKeepsToSafePlaces) {
    // on Windows the fixed install places count; elsewhere only the search path and the usual
    // places the system layer names, and never a program in the current folder
    Systemzugang z;
    z.variable = [](const std::string& n) -> std::optional<std::string> {
        if (n == "PROGRAMFILES") return "C:\\Program Files";
        if (n == "PATH") return ".";
        return std::nullopt;
    };
    z.ist_datei = [](const std::string& p) { return p == "C:\\Program Files\\Tesseract-OCR\\tesseract.exe"; };
    z.ist_ordner = [](const std::string&) { return false; };
    z.ist_ausfuehrbar = [](const std::string& p) { return p == "/opt/t/tesseract"; };
    z.arbeitsordner = []() -> std::optional<std::string> { return "/home/u/akten"; };
    EXPECT_EQ(tesseract_finden({}, z, true, {}), "C:\\Program Files\\Tesseract-OCR\\tesseract.exe");
    EXPECT_FALSE(tesseract_finden({}, z, false, {"/usr/bin/tesseract"}));
    EXPECT_EQ(tesseract_finden({}, z, false, {"/usr/bin/tesseract", "/opt/t/tesseract"}), "/opt/t/tesseract");
    EXPECT_EQ(tesseract_finden({"/opt"}, z, false, {}), std::nullopt);
    z.ist_ausfuehrbar = [](const std::string& p) { return p == "/opt/prog/assets/tesseract/tesseract"; };
    EXPECT_EQ(tesseract_finden({"/opt/prog"}, z, false, {}), "/opt/prog/assets/tesseract/tesseract");
}

}  // namespace
}  // namespace quarvel::ocr
