// semvora-diff-txt OLD.txt NEW.txt: compares two UTF-8 text files whose paragraphs are
// separated by blank lines and prints the result as JSON on standard output.
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "quarvel/engine/compare.hpp"
#include "tools/diff_txt/diff_txt.hpp"

namespace {

// Reads a whole file as raw bytes; binary mode keeps the line ends as they are on every platform.
// An empty file gives an empty string: inserting its buffer sets the fail state of s, but s.str()
// still returns the empty content. A file that cannot be opened throws, and main turns that into
// its message and exit status 1.
std::string lesen(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + pfad);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Compares two UTF-8 text files (blank-line paragraphs) and prints the result as JSON."};
    std::string alt, neu;
    bool nur_liste = false, reliable = false, ocr = false, strict = false;
    quarvel::engine::CompareOptions o;
    app.add_option("old", alt, "original version")->required();
    app.add_option("new", neu, "revised version")->required();
    app.add_flag("--changes-only", nur_liste, "print only the change list and the figures");
    app.add_flag("--structure-reliable", reliable, "treat the paragraph structure as trustworthy");
    app.add_flag("--case-sensitive", o.case_sensitive, "letter case counts");
    app.add_flag("--ocr", ocr, "recognition-tolerant matching");
    app.add_flag("--zeichen-streng", strict, "typographic variants count");
    app.add_flag("--ignore-punctuation", o.ignore_punctuation, "punctuation does not count");
    // On a parse error or a help request this macro returns from main with CLI11's own exit code,
    // so nothing below runs with incomplete arguments. The options bound directly to o are filled
    // in here too, hence o is copied into the inputs only afterwards.
    CLI11_PARSE(app, argc, argv);
    o.ocr_tolerant = ocr;
    o.zeichen_streng = strict;
    try {
        quarvel::engine::CompareInputs in;
        in.options = o;
        in.structure_reliable = reliable;
        // The order in which the two arguments are evaluated is unspecified, so if neither file
        // can be read the message may name either one.
        const auto r = quarvel::engine::compare(semvora::tools::text_absaetze(lesen(alt)),
                                                semvora::tools::text_absaetze(lesen(neu)), in);
        auto j = semvora::tools::als_json(r);
        if (nur_liste) j.erase("paragraphs");
        std::cout << j.dump(2) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "semvora-diff-txt: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
