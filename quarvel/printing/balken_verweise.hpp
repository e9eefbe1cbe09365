// Navigation and document properties of a redline PDF. The place of change n is the named
// destination "svaend_n" (the source of move n "svaend_nq"); the report appendix lists the changes
// with their pages. From that this module makes borderless links from the list of changes to the
// page of each change, one top-level bookmark per change, and the document information with the
// document language.
//
// The additions are collected on a Verweisschreiber and written by the finishing pass of
// base/pdf_write; verzeichnis_verknuepfen does the whole of it on a printed file, where it finds the
// rows of the list of changes on the appendix pages by their numbers and replaces the file only
// when the rewritten copy keeps every page and every link the file had.
//
// Failures are recorded as swallowed ("balken_pdf." place labels); only a malformed entry of
// verweise_eintragen reaches its caller.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/reports/pdf_anhang.hpp"

namespace quarvel::printing {

// What a PDF being finished offers the link, bookmark and property steps, and what they add.
struct Verweisschreiber {
    std::vector<double> seitenoben;  // per page (index from 0) the top of its media box
    std::set<std::string, std::less<>> gliederungstitel;  // titles of the outline's top-level items
    std::map<std::string, std::string, std::less<>> info;  // the document information ("/Title" -> text)
    pdf_write::Fertigstellung zusaetze;
};

// The pages, outline titles and document information of a PDF (its bytes). Throws when the file
// cannot be read as a PDF.
Verweisschreiber verweisschreiber(std::string_view pdf);

// Links of an appendix laid out on its own and placed behind versatz body pages: each entry's link
// goes on page versatz + its appendix page and jumps to the page seiten gives for its anchor, at
// the top given for the anchor in oben_je_ziel or else at the top of that page's media box.
// Entries without a page, or whose link or target page does not exist, are skipped. Returns the
// number of links set. An entry without an anchor name throws std::invalid_argument.
int verweise_eintragen(Verweisschreiber& w, const std::vector<reports::VerweisEintrag>& verweise,
                       const reports::Seitenkarte& seiten, int versatz,
                       const std::map<std::string, double, std::less<>>& oben_je_ziel = {});

// One top-level bookmark per change of the result (in list order) whose anchor has a page in seiten
// and a title, titled as the outline of every redline ("12. Insertion: core text"); a title the
// outline already has is not added again. Returns the number added; never throws.
int lesezeichen_eintragen(Verweisschreiber& w, const engine::CompareResult& result, const reports::Seitenkarte& seiten,
                          std::string_view lang = "de");

// The document information and /Lang: the title (titel when given; else the program's title of the
// two files where the existing one is missing, empty or the generic "Dokumentenvergleich"), the
// configured author, the program as creator where the existing creator is missing or names an
// office suite's writer or an anonymous producer (a creator naming Microsoft Word stays), the
// subject where there is none, and the comparison's language. leser: the document information of
// the file carried over (none: the writer's own). Entries not named here stay as they are. Never
// throws.
void metadaten_uebernehmen(Verweisschreiber& w, const std::map<std::string, std::string, std::less<>>* leser = nullptr,
                           std::string_view lang = "de", const std::string& titel = {},
                           const std::filesystem::path& file_old = {}, const std::filesystem::path& file_new = {});

// What verzeichnis_verknuepfen wrote: the file's change destinations (name -> page from 1), the
// links from the list of changes and the bookmarks; all empty when the file was not rewritten.
struct Verknuepfung {
    reports::Seitenkarte ziele;
    int links = 0;
    int lesezeichen = 0;
};

// Properties, links from the list of changes and bookmarks written into a printed redline PDF in
// one rewrite, verified before it replaces the file. Never throws.
Verknuepfung verzeichnis_verknuepfen(const std::filesystem::path& pdf_pfad, const engine::CompareResult* result,
                                     std::string_view lang = "de", const std::filesystem::path& file_old = {},
                                     const std::filesystem::path& file_new = {});

// The change destinations ("svaend_" names of the /Dests dictionary and the name tree) of a PDF
// and their pages (from 1); an entry whose page cannot be resolved is left out.
reports::Seitenkarte _ziele_aus_datei(std::string_view pdf);

// A row of the printed list of changes: the change number, the page (index from 0) and the
// number's box widened by 1 pt, in PDF user space.
struct Verzeichniszeile {
    int nummer = 0;
    int seite = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The rows from page anhang (index from 0) on: a word that is a number of nummern (trailing full
// stops allowed) within the left fifth of the page with no word before it on its line. With kopf,
// the head of the list's number column ("Nr."), only words below the first such head at the left
// of a page count, so that the counts of the summary before the list are not taken for rows.
std::vector<Verzeichniszeile> _verzeichniszeilen(const std::filesystem::path& pdf_pfad, int anhang,
                                                 const std::set<int>& nummern, std::string_view kopf = {});

}  // namespace quarvel::printing
