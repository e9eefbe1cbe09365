#include "quarvel/ocr/scan_compare_zeilen.hpp"

#include <gtest/gtest.h>

#include <optional>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/text.hpp"

namespace quarvel::ocr {
namespace {

using text::from_utf8;
using text::to_utf8;

// The words of one line from x, each 20 pixels per character wide, 30 apart, with the height h.
Woerter zeile(const std::string& t, double y, double h = 40, double x = 100, double conf = 90) {
    Woerter w;
    for (const std::u32string& teil : text::split(from_utf8(t))) {
        const double breite = 20.0 * static_cast<double>(teil.size());
        w.push_back(wort(x, y, x + breite, y + h, teil, conf));
        x += breite + 30;
    }
    return w;
}

ScanLine linie(const std::string& t, double y = 100, double h = 40) {
    const std::vector<ScanLine> l = _words_to_lines(zeile(t, y, h));
    return l.empty() ? ScanLine{} : l.front();
}

std::vector<ScanLine> seite(const std::vector<std::string>& zeilen) {
    Woerter alle;
    double y = 100;
    for (const std::string& z : zeilen) {
        for (OcrWord& w : zeile(z, y)) alle.push_back(std::move(w));
        y += 60;
    }
    return _words_to_lines(alle);
}

// The same with each word's box as high as its letters reach in 12-point type at 300 dpi: 23
// pixels for short letters only ("as", "owner"), 33 with a capital, a figure or a tall letter,
// 10 more below the line for a descender.
std::vector<ScanLine> seite_in_buchstabenhoehen(const std::vector<std::string>& zeilen) {
    Woerter alle;
    double y = 100;
    for (const std::string& z : zeilen) {
        for (OcrWord w : zeile(z, y)) {
            const std::string t = to_utf8(w.text);
            const bool hoch = t.find_first_not_of("acemnorsuvwxz.,;:-") != std::string::npos;
            const bool unter = t.find_first_of("gjpqy") != std::string::npos;
            w.top = y + (hoch ? 0 : 10);
            w.bottom = y + 33 + (unter ? 10 : 0);
            w.ymid = (w.top + w.bottom) / 2;
            alle.push_back(std::move(w));
        }
        y += 60;
    }
    return _words_to_lines(alle);
}

std::vector<std::string> arten(const std::vector<Zeilenpaar>& paare) {
    std::vector<std::string> a;
    for (const Zeilenpaar& p : paare) a.push_back(p.kind + ":" + (p.alt ? to_utf8(p.alt->text) : "") + "/" +
                                                    (p.neu ? to_utf8(p.neu->text) : ""));
    return a;
}

TEST(Scanzeilen, WordFormsAndGuards) {
    struct Fall {
        const char* wort;
        bool bewacht;
        const char* faltung;
    };
    for (const Fall& f : std::vector<Fall>{{"1.250,00", true, "125000"},
                                           {"Art1kel", false, "art1kel"},
                                           {"12.03.2024", true, "12032024"},
                                           {"A1", false, "a1"},
                                           {"B0NUS", false, "bonus"},
                                           {"Straße,", false, "straße"},
                                           {"§", false, ""}}) {
        EXPECT_EQ(_guarded(from_utf8(f.wort)), f.bewacht) << f.wort;
        EXPECT_EQ(to_utf8(_fold(from_utf8(f.wort))), f.faltung) << f.wort;
    }
    EXPECT_EQ(to_utf8(_letters(U"Straße 12a")), "strassea");
    EXPECT_EQ(to_utf8(_digit_guard(linie("Betrag 1.250,00 EUR am 01.02.2024 Art1kel"))), "125000|01022024");
    EXPECT_EQ(to_utf8(_line_key(linie("Kanzlei Muster & Partner"))), "kanzlei muster partner");
}

TEST(Scanzeilen, NoiseAgainstRealChanges) {
    // recognition noise in the letters is noise; a changed number never is
    EXPECT_TRUE(_noise_equal(linie("Kanzlei Muster & Partner"), linie("Kanzlei Musler & Partner")));
    EXPECT_FALSE(_noise_equal(linie("Kanzlei Muster & Partner Tel. 0211 4455"), linie("Kanzlei Muster & Partner Tel. 0211 4456")));
    EXPECT_FALSE(_noise_equal(linie("Betrag 1.250,00 EUR"), linie("Betrag 1.520,00 EUR")));
    // a letter read for the figure it looks like beside a figure is a reading; a figure changed
    // into another figure is not
    EXPECT_TRUE(_noise_equal(linie("Study Design: A5346 is a phase II, randomized"), linie("Study Design: AS346 is a phase Il, randomized")));
    EXPECT_TRUE(_noise_equal(linie("Stand 2024"), linie("Stand 2O24")));
    EXPECT_FALSE(_noise_equal(linie("Study Design: A5346 is a phase II"), linie("Study Design: A5347 is a phase II")));
    EXPECT_FALSE(_noise_equal(linie("Study Design: A5346 is a phase II"), linie("Study Design: A346 is a phase II")));
    EXPECT_TRUE(_noise_equal(linie("Art1kel sieben"), linie("Artikel sieben")));
    // small print passes from a letter similarity of 0.6, normal print needs 0.86
    const std::string a = "Hinweise zum Datenschutz", b = "Hinwelse zurn Datonschulz";
    EXPECT_TRUE(_noise_equal(linie(a, 100, 25), linie(b, 100, 25)));
    EXPECT_FALSE(_noise_equal(linie(a), linie(b)));
    EXPECT_TRUE(linie(a, 100, 25).fine);
    EXPECT_FALSE(linie(a).fine);
    // a line of body type whose words are mostly of short letters is no fine print
    EXPECT_FALSE(seite_in_buchstabenhoehen({"owner as \"Not a Contribution.\""}).front().fine);
}

TEST(Scanzeilen, ARealWordChangeInAnAlikeLine) {
    auto texte = [](const Woerter& w) {
        std::string t;
        for (const OcrWord& x : w) t += (t.empty() ? "" : " ") + to_utf8(x.text);
        return t;
    };
    const std::string lang = "The Contributor grants the Sponsor a perpetual worldwide license to reproduce, prepare derivative works";
    struct Fall {
        std::string alt, neu;
        std::optional<std::pair<std::string, std::string>> wechsel;
        double conf = 90;
    };
    const std::vector<Fall> faelle = {
        {lang, "The Contributor grants the Sponsor a perpetual worldwide license to copy, prepare derivative works",
         std::pair<std::string, std::string>{"reproduce,", "copy,"}},
        {lang, "The Contributor grants the Sponsor a perpetual worldwide license to reproduce, prepare works",
         std::pair<std::string, std::string>{"derivative", ""}},
        {"Die Frist beträgt dreißig Tage ab Zugang der schriftlichen Erklärung beim Vermieter oder seinem bevollmächtigten Vertreter",
         "Die Frist beträgt zwanzig Tage ab Zugang der schriftlichen Erklärung beim Käufer oder seinem bevollmächtigten Vertreter",
         std::pair<std::string, std::string>{"dreißig Tage ab Zugang der schriftlichen Erklärung beim Vermieter",
                                             "zwanzig Tage ab Zugang der schriftlichen Erklärung beim Käufer"}},
        // readings: letters misread, a word split in two, a stray mark of two letters
        {lang, "The Contributor grants the Spousor a perpetual worldwlde license to reproduce, prepare derivative works",
         std::nullopt},
        {lang, "The Contri butor grants the Sponsor a perpetual worldwide license to reproduce, prepare derivative works",
         std::nullopt},
        {lang, lang + " ii", std::nullopt},
        // words put in where a re-wrap took a word to the next line: surely read, the letters
        // ("nothing", "inwriting") 0.625 alike but the number of words changed
        {lang + ", nothing", lang + " in writing,", std::pair<std::string, std::string>{"nothing", "in writing,"}, 96},
        // the same read less surely, and a surely read word split with a letter misread: readings
        {lang + ", nothing", lang + " in writing,", std::nullopt},
        {lang, "The Contri bntor grants the Sponsor a perpetual worldwide license to reproduce, prepare derivative works",
         std::nullopt, 96},
    };
    for (const Fall& f : faelle) {
        const ScanLine a = _words_to_lines(zeile(f.alt, 100, 40, 100, f.conf)).front();
        const ScanLine b = _words_to_lines(zeile(f.neu, 100, 40, 100, f.conf)).front();
        ASSERT_TRUE(_noise_equal(a, b)) << f.neu;
        const auto w = _wortwechsel(a, b);
        ASSERT_EQ(w.has_value(), f.wechsel.has_value()) << f.neu;
        if (w) {
            EXPECT_EQ(std::pair(texte(w->first), texte(w->second)), *f.wechsel);
        }
        EXPECT_EQ(_pair_lines({a}, {b}).at(0).kind, f.wechsel ? "repl" : "noise") << f.neu;
    }
    // a word read unsurely is no real change
    Woerter unsicher = zeile("The Contributor grants the Sponsor a perpetual worldwide license to copy, prepare derivative works", 100);
    unsicher[10].conf = 30;
    EXPECT_FALSE(_wortwechsel(linie(lang), _words_to_lines(unsicher).front()));
    // the change item names the changed word, boxed on the new line
    const auto alt = seite({lang}), neu = seite({faelle[0].neu});
    const std::vector<ScanItem> items = _collect_items(_pair_lines(alt, neu), cv::Mat(), cv::Mat(), "en", {}, {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "repl");
    EXPECT_EQ(to_utf8(items[0].old_text), "reproduce,");
    EXPECT_EQ(to_utf8(items[0].new_text), "copy,");
    EXPECT_EQ(items[0].box, (Kasten{neu[0].words[10].x0, neu[0].y0, neu[0].words[10].x1, neu[0].y1}));
}

TEST(Scanzeilen, WordsBecomeFragmentsAndSpacedRunsMerge) {
    Woerter w = zeile("Links oben", 100);
    for (OcrWord& r : zeile("Rechts", 104, 40, 1400)) w.push_back(r);
    for (OcrWord& r : zeile("B 0 N U S Zahlung", 200)) w.push_back(r);
    const std::vector<ScanLine> l = _words_to_lines(w);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(to_utf8(l[0].text), "Links oben");
    EXPECT_EQ(to_utf8(l[1].text), "Rechts");
    EXPECT_EQ(to_utf8(l[2].text), "B0NUS Zahlung");
    EXPECT_EQ(to_utf8(_line_key(l[2])), "bonus zahlung");
    EXPECT_EQ(l[2].words.size(), 2u);
    EXPECT_DOUBLE_EQ(l[2].x0, 100);
    // runs of two single characters stay apart; words without finite places take no part
    Woerter zwei = zeile("a b Wort", 100);
    zwei.push_back(wort(std::nan(""), 100, 10, 140, U"kaputt"));
    // nor do specks the recognition read as a figure or a letter
    zwei.push_back(wort(700, 118, 702, 120, U"2"));
    zwei.push_back(wort(800, 400, 805, 405, U"i"));
    // nor one a little larger that the recognition was unsure of (a rescan's dust read as "o")
    zwei.push_back(wort(900, 600, 908, 609, U"o", 30));
    EXPECT_EQ(_words_to_lines(zwei).size(), 1u);
    EXPECT_EQ(_words_to_lines(zwei).front().words.size(), 3u);
    EXPECT_EQ(_words_to_lines({wort(900, 600, 908, 609, U"o", 95)}).size(), 1u);  // read surely, it stays
    EXPECT_TRUE(_words_to_lines({}).empty());
}

TEST(Scanzeilen, PairingOfTwoPages) {
    const auto gleich = seite({"Vertrag über Leistungen", "zwischen den Parteien", "Betrag 1.250,00 EUR"});
    const auto p = _pair_lines(gleich, gleich);
    ASSERT_EQ(p.size(), 3u);
    for (const Zeilenpaar& z : p) EXPECT_EQ(z.kind, "equal");

    struct Fall {
        const char* name;
        std::vector<std::string> alt, neu, erwartet;
    };
    const std::vector<Fall> faelle = {
        {"noise and a changed amount",
         {"Kanzlei Muster & Partner", "Betrag 1.250,00 EUR", "Ende"},
         {"Kanzlei Musler & Partner", "Betrag 1.520,00 EUR", "Ende"},
         {"noise:Kanzlei Muster & Partner/Kanzlei Musler & Partner", "repl:Betrag 1.250,00 EUR/Betrag 1.520,00 EUR",
          "equal:Ende/Ende"}},
        {"an inserted line at its place",
         {"Erste Zeile des Textes", "Dritte Zeile des Textes"},
         {"Erste Zeile des Textes", "Eingefügter Satz hier", "Dritte Zeile des Textes"},
         {"equal:Erste Zeile des Textes/Erste Zeile des Textes", "ins:/Eingefügter Satz hier",
          "equal:Dritte Zeile des Textes/Dritte Zeile des Textes"}},
        {"a removed line before the next paired line",
         {"Anfang des Vertrags", "Gestrichener Absatz völlig", "Zweiter Absatz über Kosten", "Schluss"},
         {"Anfang des Vertrags", "Zweiter Absatz über Zinsen und Gebühren", "Schluss"},
         {"equal:Anfang des Vertrags/Anfang des Vertrags", "del:Gestrichener Absatz völlig/",
          "repl:Zweiter Absatz über Kosten/Zweiter Absatz über Zinsen und Gebühren", "equal:Schluss/Schluss"}},
        {"a removed line at the end of its block",
         {"Anfang", "Weg damit für immer"},
         {"Anfang"},
         {"equal:Anfang/Anfang", "del:Weg damit für immer/"}},
        {"unlike lines are paired one by one in their segment",
         {"Anfang", "qqqq wwww", "Schluss"},
         {"Anfang", "zzzz yyyy", "Schluss"},
         {"equal:Anfang/Anfang", "repl:qqqq wwww/zzzz yyyy", "equal:Schluss/Schluss"}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(arten(_pair_lines(seite(f.alt), seite(f.neu))), f.erwartet) << f.name;
}

TEST(Scanzeilen, FragmentsOfARowJoinedWhereTheOtherPageReadsOneLine) {
    Woerter zwei_stuecke = zeile("entity, whether by contract", 100);
    for (OcrWord& w : zeile("or otherwise", 99, 40, 1000)) zwei_stuecke.push_back(w);  // sorted first by its top
    for (OcrWord& w : zeile("Rechts allein", 200, 40, 1000)) zwei_stuecke.push_back(w);
    std::vector<ScanLine> alt = _words_to_lines(zwei_stuecke);
    std::vector<ScanLine> neu = seite({"entity, whether by contract or otherwise", "Links allein"});
    ASSERT_EQ(alt.size(), 3u);
    _fragmente_angleichen(alt, neu);
    ASSERT_EQ(alt.size(), 2u);
    EXPECT_EQ(to_utf8(alt[0].text), "entity, whether by contract or otherwise");
    EXPECT_DOUBLE_EQ(alt[0].x1, zwei_stuecke[5].x1);
    EXPECT_EQ(to_utf8(alt[1].text), "Rechts allein");
    EXPECT_EQ(neu.size(), 2u);
    EXPECT_EQ(arten(_pair_lines(alt, neu))[0], "equal:entity, whether by contract or otherwise/entity, whether by contract or otherwise");

    // A word the recognition boxed twice as high as the line reaches down into the next row: the
    // two lines stay rows of their own, in their order, although the next one starts further left.
    Woerter hoch = zeile("that is conspicuously marked or designated", 100, 32, 104);
    hoch[4].bottom = 190;
    for (OcrWord& w : zeile("owner as Not a Contribution.", 150, 32, 100)) hoch.push_back(w);
    std::vector<ScanLine> zwei = _words_to_lines(hoch), andere = seite({"Links allein"});
    ASSERT_EQ(zwei.size(), 2u);
    _fragmente_angleichen(zwei, andere);
    ASSERT_EQ(zwei.size(), 2u);
    EXPECT_EQ(to_utf8(zwei[0].text), "that is conspicuously marked or designated");
    EXPECT_EQ(to_utf8(zwei[1].text), "owner as Not a Contribution.");
}

TEST(Scanzeilen, BestPairingLeavesWeakPairsOpen) {
    const auto alt = seite({"Die Vergütung beträgt monatlich", "xxxx"}), neu = seite({"qqqq", "Die Vergütung beträgt jährlich"});
    const Blockpaarung b = _align_block(alt, neu);
    EXPECT_EQ(b.paare, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
    EXPECT_EQ(b.alte_frei, std::vector<std::size_t>{1});
    EXPECT_EQ(b.neue_frei, std::vector<std::size_t>{0});
    EXPECT_TRUE(_align_block({}, neu).paare.empty());
    EXPECT_EQ(_align_block({}, neu).neue_frei.size(), 2u);
}

TEST(Scanzeilen, TrimmingKeepsTheChangedMiddle) {
    auto texte = [](const Woerter& w) {
        std::vector<std::string> t;
        for (const OcrWord& x : w) t.push_back(to_utf8(x.text));
        return t;
    };
    auto [a, b] = _trim_pair(linie("Vertrag vom 1. März"), linie("Vertrag vom 3. März"));
    EXPECT_EQ(texte(a), std::vector<std::string>{"1."});
    EXPECT_EQ(texte(b), std::vector<std::string>{"3."});
    auto [c, d] = _trim_pair(linie("Die Frist endet"), linie("Die Frist endet heute"));
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(texte(d), std::vector<std::string>{"heute"});
    // a repeated word is not taken twice
    auto [e, f] = _trim_pair(linie("und und"), linie("und"));
    EXPECT_EQ(texte(e), std::vector<std::string>{"und"});
    EXPECT_TRUE(f.empty());
}

// ---- change items ---------------------------------------------------------------------------------

// A white page of that size with black bars where the lines' words are, as a scan would show them.
cv::Mat tinte(const std::vector<ScanLine>& zeilen, cv::Size groesse = {1200, 1200}) {
    cv::Mat g(groesse, CV_8UC1, cv::Scalar(255));
    for (const ScanLine& l : zeilen)
        for (const OcrWord& w : l.words)
            for (double x = w.x0; x < w.x1; x += 6)
                cv::rectangle(g, cv::Point(static_cast<int>(x), static_cast<int>(w.top) + 4),
                              cv::Point(static_cast<int>(x) + 3, static_cast<int>(w.bottom) - 4), cv::Scalar(0), cv::FILLED);
    return g;
}

// The same with each word's letters drawn in its box, for tests where the ink must tell words apart.
cv::Mat schrift(const std::vector<ScanLine>& zeilen, cv::Size groesse = {1200, 1200}) {
    cv::Mat g(groesse, CV_8UC1, cv::Scalar(255));
    for (const ScanLine& l : zeilen)
        for (const OcrWord& w : l.words)
            cv::putText(g, to_utf8(w.text), cv::Point(static_cast<int>(w.x0), static_cast<int>(w.bottom) - 6), cv::FONT_HERSHEY_SIMPLEX,
                        1.0, cv::Scalar(0), 2);
    return g;
}

std::vector<ScanItem> befunde(const std::vector<ScanLine>& a, const std::vector<ScanLine>& b, const cv::Mat& ga,
                              const cv::Mat& gb) {
    std::vector<std::u32string> ka, kb;
    for (const ScanLine& l : a) ka.push_back(_line_key(l));
    for (const ScanLine& l : b) kb.push_back(_line_key(l));
    return _collect_items(_pair_lines(a, b), ga, gb, "de", ka, kb);
}

TEST(Scanbefunde, InkMasksAndShifts) {
    cv::Mat g(10, 10, CV_8UC1, cv::Scalar(240));
    g(cv::Rect(2, 2, 3, 3)).setTo(20);
    const cv::Mat m = _otsu_binary_inv(g);
    EXPECT_EQ(cv::countNonZero(m), 9);
    EXPECT_EQ(m.at<std::uint8_t>(3, 3), 1);
    EXPECT_EQ(cv::countNonZero(_otsu_binary_inv(cv::Mat(5, 5, CV_8UC1, cv::Scalar(7)))), 25);  // no threshold: 127
    EXPECT_EQ(cv::countNonZero(_otsu_binary_inv(cv::Mat())), 0);
    EXPECT_EQ(cv::countNonZero(_dilate_bool(m, 2)), 49);
    EXPECT_EQ(cv::countNonZero(_dilate_bool(_verschieben(m, 0, 7), 1)), 2 * 5);  // cut at the edge
    EXPECT_EQ(_seitenversatz(_verschieben(m, 0, 0), _verschieben(m, 2, -1)), std::make_pair(2, -1));
}

TEST(Scanbefunde, BestPlaceAsTheWholeSearchFindsIt) {
    // A line strip of one scan searched in the field of another: the strip's text drawn again,
    // moved, with the other scan's noise. The place found is the one the whole search finds.
    const auto zeile = [](const std::string& t, cv::Point wo, cv::Size groesse, unsigned saat) {
        cv::Mat m(groesse, CV_8UC1, cv::Scalar(245));
        cv::putText(m, t, wo, cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(30), 3, cv::LINE_AA);
        cv::GaussianBlur(m, m, cv::Size(3, 3), 0.8);
        cv::Mat rauschen(groesse, CV_8UC1);
        cv::RNG(saat).fill(rauschen, cv::RNG::UNIFORM, 0, 12);
        return cv::Mat(m - rauschen);
    };
    const auto ganz = [](const cv::Mat& feld, const cv::Mat& muster) {
        cv::Mat guete;
        cv::matchTemplate(feld, muster, guete, cv::TM_CCOEFF_NORMED);
        cv::Point p;
        cv::minMaxLoc(guete, nullptr, nullptr, nullptr, &p);
        return p;
    };
    struct Fall {
        const char* name;
        std::string text;
        cv::Point versatz;  // of the text in the field against the strip, from the middle of the search
        cv::Size muster;
    };
    const std::vector<Fall> faelle = {
        {"in place", "4. Conveying Verbatim Copies of the Program", {0, 0}, {1400, 60}},
        {"moved", "4. Conveying Verbatim Copies of the Program", {17, -9}, {1400, 60}},
        {"at the search's corner", "you may charge any price or no price", {-30, 12}, {1400, 60}},
        {"dotted leaders", "Contents ................................ 12", {5, 3}, {1400, 60}},
        {"a short strip, searched whole", "Page 3", {-4, 2}, {120, 40}},
    };
    for (const Fall& f : faelle) {
        const cv::Mat muster = zeile(f.text, {10, f.muster.height - 15}, f.muster, 1);
        const cv::Size feld_groesse = f.muster + cv::Size(60, 24);
        const cv::Mat feld = zeile(f.text, cv::Point(40, f.muster.height - 3) + f.versatz, feld_groesse, 2);
        const cv::Point gefunden = _beste_stelle(feld, muster);
        EXPECT_EQ(gefunden, ganz(feld, muster)) << f.name;
        EXPECT_EQ(gefunden, cv::Point(30, 12) + f.versatz) << f.name;
    }
    // a pattern of one grey correlates nowhere: the whole search decides
    const cv::Mat leer(60, 1400, CV_8UC1, cv::Scalar(250));
    const cv::Mat feld = zeile("text", {40, 57}, {1460, 84}, 3);
    EXPECT_EQ(_beste_stelle(feld, leer), ganz(feld, leer));
}

TEST(Scanbefunde, OneSidedInkOfALine) {
    const ScanLine l = linie("Zeile mit Text", 300);
    const cv::Mat alt = tinte({l});
    // the same line shifted 25 pixels sideways: nothing one-sided
    cv::Mat verschoben;
    cv::warpAffine(alt, verschoben, cv::Mat_<double>({2, 3}, {1, 0, 25, 0, 1, 0}), alt.size(), cv::INTER_NEAREST,
                   cv::BORDER_CONSTANT, cv::Scalar(255));
    ScanLine l2 = l;
    l2.x0 += 25;
    l2.x1 += 25;
    EXPECT_EQ(_graphic_residual(alt, verschoben, l, l2), 0.0);
    // nor when one reading's box reaches higher (a speck or an accent taken in) and the strips differ in size
    ScanLine l3 = l2;
    l3.y0 -= 15;
    EXPECT_EQ(_graphic_residual(alt, verschoben, l, l3), 0.0);
    // nor when one reading left out the line's first word, which both scans show
    const ScanLine ohne_erstes = _words_to_lines(Woerter(l.words.begin() + 1, l.words.end())).front();
    EXPECT_EQ(_graphic_residual(alt, alt, ohne_erstes, l), 0.0);
    EXPECT_EQ(_graphic_residual(alt, alt, l, ohne_erstes), 0.0);
    // strokes along the line, above and below its words, are one-sided ink and make a graphic item
    cv::Mat strich = alt.clone();
    cv::line(strich, cv::Point(95, 298), cv::Point(400, 298), cv::Scalar(0), 5);
    cv::line(strich, cv::Point(95, 342), cv::Point(400, 342), cv::Scalar(0), 5);
    EXPECT_GE(_graphic_residual(alt, strich, l, l), _GRAPHIC_RESIDUAL);
    const std::vector<ScanItem> items = befunde({l}, {l}, alt, strich);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "graphic");
    EXPECT_EQ(items[0].box, (Kasten{l.x0, l.y0, l.x1, l.y1}));
    EXPECT_TRUE(befunde({l}, {l}, alt, alt).empty());
}

TEST(Scanbefunde, WordingItemsJoinedAndPlaced) {
    const auto alt = seite({"Einleitung bleibt", "Satz eins alt", "Satz zwei alt", "Gestrichene Zeile komplett", "Schluss bleibt"});
    const auto neu = seite({"Einleitung bleibt", "Satz eins neu", "Satz zwei neu", "Schluss bleibt"});
    const cv::Mat ga = tinte(alt), gb = tinte(neu);
    const std::vector<ScanItem> items = befunde(alt, neu, ga, gb);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, "repl");
    EXPECT_EQ(to_utf8(items[0].old_text), "alt alt");
    EXPECT_EQ(to_utf8(items[0].new_text), "neu neu");
    EXPECT_EQ(items[0].box->at(1), neu[1].y0);
    EXPECT_EQ(items[0].box->at(3), neu[2].y1);
    EXPECT_EQ(items[1].kind, "del");
    EXPECT_EQ(to_utf8(items[1].old_text), "Gestrichene Zeile komplett");
    EXPECT_FALSE(items[1].box);
    EXPECT_DOUBLE_EQ(items[1].y_ref, neu[2].y1 + 2);
}

TEST(Scanbefunde, ReflowedWordsAreNoChange) {
    // "reproduce" became "copy": the shorter first line takes the words of the next, whose last
    // word moves up and leaves the third line empty
    const auto alt = seite({"license to reproduce prepare", "derivative works of all", "such works."});
    const auto neu = seite({"license to copy prepare derivative", "works of all such works."});
    const std::vector<ScanItem> items = befunde(alt, neu, schrift(alt), schrift(neu));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "repl");
    EXPECT_EQ(to_utf8(items[0].old_text), "reproduce");
    EXPECT_EQ(to_utf8(items[0].new_text), "copy");
    // lines that only moved give nothing
    const auto neu_gleich = seite({"license to reproduce", "prepare derivative works of", "all such works."});
    EXPECT_TRUE(befunde(alt, neu_gleich, schrift(alt), schrift(neu_gleich)).empty());
}

TEST(Scanbefunde, WordsChangedOverALineBreakAreNamedWithTheirOwnWords) {
    // Words deleted, put in or replaced where the old or the new scan breaks the line: the
    // paragraph re-wraps, and the change names exactly the words that changed, not those that
    // only moved onto the next line.
    struct Fall {
        const char* name;
        std::vector<std::string> alt, neu;
        std::string art, alt_text, neu_text;
        bool buchstabenhoehen = false;  // boxes as high as the letters reach, else all 40 high
    };
    const std::vector<Fall> faelle = {
        {"deleted over the break",
         {"Licensor grants whether at the", "time of the initial grant or", "subsequently the rights."},
         {"Licensor grants whether of the", "initial grant or subsequently the", "rights."},
         "del", "at the time", ""},
        {"a sentence deleted over the break",
         {"to this License. Each licensee is", "addressed as \"you\". \"Licensees\" and", "\"recipients\" may be individuals."},
         {"to this License. \"Licensees\" and", "\"recipients\" may be individuals."},
         "del", "Each licensee is addressed as \"you\".", ""},
        {"put in over the break",
         {"the Work and such Derivative", "Works in Source form and", "Object form."},
         {"the Work and such Derivative Works", "without undue delay in Source", "form and Object form."},
         "ins", "", "without undue delay"},
        {"replaced over the break",
         {"to reproduce the Work at the", "time of the grant and thereafter", "without end."},
         {"to reproduce the Work upon the", "signature date and thereafter", "without end."},
         "repl", "at the time of the grant", "upon the signature date"},
        {"deleted over the break, the paragraph's last line of short letters",
         {"\"Contribution\" shall mean any work, including the original", "version of the Work and any additions to that Work",
          "owner as \"Not a Contribution.\""},
         {"\"Contribution\" shall mean any work, including the Work and", "any additions to that Work owner as \"Not a Contribution.\""},
         "del", "original version of the", "", true},
    };
    for (const Fall& f : faelle) {
        std::vector<std::string> zeilen_alt = {"Section 2. Grant of Copyright License."}, zeilen_neu = zeilen_alt;
        zeilen_alt.insert(zeilen_alt.end(), f.alt.begin(), f.alt.end());
        zeilen_neu.insert(zeilen_neu.end(), f.neu.begin(), f.neu.end());
        const auto alt = f.buchstabenhoehen ? seite_in_buchstabenhoehen(zeilen_alt) : seite(zeilen_alt);
        const auto neu = f.buchstabenhoehen ? seite_in_buchstabenhoehen(zeilen_neu) : seite(zeilen_neu);
        const std::vector<ScanItem> items = befunde(alt, neu, schrift(alt), schrift(neu));
        ASSERT_EQ(items.size(), 1u) << f.name;
        EXPECT_EQ(items[0].kind, f.art) << f.name;
        EXPECT_EQ(to_utf8(items[0].old_text), f.alt_text) << f.name;
        EXPECT_EQ(to_utf8(items[0].new_text), f.neu_text) << f.name;
    }
}

Woerter verschoben(Woerter w, double dx, double dy) {
    for (OcrWord& x : w) {
        x.x0 += dx;
        x.x1 += dx;
        x.top += dy;
        x.bottom += dy;
        x.ymid += dy;
    }
    return w;
}

Woerter woerter_von(const std::vector<std::string>& zeilen, double y = 100) {
    Woerter alle;
    for (const std::string& z : zeilen) {
        for (OcrWord& w : zeile(z, y)) alle.push_back(std::move(w));
        y += 60;
    }
    return alle;
}

Woerter plus(Woerter a, const Woerter& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Words one scan reads and the other passes over: a list number beside a heading. The new scan
// lies 20 pixels further right and 15 lower.
TEST(Scanbefunde, WordsReadOnOneScanOnly) {
    const Woerter text = verschoben(woerter_von({"Einleitung bleibt", "Grant of License", "Schluss bleibt"}), 100, 0);
    const Woerter nummer = zeile("2.", 160, 40, 10);
    const auto la = _words_to_lines(text), ln = _words_to_lines(verschoben(plus(text, nummer), 20, 15));
    ASSERT_EQ(ln.size(), 4u);
    const auto la_mit = _words_to_lines(plus(text, nummer)), ln_ohne = _words_to_lines(verschoben(text, 20, 15));
    const cv::Mat ga = tinte(la_mit), gb = tinte(ln);
    EXPECT_TRUE(befunde(la, ln, ga, gb).empty());
    EXPECT_TRUE(befunde(la_mit, ln_ohne, ga, gb).empty());
    // a number really added: its place on the old page is blank
    const std::vector<ScanItem> dazu = befunde(la, ln, tinte(la), gb);
    ASSERT_EQ(dazu.size(), 1u);
    EXPECT_EQ(dazu[0].kind, "ins");
    EXPECT_EQ(to_utf8(dazu[0].new_text), "2.");
    // a removed line and the unread number are left over in one changed block and paired in
    // order: they lie at different places, so the line is removed and the number is no change
    const Woerter text_alt = verschoben(woerter_von({"Einleitung bleibt", "works end here.", "Grant of License", "Schluss bleibt"}), 100, 0);
    const Woerter nummer_alt = zeile("2.", 220, 40, 10);
    const Woerter text_neu = verschoben(plus(woerter_von({"Einleitung bleibt"}), woerter_von({"Grant of License", "Schluss bleibt"}, 220)), 100, 0);
    const auto lb = _words_to_lines(text_alt), lc = _words_to_lines(plus(text_neu, nummer_alt));
    const std::vector<ScanItem> weg = befunde(lb, lc, tinte(_words_to_lines(plus(text_alt, nummer_alt))), tinte(lc));
    ASSERT_EQ(weg.size(), 1u);
    EXPECT_EQ(weg[0].kind, "del");
    EXPECT_EQ(to_utf8(weg[0].old_text), "works end here.");
}

// The new scan reads a list number at a line's start and a word twice in its middle, two places
// of one changed line; the old scan shows the ink of both where it read nothing.
TEST(Scanbefunde, WordsReadOnOneScanOnlyAtTwoPlacesOfALine) {
    const Woerter rahmen = woerter_von({"Einleitung bleibt", "", "Schluss bleibt"});
    const Woerter zeile_alt = zeile("To assess the effect of 16 weeks", 160, 40, 200);
    Woerter zeile_neu = plus(zeile("4.", 160, 40, 130), zeile_alt);
    zeile_neu.insert(zeile_neu.begin() + 6, zeile_neu[5]);  // "of" read twice over its ink
    const auto la = _words_to_lines(plus(rahmen, zeile_alt)), ln = _words_to_lines(plus(rahmen, zeile_neu));
    ASSERT_EQ(to_utf8(ln[1].text), "4. To assess the effect of of 16 weeks");
    EXPECT_TRUE(befunde(la, ln, tinte(ln), tinte(ln)).empty());
    // where the old page lacks the number's ink, the words are a change
    const std::vector<ScanItem> dazu = befunde(la, ln, tinte(la), tinte(ln));
    ASSERT_EQ(dazu.size(), 1u);
    EXPECT_TRUE(to_utf8(dazu[0].new_text).starts_with("4.")) << to_utf8(dazu[0].new_text);
}

TEST(Scanbefunde, AWordMovedOverARewrappedLineBreakIsNoChange) {
    // The phrase put in pushes "as" onto the last line, which otherwise reads alike: both scans
    // are read surely, and "as" is ink the old scan lacks at that place, but it only moved.
    const auto lesen = [](const std::vector<std::string>& zeilen) {
        Woerter alle;
        double y = 100;
        for (const std::string& z : zeilen) {
            alle = plus(alle, zeile(z, y, 40, 100, 96));
            y += 60;
        }
        return _words_to_lines(alle);
    };
    const auto alt = lesen({"Section 4. Redistribution.", "the NOTICE text from the work,", "provided that notices cannot be construed as",
                            "modifying the License."});
    const auto neu = lesen({"Section 4. Redistribution.", "the NOTICE text without undue delay from the",
                            "work, provided that notices cannot be construed", "as modifying the License."});
    const std::vector<ScanItem> items = befunde(alt, neu, schrift(alt), schrift(neu));
    ASSERT_EQ(items.size(), 1u) << to_utf8(items.back().new_text);
    EXPECT_EQ(items[0].kind, "ins");
    EXPECT_EQ(to_utf8(items[0].new_text), "without undue delay");
}

TEST(Scanbefunde, LinesMovedOverAPageBreak) {
    // Page 1 of the new version loses its last line to page 2 (pushed down) and takes the first
    // line of page 2 (pulled up, in another pair of pages); one moved line was changed on its way,
    // one line was really removed from page 1 and another really added on page 2.
    const auto alt1 = seite({"Einleitung des Vertrages hier", "zweite Zeile der ersten Seite", "You represent that you may grant the licence",
                             "diese Zeile ist wirklich entfernt"});
    const auto neu1 = seite({"Einleitung des Vertrages hier", "zweite Zeile der ersten Seite"});
    const auto alt2 = seite({"Erste Zeile der zweiten Seite", "Schluss der zweiten Seite"});
    const auto neu2 = seite({"You represent that you may customer the licence", "Erste Zeile der zweiten Seite",
                             "Schluss der zweiten Seite", "ganz neue Zeile am Ende"});
    std::vector<Zeilenpaar> p1 = _pair_lines(alt1, neu1), p2 = _pair_lines(alt2, neu2);
    _ueber_seitenumbruch(p1, p2);
    EXPECT_EQ(arten(p1), (std::vector<std::string>{"equal:Einleitung des Vertrages hier/Einleitung des Vertrages hier",
                                                   "equal:zweite Zeile der ersten Seite/zweite Zeile der ersten Seite",
                                                   "del:diese Zeile ist wirklich entfernt/"}));
    EXPECT_EQ(arten(p2), (std::vector<std::string>{"umbruch:You represent that you may grant the licence/You represent that you may customer the licence",
                                                   "equal:Erste Zeile der zweiten Seite/Erste Zeile der zweiten Seite",
                                                   "equal:Schluss der zweiten Seite/Schluss der zweiten Seite",
                                                   "ins:/ganz neue Zeile am Ende"}));
    // the line changed on its way is a wording change of page 2, its old line's ink taken from
    // page 1
    std::vector<std::u32string> k2a, k2b;
    for (const ScanLine& l : alt2) k2a.push_back(_line_key(l));
    for (const ScanLine& l : neu2) k2b.push_back(_line_key(l));
    const cv::Mat seite1 = schrift(alt1, {2480, 3508});
    const Altseiten altseiten = [&](const ScanLine& l) -> const cv::Mat* {
        return &l >= alt1.data() && &l < alt1.data() + alt1.size() ? &seite1 : nullptr;
    };
    const std::vector<ScanItem> i2 = _collect_items(p2, schrift(alt2, {2480, 3508}), schrift(neu2, {2480, 3508}), "en", k2a, k2b, altseiten);
    ASSERT_EQ(i2.size(), 2u);
    EXPECT_EQ(i2[0].kind, "repl");
    EXPECT_EQ(to_utf8(i2[0].old_text), "grant");
    EXPECT_EQ(to_utf8(i2[0].new_text), "customer");
    EXPECT_DOUBLE_EQ(i2[0].y_ref, neu2[0].y0);
    EXPECT_EQ(i2[1].kind, "ins");
    // a line pulled back onto the previous page
    const auto alt3 = seite({"Anfang", "noch eine Zeile oben"}), neu3 = seite({"Anfang", "noch eine Zeile oben", "die nachgerueckte Zeile"});
    const auto alt4 = seite({"die nachgerueckte Zeile", "Rest der Seite vier"}), neu4 = seite({"Rest der Seite vier"});
    std::vector<Zeilenpaar> p3 = _pair_lines(alt3, neu3), p4 = _pair_lines(alt4, neu4);
    _ueber_seitenumbruch(p3, p4);
    EXPECT_EQ(arten(p3), (std::vector<std::string>{"equal:Anfang/Anfang", "equal:noch eine Zeile oben/noch eine Zeile oben",
                                                   "equal:die nachgerueckte Zeile/die nachgerueckte Zeile"}));
    EXPECT_EQ(arten(p4), (std::vector<std::string>{"equal:Rest der Seite vier/Rest der Seite vier"}));
}

TEST(Scanbefunde, ACharacterChangesWhereReadingAndInkAgree) {
    // Two readings of a line that differ only in punctuation or case have equal keys; the
    // difference is a change where both readings are sure of it and the ink differs under it,
    // and a misreading where the ink is the same or a reading is unsure. So it is in the words a
    // changed line keeps around its change.
    struct Fall {
        const char* name;
        std::string alt_gelesen, neu_gelesen, alt_gedruckt, neu_gedruckt;
        double sicherheit;  // of the new reading
        std::vector<std::string> erwartet;
        bool blass = false;  // the old scan shows the last character of the line's second word light grey
        // the new scan has a speck of dust just after the line's second word, this many pixels
        // over the line's full stops
        std::optional<int> fleck = std::nullopt;
    };
    const std::vector<Fall> faelle = {
        {"comma made a semicolon", "all right, title", "all right; title", "all right, title", "all right; title", 95,
         {"repl|right,|right;"}},
        {"comma removed", "the project, and", "the project and", "the project, and", "the project and", 95,
         {"repl|project,|project"}},
        {"capital made small", "for the Work here", "for the work here", "for the Work here", "for the work here", 95,
         {"repl|Work|work"}},
        {"semicolon read over the same comma", "all right, title", "all right; title", "all right, title", "all right, title", 95, {}},
        {"unsure reading", "all right, title", "all right; title", "all right, title", "all right; title", 60, {}},
        // a changed line keeps the words around its change: a character changed among them counts too
        {"comma in a changed line", "term 12 days, randomized, here", "term 13 days, randomized; here", "term 12 days, randomized, here",
         "term 13 days, randomized; here", 95, {"repl|randomized,|randomized;", "repl|12|13"}},
        // a word misread beside it (the same ink) neither hides the change nor joins it
        {"comma beside a misread word", "phase Il, randomized, here", "phase il, randomized; here", "phase Il, randomized, here",
         "phase Il, randomized; here", 95, {"repl|randomized,|randomized;"}},
        // a comma one scan shows lighter, under its page's threshold of ink, is there all the same
        {"comma printed lighter on one scan", "all right. title", "all right, title", "all right, title", "all right, title", 95, {}, true},
        // a mark turned into another keeps its place and the ink both scans show there: the
        // semicolon's dot stands over the comma, so a less sure reading of it counts too; a speck
        // read as a mark is a lone dot beside the word and stays a misreading
        {"semicolon read less surely", "all right, title", "all right; title", "all right, title", "all right; title", 92,
         {"repl|right,|right;"}},
        {"speck read as a full stop", "all right title", "all right. title", "all right title", "all right title", 90, {}, false, 0},
        {"speck beside a comma read as a semicolon", "all right, title", "all right; title", "all right, title", "all right, title", 90, {},
         false, 14},
    };
    for (const Fall& f : faelle) {
        const std::vector<std::string> rahmen = {"Einleitung bleibt hier", "Schluss bleibt auch"};
        const auto lesen = [&](const std::string& mitte, double conf) {
            return _words_to_lines(plus(plus(zeile(rahmen[0], 100), zeile(mitte, 200, 40, 100, conf)), zeile(rahmen[1], 300)));
        };
        const auto la = lesen(f.alt_gelesen, 95), lb = lesen(f.neu_gelesen, f.sicherheit);
        const std::vector<ScanLine> gedruckt = lesen(f.alt_gedruckt, 95);
        cv::Mat ga = schrift(gedruckt);
        cv::Mat gb = schrift(lesen(f.neu_gedruckt, 95));
        if (f.blass) {
            const OcrWord& w = gedruckt[1].words[1];
            const std::string t = to_utf8(w.text);
            int grundlinie = 0;
            const int vorn = cv::getTextSize(t.substr(0, t.size() - 1), cv::FONT_HERSHEY_SIMPLEX, 1.0, 2, &grundlinie).width;
            const cv::Rect letztes(static_cast<int>(w.x0) + vorn, static_cast<int>(w.top), 30, static_cast<int>(w.bottom - w.top) + 10);
            ga(letztes).setTo(170, ga(letztes) < 128);
        }
        if (f.fleck) {
            const OcrWord& w = gedruckt[1].words[1];
            int grundlinie = 0;
            const int breite = cv::getTextSize(to_utf8(w.text), cv::FONT_HERSHEY_SIMPLEX, 1.0, 2, &grundlinie).width;
            cv::circle(gb, cv::Point(static_cast<int>(w.x0) + breite + 5, static_cast<int>(w.bottom) - 8 - *f.fleck), 2, cv::Scalar(40),
                       cv::FILLED);
        }
        std::vector<std::string> gefunden;
        for (const ScanItem& it : befunde(la, lb, ga, gb)) gefunden.push_back(it.kind + "|" + to_utf8(it.old_text) + "|" + to_utf8(it.new_text));
        EXPECT_EQ(gefunden, f.erwartet) << f.name;
    }
}

TEST(Scanbefunde, UnsureSidesAndFiguresBecomeGraphics) {
    const auto alt = seite({"Der Mieter zahlt pünktlich"});
    Woerter unsicher = zeile("Der Mieter zahlt spaet", 100, 40, 100, 40);
    const auto neu = _words_to_lines(unsicher);
    const std::vector<ScanItem> items = befunde(alt, neu, tinte(alt), tinte(neu));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "graphic");
    // a changed wording read with confidence stays a wording
    const auto sicher = seite({"Der Mieter zahlt spaet"});
    EXPECT_EQ(befunde(alt, sicher, tinte(alt), tinte(sicher)).at(0).kind, "repl");
    // a web address the new scan reads in two pieces, unsurely, is no part of the changed year
    // beside it: the pieces joined are the old scan's word
    const auto jahr_alt = _words_to_lines(zeile("Version 2.0, January 2004 http://www.apache.org/licenses/", 100, 40, 100, 95));
    const auto jahr_neu = _words_to_lines(plus(zeile("Version 2.0, January 2005", 100, 40, 100, 95),
                                               zeile("http://www. apache.org/licenses/", 100, 40, 620, 0)));
    const std::vector<ScanItem> jahr = befunde(jahr_alt, jahr_neu, tinte(jahr_alt), tinte(jahr_neu));
    ASSERT_EQ(jahr.size(), 1u);
    EXPECT_EQ(jahr[0].kind + "|" + to_utf8(jahr[0].old_text) + "|" + to_utf8(jahr[0].new_text), "repl|2004|2005");
    // small print cut differently by the two scans is passed over when found on the other page
    Woerter fein_alt = zeile("Sitz der Gesellschaft Musterstadt Amtsgericht", 1000, 25);
    Woerter fein_neu = zeile("Sitz der Gesellschaft Musterstadt", 1000, 25);
    for (OcrWord& w : zeile("Amtsgericht", 1000, 25, 1600)) fein_neu.push_back(w);
    const auto fa = _words_to_lines(fein_alt), fn = _words_to_lines(fein_neu);
    ASSERT_EQ(fn.size(), 2u);
    for (const ScanItem& it : befunde(fa, fn, tinte(fa, {2000, 1200}), tinte(fn, {2000, 1200})))
        EXPECT_NE(it.kind, "ins") << to_utf8(it.new_text);
}

TEST(Scanbefunde, ChangesOutsideTheText) {
    const auto zeilen = seite({"Text der Seite zwei", "noch mehr Text hier"});
    const cv::Mat alt = tinte(zeilen, {2480, 3508});
    cv::Mat neu = alt.clone();
    cv::circle(neu, cv::Point(2100, 300), 120, cv::Scalar(0), 12);  // a stamp in the upper right corner
    cv::circle(neu, cv::Point(1200, 2000), 2, cv::Scalar(0), cv::FILLED);  // a speck
    const std::vector<ScanItem> items = _restflaechen_befunde(alt, neu, zeilen, zeilen, "en", 2);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "graphic_aussen");
    EXPECT_EQ(to_utf8(items[0].new_text), "Change outside the text, page 2, position: top margin, right");
    EXPECT_EQ(to_utf8(_restflaechen_befunde(alt, neu, zeilen, zeilen, "de", 2)[0].new_text),
              "Änderung außerhalb des Textes, Seite 2, Lage: oberer Rand, rechts");
    const Kasten& b = *items[0].box;
    EXPECT_LE(b[0], 1980);
    EXPECT_GE(b[2], 2220);
    EXPECT_TRUE(_restflaechen_befunde(alt, alt, zeilen, zeilen, "en", 2).empty());
    // the page scanned again 10 pixels to the right and 7 up, with a thin table rule: only the stamp
    cv::Mat mit_regel = alt.clone();
    cv::line(mit_regel, cv::Point(300, 1500), cv::Point(2200, 1500), cv::Scalar(0), 3);
    cv::Mat verschoben;
    cv::warpAffine(mit_regel, verschoben, cv::Mat_<double>({2, 3}, {1, 0, 10, 0, 1, -7}), alt.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::circle(verschoben, cv::Point(2100, 300), 120, cv::Scalar(0), 12);
    std::vector<ScanLine> zeilen_neu = zeilen;
    for (ScanLine& l : zeilen_neu) {
        l.x0 += 10;
        l.x1 += 10;
        l.y0 -= 7;
        l.y1 -= 7;
    }
    const std::vector<ScanItem> nach_versatz = _restflaechen_befunde(mit_regel, verschoben, zeilen, zeilen_neu, "en", 2);
    ASSERT_EQ(nach_versatz.size(), 1u);
    EXPECT_EQ(to_utf8(nach_versatz[0].new_text), "Change outside the text, page 2, position: top margin, right");
    EXPECT_TRUE(_restflaechen_befunde(cv::Mat(), neu, zeilen, zeilen, "en", 2).empty());
    // a rule 2 pixels thick inside one row of the quarter page on one scan, across two on the other
    for (const int y : {1501, 1502}) {
        cv::Mat regel_a = alt.clone(), regel_b = alt.clone();
        regel_a(cv::Rect(300, 1500, 1900, 2)).setTo(0);
        regel_b(cv::Rect(300, y + 1, 1900, 2)).setTo(0);
        EXPECT_TRUE(_restflaechen_befunde(regel_a, regel_b, zeilen, zeilen, "en", 2).empty()) << y;
    }
    // a dark header band across the page, on the other scan turned a little more than the
    // levelling caught (its ends 10 pixels higher and lower): its edges are no change
    cv::Mat band_a = alt.clone(), band_b = alt.clone();
    band_a(cv::Rect(190, 1800, 2100, 80)).setTo(0);
    const std::vector<cv::Point> schraeg = {{190, 1790}, {2290, 1810}, {2290, 1890}, {190, 1870}};
    cv::fillConvexPoly(band_b, schraeg, cv::Scalar(0));
    EXPECT_TRUE(_restflaechen_befunde(band_a, band_b, zeilen, zeilen, "en", 2).empty());
    // ink on a text line is left to the line comparison
    cv::Mat auf_zeile = alt.clone();
    cv::line(auf_zeile, cv::Point(100, 120), cv::Point(500, 120), cv::Scalar(0), 8);
    EXPECT_TRUE(_restflaechen_befunde(alt, auf_zeile, zeilen, zeilen, "en", 2).empty());
    // a line the recognition read in two pieces, the word between them left out: its ink, new on
    // this page, is text; a mark far beside the row is not
    const Woerter links = zeile("http://www.", 1000, 40, 200), rechts = zeile("org/licenses/LICENSE-2.0", 1000, 40, 620);
    Woerter stuecke = links;
    stuecke.insert(stuecke.end(), rechts.begin(), rechts.end());
    std::vector<ScanLine> mit_stuecken = zeilen;
    for (const ScanLine& l : _words_to_lines(stuecke)) mit_stuecken.push_back(l);
    ASSERT_EQ(mit_stuecken.size(), zeilen.size() + 2);
    cv::Mat stueckseite = tinte(mit_stuecken, {2480, 3508});
    cv::Mat mit_wort = stueckseite.clone();
    mit_wort(cv::Rect(470, 1000, 130, 40)).setTo(0);
    EXPECT_TRUE(_restflaechen_befunde(alt, mit_wort, zeilen, mit_stuecken, "en", 2).empty());
    cv::Mat weit_daneben = stueckseite.clone();
    cv::circle(weit_daneben, cv::Point(2100, 1020), 100, cv::Scalar(0), 12);
    EXPECT_EQ(_restflaechen_befunde(alt, weit_daneben, zeilen, mit_stuecken, "en", 2).size(), 1u);
    EXPECT_EQ(_lage_bezeichnung({0, 3000, 100, 3100}, 2480, 3508, "de"), "unterer Rand, links");
    EXPECT_EQ(_lage_bezeichnung({1100, 1500, 1300, 1700}, 2480, 3508, "fr"), "middle, centre");
}

TEST(Scanbefunde, RulesMovedWithTheirTextAreNoChange) {
    // A form table (rules and the labels in its cells) pushed down by one added line, the text
    // above it where it was: the rules lie where the labels next to them say, so nothing changed
    // outside the text; a stamp put in beside the moved table still counts.
    const std::vector<std::string> oben = {"Thank you for your interest in the project",      "In order to clarify the licence granted",
                                           "with contributions from any person or entity", "the sponsor must have a signed agreement",
                                           "on file that has been signed by each contributor", "indicating agreement to the terms below",
                                           "This licence is for your protection as well",   "as the protection of the sponsor and users",
                                           "Please read this document carefully before",    "signing and keep a copy for your records"};
    const std::vector<std::string> tabelle = {"Full name", "Mailing Address", "Country", "Telephone", "Email"};
    const auto blatt = [&](double schub, bool zusatz) {
        Woerter w;
        double y = 200;
        for (int runde = 0; runde < 3; ++runde)
            for (const std::string& z : oben) {
                for (OcrWord& o : zeile(z, y, 34)) w.push_back(std::move(o));
                y += 50;
            }
        if (zusatz)
            for (OcrWord& o : zeile("one line more", y)) w.push_back(std::move(o));
        for (std::size_t i = 0; i < tabelle.size(); ++i)
            for (OcrWord& o : zeile(tabelle[i], 2100 + schub + 90.0 * static_cast<double>(i), 40, 320)) w.push_back(std::move(o));
        return _words_to_lines(w);
    };
    const auto zeichnen = [&](const std::vector<ScanLine>& zeilen, double schub) {
        cv::Mat g = tinte(zeilen, {2480, 3508});
        for (const int i : {0, 5}) {
            const int y = static_cast<int>(2075 + schub + 90 * i);
            cv::line(g, {280, y}, {2200, y}, cv::Scalar(0), 2);
        }
        for (const int x : {280, 1000, 2200})
            cv::line(g, {x, static_cast<int>(2075 + schub)}, {x, static_cast<int>(2525 + schub)}, cv::Scalar(0), 2);
        return g;
    };
    const std::vector<ScanLine> alt = blatt(0, false), neu = blatt(60, true);
    const cv::Mat alt_bild = zeichnen(alt, 0), neu_bild = zeichnen(neu, 60);
    EXPECT_TRUE(_restflaechen_befunde(alt_bild, neu_bild, alt, neu, "en", 1).empty());
    cv::Mat gestempelt = neu_bild.clone();
    cv::circle(gestempelt, cv::Point(1900, 3000), 120, cv::Scalar(0), 12);
    const std::vector<ScanItem> items = _restflaechen_befunde(alt_bild, gestempelt, alt, neu, "en", 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(to_utf8(items[0].new_text), "Change outside the text, page 1, position: bottom margin, right");
}

TEST(Scanbefunde, ContainedKeys) {
    EXPECT_FALSE(_contained(U"kurz", {U"kurz und gut"}));
    EXPECT_TRUE(_contained(U"amtsgericht", {U"sitz amtsgericht musterstadt"}));
    EXPECT_TRUE(_contained(U"sitz amtsgericht musterstadt", {U"amtsgericht"}));
    EXPECT_TRUE(_contained(U"handelsregister hrb", {U"handelsreglster hrb"}));
    EXPECT_FALSE(_contained(U"handelsregister", {}));
    EXPECT_FALSE(_contained(U"handelsregister", {U"geschaeftsfuehrer"}));
}

}  // namespace
}  // namespace quarvel::ocr
