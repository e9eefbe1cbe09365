#include "quarvel/faithful/anmeldung.hpp"

#include "quarvel/faithful/output_pdf_faithful.hpp"
#include "quarvel/reports/output_pdf.hpp"

namespace quarvel::faithful {

void beim_router_anmelden() {
    reports::FormattreueWege wege = reports::formattreue_wege();
    wege.faithful = [](const reports::Dokumentauftrag& a) {
        FaithfulOptionen o;
        o.author = a.author;
        o.lang = a.lang;
        o.detail = a.detail;
        o.options = a.options;
        o.herkunft = a.herkunft;
        o.should_cancel = a.should_cancel;
        return build_faithful_redline_pdf(a.file_old, a.file_new, a.output_path, &a.result, o);
    };
    reports::formattreue_wege_setzen(std::move(wege));
}

}  // namespace quarvel::faithful
