/*
 * Lists the top-level names of a compound file through libgsf, which is set up once before its
 * first use here.
 */
#include "quarvel/base/ole.hpp"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace quarvel::ole {

void bibliothek_bereit() {
    static std::once_flag einmal;
    // Threads arriving together wait here until gsf_init has finished.
    std::call_once(einmal, [] { gsf_init(); });
}

std::optional<std::vector<std::string>> oberste_namen(const std::filesystem::path& pfad) {
    bibliothek_bereit();
    GError* fehler = nullptr;
    GsfInput* eingabe = gsf_input_stdio_new(pfad.c_str(), &fehler);
    if (fehler) g_error_free(fehler);
    if (!eingabe) return std::nullopt;
    fehler = nullptr;
    GsfInfile* datei = gsf_infile_msole_new(eingabe, &fehler);
    // The compound file object keeps its own reference to the input, so ours goes right away,
    // whether opening succeeded or not.
    g_object_unref(eingabe);
    if (fehler) g_error_free(fehler);
    if (!datei) return std::nullopt;
    std::vector<std::string> namen;
    const int anzahl = gsf_infile_num_children(datei);
    for (int i = 0; i < anzahl; ++i)
        if (const char* name = gsf_infile_name_by_index(datei, i)) namen.emplace_back(name);
    g_object_unref(datei);
    return namen;
}

}  // namespace quarvel::ole
