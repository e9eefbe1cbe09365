// Small PDF files written for a test: objects numbered in the order they are added, a correct
// cross-reference table, one page or several. Content streams are written as given, so a test
// says exactly which operators a page draws.
#pragma once

#include <string>
#include <vector>

namespace quarvel::testing {

class PdfBau {
public:
    // Adds an object (its body between "N 0 obj" and "endobj") and returns its number.
    int objekt(const std::string& koerper) {
        objekte_.push_back(koerper);
        return static_cast<int>(objekte_.size());
    }
    // Adds a stream with the inner entries of its dictionary (without /Length).
    int strom(const std::string& eintraege, const std::string& daten) {
        return objekt("<< " + eintraege + " /Length " + std::to_string(daten.size()) + " >>\nstream\n" + daten +
                      "\nendstream");
    }
    // Reserves a number for an object written later with setzen.
    int vormerken() { return objekt("null"); }
    void setzen(int nummer, const std::string& koerper) { objekte_[static_cast<std::size_t>(nummer - 1)] = koerper; }

    // A page with this content stream and resources (the inner entries of /Resources), and
    // further entries of the page dictionary; it is added to the page tree that seiten_pdf
    // writes.
    void seite(const std::string& inhalt, const std::string& ressourcen = "", const std::string& weitere = "") {
        const int strom_nr = strom("", inhalt);
        seiten_.push_back(objekt("<< /Type /Page /Parent PARENT /Contents " + std::to_string(strom_nr) + " 0 R /Resources << " +
                                 ressourcen + " >> " + (weitere.find("/MediaBox") == std::string::npos ? "/MediaBox [0 0 612 792] " : "") +
                                 weitere + " >>"));
    }

    // Further entries of the catalog (an /OpenAction, say).
    void katalog_eintrag(const std::string& eintraege) { katalog_ += " " + eintraege; }
    // The document information dictionary (its inner entries, "/Author (Eva)" say).
    void info(const std::string& eintraege) { info_ = objekt("<< " + eintraege + " >>"); }

    // The file with its pages.
    std::string pdf() {
        const int baum = vormerken();
        std::string kinder;
        for (int s : seiten_) {
            std::string& k = objekte_[static_cast<std::size_t>(s - 1)];
            k.replace(k.find("PARENT"), 6, std::to_string(baum) + " 0 R");
            kinder += std::to_string(s) + " 0 R ";
        }
        setzen(baum, "<< /Type /Pages /Kids [" + kinder + "] /Count " + std::to_string(seiten_.size()) + " >>");
        const int katalog = objekt("<< /Type /Catalog /Pages " + std::to_string(baum) + " 0 R" + katalog_ + " >>");
        std::string datei = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
        std::vector<std::size_t> stellen;
        for (std::size_t i = 0; i < objekte_.size(); ++i) {
            stellen.push_back(datei.size());
            datei += std::to_string(i + 1) + " 0 obj\n" + objekte_[i] + "\nendobj\n";
        }
        const std::size_t xref = datei.size();
        datei += "xref\n0 " + std::to_string(objekte_.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t s : stellen) {
            std::string zahl = std::to_string(s);
            datei += std::string(10 - zahl.size(), '0') + zahl + " 00000 n \n";
        }
        datei += "trailer\n<< /Size " + std::to_string(objekte_.size() + 1) + " /Root " + std::to_string(katalog) + " 0 R" +
                 (info_ ? " /Info " + std::to_string(info_) + " 0 R" : std::string()) + " >>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
        return datei;
    }

private:
    std::vector<std::string> objekte_;
    std::vector<int> seiten_;
    std::string katalog_;
    int info_ = 0;
};

// A one-page PDF of this content with the standard font Helvetica as /F1.
inline std::string helvetica_pdf(const std::string& inhalt, const std::string& weitere = "") {
    PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    bau.seite(inhalt, "/Font << /F1 " + std::to_string(font) + " 0 R >>", weitere);
    return bau.pdf();
}

// A line of text in /F1 at 10 pt at (x, y) from the bottom left, in an RGB fill colour given as
// the three operands of "rg".
inline std::string textzeile(double x, double y, const std::string& worte, const std::string& rgb = "0 0 0") {
    return "BT /F1 10 Tf " + rgb + " rg " + std::to_string(x) + " " + std::to_string(y) + " Td (" + worte + ") Tj ET\n";
}

// The change colours as "rg" operands: deleted, inserted, format change.
inline const std::string RG_GELOESCHT = "0.752941 0 0";
inline const std::string RG_EINGEFUEGT = "0 0.313725 0.701961";
inline const std::string RG_FORMAT = "0.439216 0.188235 0.627451";

}  // namespace quarvel::testing
