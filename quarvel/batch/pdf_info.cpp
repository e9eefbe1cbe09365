/*
 * Looks up chosen entries of a PDF's trailer /Info dictionary through qpdf, opening the file anew
 * on each call.
 */
#include "quarvel/batch/pdf_info.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace quarvel::batch {

std::vector<std::string> pdf_info_werte(const std::filesystem::path& pfad, std::initializer_list<const char*> schluessel) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(pfad.c_str());
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    std::vector<std::string> werte;
    if (!info.isDictionary()) return werte;
    for (const char* s : schluessel) {
        QPDFObjectHandle wert = info.getKey(s);
        // An absent or non-string entry leaves no placeholder, so with one of two keys missing the
        // single value sits at index 0 whichever key it belongs to.
        if (wert.isString()) werte.push_back(wert.getUTF8Value());
    }
    return werte;
}

}  // namespace quarvel::batch
