// A refused command line in the program's words: the toolkit's error kinds, each said by a
// sentence of the translation table with the option and the value the toolkit names.
#include <regex>
#include <string>

#include "quarvel/app/hilfe.hpp"
#include "quarvel/frame/i18n.hpp"

namespace quarvel::kommandozeile {

namespace {

// The part of the toolkit's message that matches the pattern's first group (or the first two),
// empty when it does not match.
std::smatch treffer(const std::string& text, const char* muster) {
    std::smatch m;
    std::regex_search(text, m, std::regex(muster));
    return m;
}

// The option's name before the toolkit's first ": ", empty when there is none.
std::string option_vorne(const std::string& text) {
    const std::smatch m = treffer(text, "^([^:\\s]+): ");
    return m.empty() ? std::string() : m[1].str();
}

// By the error's type: the toolkit names some errors after the program rather than their kind.
template <typename T>
bool ist(const CLI::ParseError& e) {
    return dynamic_cast<const T*>(&e) != nullptr;
}

}  // namespace

std::string aufruffehler(const CLI::ParseError& e, std::string_view lang) {
    const std::string text = e.what();
    if (ist<CLI::ExtrasError>(e)) {
        const std::smatch m = treffer(text, "not expected: (.*)$");
        return tr("cli_unerwartet", lang, {{"a", m.empty() ? std::string() : m[1].str()}});
    }
    if (ist<CLI::RequiredError>(e)) {
        if (const std::smatch m = treffer(text, "^(\\S+) is required$"); !m.empty())
            return tr("cli_fehlt", lang, {{"a", m[1].str()}});
        return tr("cli_aufruf_ungueltig", lang);
    }
    if (ist<CLI::ValidationError>(e)) {
        if (const std::smatch m = treffer(text, "^([^:\\s]+): (.*) not in \\{(.*)\\}$"); !m.empty()) {
            std::string liste = m[3].str();
            for (std::size_t i = liste.find(','); i != std::string::npos; i = liste.find(',', i + 2)) liste.replace(i, 1, ", ");
            return tr("cli_wert_unzulaessig", lang, {{"o", m[1].str()}, {"v", m[2].str()}, {"liste", liste}});
        }
        if (const std::string o = option_vorne(text); !o.empty()) return tr("cli_wert_ungueltig", lang, {{"o", o}});
        return tr("cli_aufruf_ungueltig", lang);
    }
    if (ist<CLI::ConversionError>(e)) {
        if (const std::smatch m = treffer(text, "^Could not convert: (\\S+) ="); !m.empty())
            return tr("cli_wert_ungueltig", lang, {{"o", m[1].str()}});
        if (const std::smatch m = treffer(text, "not an allowed value for (\\S+)$"); !m.empty())
            return tr("cli_wert_ungueltig", lang, {{"o", m[1].str()}});
        if (const std::string o = option_vorne(text); !o.empty()) return tr("cli_wert_ungueltig", lang, {{"o", o}});
        return tr("cli_aufruf_ungueltig", lang);
    }
    if (ist<CLI::ArgumentMismatch>(e)) {
        if (const std::string o = option_vorne(text); !o.empty()) return tr("cli_wert_fehlt", lang, {{"o", o}});
        if (const std::smatch m = treffer(text, "arguments to (\\S+), got"); !m.empty())
            return tr("cli_wert_fehlt", lang, {{"o", m[1].str()}});
        return tr("cli_aufruf_ungueltig", lang);
    }
    if (ist<CLI::RequiresError>(e)) {
        if (const std::smatch m = treffer(text, "^(\\S+) requires (\\S+)$"); !m.empty())
            return tr("cli_voraussetzung", lang, {{"o", m[1].str()}, {"p", m[2].str()}});
    }
    if (ist<CLI::ExcludesError>(e)) {
        if (const std::smatch m = treffer(text, "^(\\S+) excludes (\\S+)$"); !m.empty())
            return tr("cli_ausschluss", lang, {{"o", m[1].str()}, {"p", m[2].str()}});
    }
    return tr("cli_aufruf_ungueltig", lang);
}

}  // namespace quarvel::kommandozeile
