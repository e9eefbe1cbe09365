// bench_pdf_seiten FILE.pdf [RUNS]: reads a PDF into page data RUNS times (default 1), each
// time from the file (the page cache emptied before), and prints the pages, the characters and
// the seconds of the fastest run. bench/pdf_gegen_pdftotext.py times it as a whole process
// against pdftotext on the same file.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "quarvel/reading/pdf_seiten.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_pdf_seiten FILE.pdf [RUNS]\n";
        return 2;
    }
    const int laeufe = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    double beste = 1e300;
    std::size_t seiten = 0, zeichen = 0;
    try {
        for (int i = 0; i < laeufe; ++i) {
            quarvel::reading::pdf_seitencache_leeren();
            const auto anfang = std::chrono::steady_clock::now();
            const auto daten = quarvel::reading::pdf_page_data(argv[1]);
            beste = std::min(beste, std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count());
            seiten = daten->size();
            zeichen = 0;
            for (const auto& s : *daten) zeichen += s.chars.size();
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_pdf_seiten: " << e.what() << "\n";
        return 1;
    }
    std::cout << seiten << " pages, " << zeichen << " characters, fastest " << beste << " s\n";
    return 0;
}
