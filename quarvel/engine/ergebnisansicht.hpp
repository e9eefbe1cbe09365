// One way to read the result of any comparison, a document's (CompareResult) or a workbook's:
// the change list with its kinds, the counts, the similarity and the warnings. The command lines
// and the batch runs read results through it, so that both kinds are treated alike; whatever
// only one kind has (result paragraphs, the grids of a workbook) stays in its own record.
//
// A view borrows the result it reads: the result must outlive it and stay unchanged meanwhile.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// One entry of a change list as every consumer reads it.
struct Eintragsansicht {
    std::string_view kind;
    std::u32string_view blatt;   // the sheet of a workbook entry; empty for a document
    std::u32string_view stelle;  // the cell field of a workbook entry; empty for a document
    std::u32string_view alt;
    std::u32string_view neu;
    int absatz = 0;      // the result paragraph of a document entry (1-based); 0 for a workbook entry
    bool folge = false;  // a follow-on entry: a consequence of another change, listed but never counted
    long umfang = 1;     // the places a follow-on entry stands for; 1 for every other entry
};

struct Zaehlungen {
    long words_inserted = 0;  // words, or cells of a workbook
    long words_deleted = 0;
    long words_moved = 0;
    long format_changes = 0;   // a document's format changes; a workbook's entries of kind "format"
    long paragraph_marks = 0;  // paragraph-mark changes of a document; 0 for a workbook
};

class Ergebnisansicht {
public:
    virtual ~Ergebnisansicht() = default;

    // "dokument" or "tabelle".
    virtual std::string_view art() const = 0;
    virtual bool identisch() const = 0;
    // Percent, unrounded.
    virtual double aehnlichkeit() const = 0;
    // All entries of the change list, follow-on entries included.
    virtual std::size_t anzahl_eintraege() const = 0;
    virtual Eintragsansicht eintrag(std::size_t i) const = 0;
    virtual Zaehlungen zaehlungen() const = 0;
    virtual std::vector<std::string> warnungen() const = 0;
    // A document's share of the original kept and of the revised version that is new, in percent;
    // nothing for a workbook.
    virtual std::optional<double> bestand_unveraendert() const { return std::nullopt; }
    virtual std::optional<double> neuer_umfang() const { return std::nullopt; }

    // The entries that count as changes: all but follow-on entries.
    long aenderungen() const;
    // The places the follow-on entries stand for, together.
    long folgen() const;
    // The number of entries of each kind.
    std::map<std::string, long, std::less<>> arten() const;
};

// The view of a document result.
class Dokumentansicht final : public Ergebnisansicht {
public:
    explicit Dokumentansicht(const CompareResult& r) : r_(r) {}
    std::string_view art() const override { return "dokument"; }
    bool identisch() const override { return r_.identical(); }
    double aehnlichkeit() const override { return r_.similarity(); }
    std::size_t anzahl_eintraege() const override { return r_.changes.size(); }
    Eintragsansicht eintrag(std::size_t i) const override;
    Zaehlungen zaehlungen() const override;
    std::vector<std::string> warnungen() const override { return r_.warnings; }
    std::optional<double> bestand_unveraendert() const override { return r_.bestand_unveraendert(); }
    std::optional<double> neuer_umfang() const override { return r_.neuer_umfang(); }

private:
    const CompareResult& r_;
};

// The number in the last brackets at the very end of a cell field ("C7 (12)" gives 12); 1 when
// there is none or it does not read.
long anzahl_in_klammern(std::u32string_view stelle);

}  // namespace quarvel::engine
