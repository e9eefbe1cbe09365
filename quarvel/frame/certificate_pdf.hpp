// The PDF side of certificate embedding, at the level of PDF objects: where an incremental
// update can go and what it appends, reading an attachment back, and rewriting a PDF through
// qpdf. certificate_einbetten.hpp builds the embedding on it. The PDF library's failures on a
// damaged file pass to the caller as std::runtime_error unless a function says otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::pdf_nachweis {

// Everything of the incremental update that does not depend on the attachment: worked out from
// the bytes it is appended to.
struct Plan {
    std::uint64_t laenge = 0;
    bool zeilenumbruch = false;     // a line feed goes first: the bytes end without a line break
    long long groesse = 0;          // the trailer's /Size S: the new objects are S, S+1, S+2
    int katalog = 0;
    int katalog_generation = 0;
    std::string namen_eintraege;    // the other entries of the catalog's /Names, each led by a blank
    // The existing /EmbeddedFiles name/filespec pairs: the name's bytes and the pair as written.
    std::vector<std::pair<std::string, std::string>> anhaenge_vorher;
    std::string katalog_eintraege;  // the catalog's other entries
    std::string wurzel;
    std::uint64_t vorher_xref = 0;
    std::string trailer_rest;       // /Info and /ID
};

// The plan for the bytes, or nothing when they do not qualify: encrypted, no classic trailer and
// cross-reference table at the last "startxref" of the last 4096 bytes, no indirect catalog, a
// /Names that is neither absent nor a dictionary, no /Size above 0, an /EmbeddedFiles tree with
// intermediate nodes or without a /Names array, a catalog number not below /Size, or bytes the
// PDF library cannot read at all.
std::optional<Plan> planen(const std::string& bytes);

// The bytes the update appends: the embedded file S (the data, unfiltered), its filespec
// dictionary S+1 with the description, the names dictionary S+2 (the new pair before the first
// existing name that sorts after it, as a name tree is searched), the catalog, one
// cross-reference section and the trailer.
std::string anhang(const Plan& plan, const std::string& name, const std::string& beschreibung, const std::string& data);

// Whether the file reads without a warning and has an attachment of that name.
bool anhang_lesbar(const std::filesystem::path& pfad, const std::string& name);

// The contents of the attachment of that name in the PDF's bytes, in the order the filespec
// dictionaries list them; empty when there is none or the bytes cannot be read.
std::vector<std::string> anhang_lesen(std::string_view bytes, const std::string& name);

// Writes the PDF anew to ziel: with a classic cross-reference table and no object streams
// (encryption is kept), or, with an attachment given, everything as the library writes it with
// that attachment added.
void umschreiben(const std::filesystem::path& quelle, const std::filesystem::path& ziel);
void mit_anhang_schreiben(const std::filesystem::path& quelle, const std::filesystem::path& ziel, const std::string& name,
                          const std::string& beschreibung, const std::string& data);

}  // namespace quarvel::pdf_nachweis
