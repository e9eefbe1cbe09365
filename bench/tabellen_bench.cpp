// The native Word road on a contract whose one long table changes: n rows of three cells, and a
// revised version in which every tenth row is gone, every seventh has a changed amount and every
// fiftieth is followed by a new row. Timed: the whole tracked build (reading both packages,
// comparing, applying the result to the body, the row and cell marks, the validity pass and
// writing), so that the table steps are measured where they run. The times for 1,000 and 10,000
// rows show how the cost grows.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "quarvel/native/native_docx.hpp"

namespace {

namespace fs = std::filesystem;

// A DOCX written through libzip: every part stored as given.
void docx(const fs::path& pfad, const std::vector<std::pair<std::string, std::string>>& teile) {
    int fehler = 0;
    zip_t* z = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
    if (!z) throw std::runtime_error("cannot create " + pfad.string());
    for (const auto& [name, inhalt] : teile) {
        zip_source_t* q = zip_source_buffer(z, inhalt.data(), inhalt.size(), 0);
        if (!q || zip_file_add(z, name.c_str(), q, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(q);
            zip_discard(z);
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot write " + pfad.string());
}

std::string zelle(const std::string& text) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:tc>";
}

std::string zeile(int i, bool geaendert) {
    return "<w:tr>" + zelle("Item " + std::to_string(i) + " of the delivery schedule") +
           zelle("EUR " + std::to_string(geaendert ? i * 17 + 5 : i * 17) + ".00") +
           zelle("due on day " + std::to_string(i % 28 + 1)) + "</w:tr>";
}

std::string tabelle(int zeilen, bool revidiert) {
    std::string t = "<w:tbl><w:tblPr><w:tblW w:w=\"9000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/>"
                    "<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
    for (int i = 0; i < zeilen; ++i) {
        if (revidiert && i % 10 == 9) continue;
        t += zeile(i, revidiert && i % 7 == 3);
        if (revidiert && i % 50 == 25) t += zeile(1000000 + i, false);
    }
    return t + "</w:tbl>";
}

void paket(const fs::path& pfad, int zeilen, bool revidiert) {
    const std::string kopf = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    docx(pfad,
         {{"[Content_Types].xml",
           kopf + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/word/document.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                  "</Types>"},
          {"_rels/.rels",
           kopf + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
          {"word/document.xml",
           kopf + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                  "<w:p><w:r><w:t>Schedule of deliveries</w:t></w:r></w:p>" +
               tabelle(zeilen, revidiert) +
               "<w:p><w:r><w:t>End of the schedule.</w:t></w:r></w:p><w:sectPr/></w:body></w:document>"}});
}

void BM_Tabellenzeilen(benchmark::State& state) {
    const int zeilen = static_cast<int>(state.range(0));
    const fs::path basis = fs::temp_directory_path() / ("tabellen_bench_" + std::to_string(::getpid()));
    fs::remove_all(basis);
    fs::create_directories(basis);
    paket(basis / "alt.docx", zeilen, false);
    paket(basis / "neu.docx", zeilen, true);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(basis / "aus.docx");
        quarvel::native::NativeAuftrag a;
        a.old_path = basis / "alt.docx";
        a.new_path = basis / "neu.docx";
        a.output_path = basis / "aus.docx";
        state.ResumeTiming();
        const quarvel::native::NativeErgebnis e = quarvel::native::build_native_trackchanges_docx(a);
        benchmark::DoNotOptimize(e.result.changes.size());
    }
    fs::remove_all(basis);
}
BENCHMARK(BM_Tabellenzeilen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
