// The embedded-font map of a PDF: internal font name to the family, bold and italic that the
// embedded font file and the font descriptor tell. Several PDF writers embed subsets under
// meaningless names ("CIDFont+F1"); the name table and the style bits of the font file still
// name the real family and cut. The same internal name means another font in every file, so a
// map is made active for the current thread only, for the duration of a scope (schriften_aus).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarvel/base/pdf_read.hpp"

namespace quarvel::reading {

struct Schnitt {
    std::string familie;  // empty when only bold or italic is known
    bool fett = false;
    bool kursiv = false;
};

// Internal font name (the base font name without "/", subset prefix included) to its cut, in
// the order the fonts were met; the first font object of a name wins.
class Schriftzuordnung {
public:
    // False (and nothing changed) when the name is already there.
    bool einfuegen(const std::string& name, Schnitt schnitt);
    const Schnitt* finden(std::string_view name) const;
    const std::vector<std::pair<std::string, Schnitt>>& eintraege() const { return eintraege_; }
    bool empty() const { return eintraege_.empty(); }

private:
    std::vector<std::pair<std::string, Schnitt>> eintraege_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The font map read from the file (the font objects of every page's resources and of the form
// XObjects below them, at most 4 levels deep): from the embedded font file's name table
// (typographic family, else family; a trailing cut word such as "Bold" moves into the flags)
// and style bits (head.macStyle, the subfamily name, OS/2 fsSelection), else from the
// descriptor's flags, weight and italic angle. Empty on any failure of the whole file; a
// failure at one font only leaves that font out. Font files are decoded up to
// pdf::SCHRIFTDATEI_HOECHSTENS bytes.
Schriftzuordnung zuordnung_lesen(const std::filesystem::path& pdf_pfad);
// The same for a PDF held in memory.
Schriftzuordnung zuordnung_aus_speicher(std::string_view pdf_bytes);

// The font map of a file through a cache of 16 files (key: absolute path, modification time,
// size; a seventeenth file empties the cache first). Safe from any thread.
std::shared_ptr<const Schriftzuordnung> zuordnung(const std::filesystem::path& pdf_pfad);

// While it lives, the current thread's active map is the file's font map; on leaving (also by
// an exception) the thread's previous active map returns. Scopes nest.
class SchriftenAus {
public:
    explicit SchriftenAus(const std::filesystem::path& pdf_pfad);
    ~SchriftenAus();
    SchriftenAus(const SchriftenAus&) = delete;
    SchriftenAus& operator=(const SchriftenAus&) = delete;

private:
    std::shared_ptr<const Schriftzuordnung> vorher_;
};
inline SchriftenAus schriften_aus(const std::filesystem::path& pdf_pfad) { return SchriftenAus(pdf_pfad); }

// The current thread's active map, or an empty map.
const Schriftzuordnung& _aktiv();
// Look-ups in the active map under the trimmed name, then under the name without its subset
// prefix (six upper-case letters and "+"): the first non-empty family; the flags of the first
// name that has an entry. Nothing when the map knows nothing of the name.
std::optional<std::string> familie(std::string_view fontname);
std::optional<bool> ist_fett(std::string_view fontname);
std::optional<bool> ist_kursiv(std::string_view fontname);
// The family that most entries of the file's (cached) map carry, the first met on a tie; empty
// when none has a family.
std::string vorherrschende_familie(const std::filesystem::path& pdf_pfad);
// Sets the current thread's active map to a copy of z, or clears it.
void setzen(const Schriftzuordnung& z);
void leeren();

}  // namespace quarvel::reading
