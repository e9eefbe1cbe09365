// The embedded-object matching of the native Word road on growing documents: n paragraphs, one
// picture in every tenth (each its own file), and a revised version in which every second
// picture is gone and every fourth of the rest replaced by another picture. Timed: collecting,
// matching and pairing both sides, marking the inserted pictures and carrying the removed ones
// back (tracked build). The times for 100 to 100,000 paragraphs show how the cost grows.
// The pairing of changed pictures alone is timed for 1,000 to 100,000 pictures on each side
// (every object its own, the files taken from a pool of 500 pictures per side, each read once):
// a removed picture is compared with the inserted ones near its place only, so this grows
// linearly.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/objektabgleich.hpp"

namespace {

namespace fs = std::filesystem;
namespace n = quarvel::native;

const std::string BILD_TYP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

void schreiben(const fs::path& p, const std::string& inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

std::string png(int nummer) {
    cv::Mat m(48, 64, CV_8UC3, cv::Scalar(nummer * 37 % 255, nummer * 91 % 255, nummer * 13 % 255));
    cv::circle(m, cv::Point(nummer % 64, nummer % 48), 9, cv::Scalar(255, 255, 255), cv::FILLED);
    std::vector<unsigned char> aus;
    cv::imencode(".png", m, aus);
    return {aus.begin(), aus.end()};
}

std::string bildlauf(int nummer) {
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"9525\" cy=\"9525\"/><wp:docPr id=\"" + std::to_string(nummer + 1) +
           "\" name=\"Bild\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:blipFill><a:blip r:embed=\"rIdB" +
           std::to_string(nummer) +
           "\"/></pic:blipFill><pic:spPr><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic></a:graphicData></a:graphic>"
           "</wp:inline></w:drawing></w:r>";
}

// A package folder with n paragraphs; bild(i) gives the picture number of paragraph i or -1.
template <class F>
quarvel::xml::Document paket(const fs::path& ordner, int absaetze, F bild) {
    std::string body, rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < absaetze; ++i) {
        const int b = bild(i);
        body += "<w:p><w:r><w:t>Clause " + std::to_string(i) + " of the agreement between the parties.</w:t></w:r>" +
                (b >= 0 ? bildlauf(b) : "") + "</w:p>";
        if (b >= 0) {
            rels += "<Relationship Id=\"rIdB" + std::to_string(b) + "\" Type=\"" + BILD_TYP + "\" Target=\"media/b" +
                    std::to_string(b) + ".png\"/>";
            schreiben(ordner / "word" / "media" / ("b" + std::to_string(b) + ".png"), png(b));
        }
    }
    schreiben(ordner / "word" / "_rels" / "document.xml.rels", rels + "</Relationships>");
    schreiben(ordner / "[Content_Types].xml",
              "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>");
    return quarvel::xml::parse(
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
        body + "</w:body></w:document>");
}

void BM_Objektabgleich(benchmark::State& state) {
    const int absaetze = static_cast<int>(state.range(0));
    const fs::path basis = fs::temp_directory_path() / ("objekte_bench_" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(basis);
        const quarvel::xml::Document alt = paket(basis / "alt", absaetze, [](int i) { return i % 10 == 0 ? i / 10 : -1; });
        const quarvel::xml::Document neu = paket(basis / "neu", absaetze, [](int i) {
            if (i % 10 != 0 || (i / 10) % 2) return -1;
            return (i / 10) % 4 == 0 ? 100000 + i / 10 : i / 10;
        });
        n::Baukontext ctx;
        state.ResumeTiming();
        const n::Objektbefund b = n::kennzeichnen(ctx, neu.root(), basis / "neu", alt.root(), basis / "alt");
        benchmark::DoNotOptimize(b.entfallen.size());
    }
    fs::remove_all(basis);
}
BENCHMARK(BM_Objektabgleich)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Bildpaarung(benchmark::State& state) {
    const int bilder = static_cast<int>(state.range(0));
    constexpr int POOL = 500;
    const fs::path basis = fs::temp_directory_path() / ("bildpaarung_bench_" + std::to_string(::getpid()));
    fs::remove_all(basis);
    for (int k = 0; k < POOL; ++k) {
        schreiben(basis / "alt" / "word" / "media" / ("b" + std::to_string(k) + ".png"), png(k));
        schreiben(basis / "neu" / "word" / "media" / ("b" + std::to_string(k) + ".png"), png(k + 7));
    }
    auto objekte = [&](const std::string& seite) {
        n::Objekte aus;
        for (int i = 0; i < bilder; ++i) {
            auto o = std::make_shared<n::Objekt>();
            o->signatur = seite + std::to_string(i);
            o->art = "bild";
            o->absatz = 10 * i;
            o->verweise = {{"rIdB", "media/b" + std::to_string(i % POOL) + ".png"}};
            aus.push_back(std::move(o));
        }
        return aus;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const n::Objekte alt = objekte("a"), neu = objekte("n");
        state.ResumeTiming();
        const n::Abgleich a = n::abgleichen_mit_aehnlichkeit(alt, neu, basis / "alt", basis / "neu");
        benchmark::DoNotOptimize(a.geaendert.size());
    }
    fs::remove_all(basis);
}
BENCHMARK(BM_Bildpaarung)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
