// The check of a native tracked-changes DOCX against the two Word documents it was made from:
// accepting all its revisions must give the new document and rejecting all the old one,
// paragraph by paragraph, in the main text, the footnotes, the endnotes and every header and
// footer, and each paragraph must keep its formulas, links, content controls, fields, note
// references and drawings. Deviations become warnings naming the part, the paragraph number and
// the beginning of the paragraph (German for "de", English otherwise); at most six are spelled
// out. Unlike the recoverability check this one reads the sources again; it compares whole
// paragraphs, so the matcher works on paragraphs, not words.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/reading/kopfrollen.hpp"

namespace quarvel::printing::rueckgewinnung {

// The answer of the check; the native Word road hands it back with its build.
struct Quellennachweis {
    std::vector<std::string> warnungen;  // at most 6, plus one closing line when there were more
    int abweichungen = 0;                // all deviations found
    bool geprueft = false;               // false: unclear, never passed (no warnings, 0)
};

inline constexpr int HOECHSTENS_WARNUNGEN = 6;

// The wording parts of a package or unpacked folder, resolved to a version, keyed by part name
// ("word/document.xml" and the notes, headers and footers), and the header and footer roles.
struct Teile {
    std::vector<std::pair<std::string, xml::Document>> teile;  // "word/document.xml" first, then by name
    reading::Rollenkarte rollen;                                // file names inside word/
    const xml::Document* teil(std::string_view name) const;
};

// fassung: "verworfen" rejects every revision (raises reading::UnsupportedRevision for a merged
// cell), "angenommen" and "quelle" accept them all. A part that cannot be parsed is left out, as
// are the roles when they cannot be read. A package that cannot be opened or breaks the reader's
// limits raises. hauptteil, when given, is the main part of the folder or package as a tree in
// memory (a package's "word/document.xml" as parsed from the same bytes): a copy of it is read
// instead of the file.
Teile teile_lesen(const std::filesystem::path& quelle, std::string_view fassung,
                  const xml::Document* hauptteil = nullptr);

// One paragraph as the check compares it: its folded text and what belongs to it itself.
struct Absatzeintrag {
    std::u32string text;
    std::vector<std::string> formel;  // the texts of its formulas, sorted
    std::map<std::string, int> bestand;  // hyperlink, sdt, feld (simple or complex), note, zeichnung
    bool leer() const;
};

// The paragraph entries of one part in document order: paragraphs in mc:Fallback, inside other
// paragraphs and in separator notes are left out, and so are those without text and inventory;
// in the comparison's main text (hauptteil) everything from the report appendix on.
std::vector<Absatzeintrag> absatzliste(const xml::Node& root, bool hauptteil);

// Compares the source's paragraphs (soll) with the comparison's (ist) and adds warnings to
// warnungen while fewer than hoechstens are there; returns the number of deviations. teil is
// the part's file stem or kind ("document", "footnotes", "endnotes", "header", "footer"), art
// "annahme" or "ablehnung", fassung "ziel" or "ausgang".
int vergleiche(const std::vector<Absatzeintrag>& ist, const std::vector<Absatzeintrag>& soll, std::string_view teil,
               std::string_view art, std::string_view fassung, std::string_view lang,
               std::vector<std::string>& warnungen, int hoechstens = HOECHSTENS_WARNUNGEN);

// The sources' side of the check (their paragraph lists and roles), read on workers beside the
// caller from quellen_vorlesen on, so that the check need not wait for it. It serves one check of
// the same pair; when no check takes it, its workers are waited for when it goes.
struct Quellenvorlauf;
// alt_hauptteil and neu_hauptteil, when given, are the sources' "word/document.xml" as already
// parsed (see teile_lesen); nobody may change them while they are read.
std::shared_ptr<Quellenvorlauf> quellen_vorlesen(const std::filesystem::path& old_path,
                                                 const std::filesystem::path& new_path,
                                                 std::shared_ptr<const xml::Document> alt_hauptteil = nullptr,
                                                 std::shared_ptr<const xml::Document> neu_hauptteil = nullptr);

// The check of the comparison (a finished DOCX or an unpacked package folder) against the old and
// the new document. Not checked when either source is not a ".docx" or anything on the way fails
// (logged). Never raises. The sources are read by the check itself unless vorlauf is given. The
// trees the check read are freed on workers: into freigaben when given, so that the caller goes
// on meanwhile and its vector waits for them when it goes; else before the check returns.
// hauptteil, when given, stands for the folder's main part (teile_lesen); nobody may change it
// while the check runs, whose passes copy it side by side.
Quellennachweis fassungen_pruefen(const std::filesystem::path& vergleich, const std::filesystem::path& old_path,
                                  const std::filesystem::path& new_path, std::string_view lang = "de",
                                  std::vector<Nebenlauf<void>>* freigaben = nullptr,
                                  Quellenvorlauf* vorlauf = nullptr, const xml::Document* hauptteil = nullptr);

}  // namespace quarvel::printing::rueckgewinnung
