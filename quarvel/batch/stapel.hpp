// Which files a run over several documents takes, how the documents of two folders pair up,
// and in which order the versions of one document stand. Nothing here compares documents: a
// pairing is a proposal the user confirms, and each pair then goes the single comparison.
//
// Pairing has two stages. The first pairs by the likeness of file-name cores (names without
// dates, version tags and draft words). The second looks only at files the first left open and
// lets the wording decide where names are just weakly alike; such pairs are recorded in the
// pairing's content register, so that every display can point them out.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::batch {

inline constexpr double MINDESTGUETE = 0.45;         // least name score of a first-stage pair
inline constexpr double NAMENSGUETE_SCHWACH = 0.3;   // least name score of a second-stage candidate
inline constexpr double INHALTSGUETE = 0.4;          // least content score of a second-stage pair
inline constexpr std::size_t _INHALT_MINDESTWORTE = 30;
inline constexpr std::size_t _INHALT_HOECHSTWORTE = 2500;
inline constexpr int _INHALT_PDF_SEITEN = 8;
inline constexpr std::size_t _INHALT_HOECHSTBYTES = 400000;  // of a text, CSV or RTF file
inline constexpr std::size_t _WORTFOLGEN_HOECHSTENS = 400;   // cached word sequences

// True for an existing regular file (links followed) whose lower-cased extension is one the
// document reader accepts (reading::SUPPORTED_EXTENSIONS). Never throws.
bool ist_dokument(const std::filesystem::path& pfad);

// A calendar date as read from a name. The day is not checked against the month's length.
struct Datum {
    int jahr = 0;
    int monat = 0;
    int tag = 0;
    friend auto operator<=>(const Datum&, const Datum&) = default;
};

// The date in a file name (base name with extension, UTF-8). First the year-first form anywhere
// in the name ("20" and two digits, an optional separator ".", "_" or "-", two digits for the
// month, an optional separator, two digits for the day: "20230512", "2023-05-12"); only its
// first occurrence counts. Failing that, the day-first form at a word start (1-2 digits, a
// separator, 1-2 digits, a separator, and a year of "20" and two digits or any two digits, 2000
// added, followed by a word end: "01.03.2024", "12.05.23"); again only the first occurrence.
// Nothing when neither gives a month of 1..12 and a day of 1..31; years before 2000 are never
// recognised, and "Vertrag_12.05.2023" has none (the underscore joins the date to the word).
std::optional<Datum> _datum_aus_name(std::string_view name);

// The documents directly inside a folder (never from subfolders), by plain code-point order of
// their names; Office lock files ("~$...") and the program's own overview workbooks are left
// out. A folder that cannot be listed gives an empty list. An entry named as a document that
// leads out of the folder (a link to a file elsewhere, or through a linked folder) is no
// document of it: it is left out and, in the record form, listed with the reason.
struct Ausgelassen {
    std::filesystem::path pfad;  // as listed: the folder joined with the entry's name
    std::string grund;           // German sentence
};
struct Ordnerinhalt {
    std::vector<std::filesystem::path> dokumente;
    std::vector<Ausgelassen> ausgelassen;
};
Ordnerinhalt ordner_lesen(const std::filesystem::path& ordner);
std::vector<std::filesystem::path> sammle_dokumente(const std::filesystem::path& ordner);

// One proposed pair: the name score for a first-stage pair, the content score for a second-stage
// pair, 1.0 for a pair set by hand.
struct Paar {
    std::filesystem::path alt;
    std::filesystem::path neu;
    double guete = 0.0;
    friend bool operator==(const Paar&, const Paar&) = default;
};

struct Inhaltsguete {
    double name = 0.0;
    double inhalt = 0.0;
    friend bool operator==(const Inhaltsguete&, const Inhaltsguete&) = default;
};

// The second-stage pairs of one pairing, by (absolute original path, absolute revised path).
// It belongs to the pairing that made it: a run takes it along, so a later pairing (the window
// pairs again whenever its fields change) cannot change what a running batch says.
using Inhaltspaare = std::map<std::pair<std::filesystem::path, std::filesystem::path>, Inhaltsguete>;

struct Paarung {
    std::vector<Paar> paare;                  // by the lower-cased base name of the original
    std::vector<std::filesystem::path> nur_alt;  // without partner, in input order
    std::vector<std::filesystem::path> nur_neu;
    Inhaltspaare inhaltspaare;
};

// Pairs the original files with the revised ones, one to one, best name score first; with
// inhalt, files left open whose names reach NAMENSGUETE_SCHWACH pair by their wording when its
// score reaches INHALTSGUETE. Raises nothing for ordinary input. Safe to call from several
// threads (the word-sequence cache is shared and locked).
Paarung paare_bilden(const std::vector<std::filesystem::path>& alt_liste,
                     const std::vector<std::filesystem::path>& neu_liste, double mindestguete = MINDESTGUETE,
                     bool inhalt = true);

// (name score, content score) when the pairing whose register is given formed this pair in its
// second stage; paths are compared in absolute form.
std::optional<Inhaltsguete> zuordnung_nach_inhalt(const Inhaltspaare& register_, const std::filesystem::path& alt,
                                                  const std::filesystem::path& neu);

// The note for a second-stage pair in the language (translation stapel_zuord_inhalt with both
// scores in whole per cent, halves to even); empty for any other pair.
std::string zuordnungshinweis(const Inhaltspaare& register_, const std::filesystem::path& alt,
                              const std::filesystem::path& neu, std::string_view lang = "de");

// The paths that are documents (ist_dokument), oldest first: versions with a date in the name
// by that date, before all others, which follow their modification times; the lower-cased base
// name breaks ties. Other paths are dropped.
std::vector<std::filesystem::path> kette_ordnen(const std::vector<std::filesystem::path>& dateien);

// The parts of the scores, open for tests and the benchmark.
// Runs of anything but 0-9, A-Z, a-z and ÄÖÜäöüß become one blank; lower-cased; trimmed.
std::u32string _saeubern(std::u32string_view text);
// The cleaned file-name core: the stem without dates, years, version tags and draft words; the
// cleaned stem itself when nothing else remains.
std::u32string _kern(const std::filesystem::path& pfad);
// Half the character likeness, half the word overlap of both cores; 1.0 for equal cores, 0.0
// when one is empty.
double _guete(const std::filesystem::path& alt, const std::filesystem::path& neu);
// The raw wording of a file by a light reader of its own (DOCX, TXT, CSV, RTF, PDF, XLSX,
// XLSM; empty for the others and on any failure).
std::u32string _inhaltstext(const std::filesystem::path& pfad);
// The first _INHALT_HOECHSTWORTE lower-cased words of a file, cached per file version.
std::vector<std::u32string> _wortfolge(const std::filesystem::path& pfad);
// Empties the cache of word sequences (a run that has made its pairing needs it no more).
void wortfolgen_leeren();
// 0.0 below _INHALT_MINDESTWORTE words on either side or when the cheap bound stays below
// INHALTSGUETE; else the word-level similarity ratio.
double _inhaltsguete(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b);

}  // namespace quarvel::batch
