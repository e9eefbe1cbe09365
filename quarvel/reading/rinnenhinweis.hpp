// A column gutter found on a PDF page, as it is handed from page to page and from one version of
// a document to the other, so that the same layout is divided into the same columns throughout.
#pragma once

#include <cmath>
#include <vector>

namespace quarvel::reading {

// A gutter found on a page, for pages of the same width (within 2 points).
struct Rinnenhinweis {
    double x = 0;
    double seitenbreite = 0;
    bool passt(double breite, double lage) const { return std::abs(seitenbreite - breite) <= 2.0 && std::abs(x - lage) <= 3.0; }
    // The gutters of hinweise for a page of this width.
    static std::vector<double> fuer(const std::vector<Rinnenhinweis>& hinweise, double seitenbreite) {
        std::vector<double> aus;
        for (const auto& h : hinweise)
            if (std::abs(h.seitenbreite - seitenbreite) <= 2.0) aus.push_back(h.x);
        return aus;
    }
};

// The gutters of dort that hier has on no page.
inline std::vector<Rinnenhinweis> fehlende_rinnen(const std::vector<Rinnenhinweis>& hier, const std::vector<Rinnenhinweis>& dort) {
    std::vector<Rinnenhinweis> aus;
    for (const auto& h : dort) {
        bool da = false;
        for (const auto& e : hier) da = da || e.passt(h.seitenbreite, h.x);
        if (!da) aus.push_back(h);
    }
    return aus;
}

}  // namespace quarvel::reading
