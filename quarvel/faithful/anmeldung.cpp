#include "quarvel/faithful/anmeldung.hpp"

#include "quarvel/faithful/output_pdf_faithful.hpp"
#include "quarvel/reports/output_pdf.hpp"

namespace quarvel::faithful {

void beim_router_anmelden() {
    reports::FormattreueWege wege = reports::formattreue_wege();
    wege.faithful = [](const std::filesystem::path& old_pdf, const std::filesystem::path& new_pdf,
                       const std::filesystem::path& output_path, engine::CompareResult& result, std::string_view author,
                       std::string_view lang, bool detail, const std::optional<engine::CompareOptions>& options,
                       const reports::Herkunftsangaben& herkunft) {
        FaithfulOptionen o;
        o.author = std::string(author);
        o.lang = std::string(lang);
        o.detail = detail;
        o.options = options;
        o.herkunft = herkunft;
        return build_faithful_redline_pdf(old_pdf, new_pdf, output_path, &result, o);
    };
    reports::formattreue_wege_setzen(std::move(wege));
}

}  // namespace quarvel::faithful
