/*
 * Gathers what one build shares: language, revision date and an author name for each kind of
 * revision. The Baukontext constructor works these out once, so whatever uses the same context
 * carries the same date.
 */
#include "quarvel/native/baukontext.hpp"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "quarvel/base/error.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace quarvel::native {

std::string Autoren::fuer(std::string_view tag) const {
    // An unknown tag or an empty suffix gives the plain base name; otherwise base "A" and suffix
    // "B" give "A (B)".
    auto it = zusatz.find(tag);
    if (it == zusatz.end() || it->second.empty()) return basis;
    return basis + " (" + it->second + ")";
}

Autoren autoren_setzen(std::string_view author, std::string_view lang) {
    Autoren a;
    a.basis = author.empty() ? std::string(PRODUCT) : std::string(author);
    a.zusatz["ins"] = tr("autor_einfuegung", lang);
    a.zusatz["del"] = tr("autor_streichung", lang);
    a.zusatz["moveFrom"] = tr("autor_verschiebung", lang);
    a.zusatz["moveTo"] = tr("autor_verschiebung", lang);
    a.zusatz["nummer"] = tr("autor_nummerierung", lang);
    return a;
}

namespace {

// SOURCE_DATE_EPOCH as seconds, or no value when unset or empty; throws when it is no whole
// number a calendar time can hold.
std::optional<std::time_t> feste_zeit() {
    const char* wert = std::getenv("SOURCE_DATE_EPOCH");
    if (!wert || !*wert) return std::nullopt;
    char* ende = nullptr;
    // strtoll sets errno only on failure, so an old value would look like an overflow.
    errno = 0;
    long long sekunden = std::strtoll(wert, &ende, 10);
    // The end pointer catches trailing characters, as in "12x", and input without digits.
    if (errno != 0 || *ende != '\0' || ende == wert) throw Error("SOURCE_DATE_EPOCH ist keine ganze Zahl");
    std::time_t t = static_cast<std::time_t>(sekunden);
    std::tm tm{};
    // The comparison detects a time_t too narrow for the number; the year limit keeps the date at
    // four digits.
    if (static_cast<long long>(t) != sekunden || !gmtime_r(&t, &tm) || tm.tm_year + 1900 > 9999)
        throw Error("SOURCE_DATE_EPOCH liegt ausserhalb des Bereichs");
    return t;
}

}  // namespace

std::string revision_timestamp() {
    std::optional<std::time_t> t;
    try {
        t = feste_zeit();
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._revision_timestamp:91");
    }
    // Reached both when the variable is unset and when its value was refused and logged.
    if (!t) return reports::revisionsdatum();
    std::tm tm{};
    gmtime_r(&*t, &tm);
    char puffer[32];
    // gmtime_r yields UTC, which the Z states: 86400 becomes 1970-01-02T00:00:00Z.
    std::strftime(puffer, sizeof puffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return puffer;
}

Baukontext::Baukontext(bool flat_, std::string_view author, std::string_view lang_)
    : flat(flat_), lang(lang_), datum(revision_timestamp()), autoren(autoren_setzen(author, lang_)) {}

xml::Node Baukontext::behalten(xml::Detached subtree) { return xml::keep(std::move(subtree)); }

xml::Node Baukontext::kopie(const xml::Node& node) { return behalten(node.copy()); }

}  // namespace quarvel::native
