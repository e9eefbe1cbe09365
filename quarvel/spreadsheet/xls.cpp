// Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5) workbooks. The OLE2 container is opened with
// libgsf; the records of its workbook stream are read here: the global records for strings,
// number formats, fonts, the colour palette, the cell formats (XF) and the date system, then each
// worksheet's cell and merge records. Formulas come as their stored results only (the format
// keeps them as compiled tokens), so a workbook read from XLS carries no formulas. Each cell's
// format signature is formed from its XF record like that of an XLSX cell from its style: the
// font's bold, italic, underline and colour, the fill pattern's foreground colour, the horizontal
// alignment and the number format; colours are palette indexes, read through the workbook's
// palette.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>

#include "quarvel/base/codepage.hpp"
#include "quarvel/base/ole.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/leser.hpp"
#include "quarvel/spreadsheet/ueberhang.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace {

namespace fs = std::filesystem;

// Turns the bytes of a workbook stream into sheets of comparison keys, display texts and format
// signatures. Saetze cuts the stream into records and Zeichenleser decodes the strings that spill
// over record ends. globales_lesen runs first and fills a Globales, since the cells of a sheet
// refer to its strings, formats and fonts by index alone. xls_lesen then gives each listed
// worksheet its own Blattscanner, which starts at the stored stream position and sends each cell
// value through zelle. Structural damage is thrown as Kaputt and becomes one "mappe_format" error
// in xls_lesen, so no partly read workbook is returned.
enum Satz : std::uint16_t {
    FORMULA = 0x0006,
    EOF_ = 0x000A,
    DATEMODE = 0x0022,
    FONT = 0x0031,
    FILEPASS = 0x002F,
    CONTINUE = 0x003C,
    CODEPAGE = 0x0042,
    COLINFO = 0x007D,
    BOUNDSHEET = 0x0085,
    PALETTE = 0x0092,
    MULRK = 0x00BD,
    RSTRING = 0x00D6,
    XF = 0x00E0,
    MERGEDCELLS = 0x00E5,
    SST = 0x00FC,
    LABELSST = 0x00FD,
    NUMBER = 0x0203,
    ROW = 0x0208,
    LABEL = 0x0204,
    BOOLERR = 0x0205,
    STRING = 0x0207,
    RK = 0x027E,
    FORMAT = 0x041E,
    BOF = 0x0809,
};

// A failure of the record structure: the workbook stream is damaged.
struct Kaputt {};

// Little-endian 16-bit read. The bounds check turns a record too short for its field into Kaputt,
// so callers may read fixed offsets without testing the size first; where they do test it, a short
// record is tolerated or a single byte is indexed directly.
std::uint16_t u16(std::string_view d, std::size_t at) {
    if (at + 2 > d.size()) throw Kaputt{};
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}
// Built from two u16 reads, so a value that is only half present also ends in Kaputt.
std::uint32_t u32(std::string_view d, std::size_t at) {
    return static_cast<std::uint32_t>(u16(d, at)) | static_cast<std::uint32_t>(u16(d, at + 2)) << 16;
}
// The eight bytes are copied as they stand, without the byte assembly of u16, which relies on a
// little-endian host. memcpy is used because the position in the record need not be aligned for a
// double.
double f64(std::string_view d, std::size_t at) {
    if (at + 8 > d.size()) throw Kaputt{};
    double x = 0.0;
    std::memcpy(&x, d.data() + at, 8);
    return x;
}

// An RK value packs a number into 32 bits: bit 1 chooses integer or shortened double, bit 0 asks
// for a division by 100. The raw value 4939 (0x134B) has both bits set; shifted right by two it is
// 1234, and the result is 12.34.
double rk_wert(std::uint32_t rk) {
    double x = 0.0;
    if (rk & 2) {
        // The conversion to a signed type comes before the shift, so that negative integers keep
        // their sign.
        x = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The upper 30 bits are the top of a double whose remaining bits are zero; the two flag
        // bits must be masked out or they would enter the number. 0x3FF00000 gives 1.0, and
        // 0x3FF00001 gives 0.01 after the division below.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&x, &bits, 8);
    }
    return (rk & 1) ? x / 100.0 : x;
}

// The texts are the English error names whatever language the workbook was written in. An unknown
// code becomes #N/A, so a damaged error cell still compares as an error and does not stop the
// reading.
std::u32string fehlertext(unsigned code) {
    switch (code) {
        case 0x00: return U"#NULL!";
        case 0x07: return U"#DIV/0!";
        case 0x0F: return U"#VALUE!";
        case 0x17: return U"#REF!";
        case 0x1D: return U"#NAME?";
        case 0x24: return U"#NUM!";
        case 0x2A: return U"#N/A";
        default: return U"#N/A";
    }
}

// The views point into the workbook stream and own nothing, so the stream must outlive every
// record taken from it.
struct Datensatz {
    std::uint16_t typ = 0;
    std::string_view daten;
    std::vector<std::string_view> fortsetzungen;  // the CONTINUE records that follow
};

// The records of a stream from `ab`, each with its CONTINUE records.
class Saetze {
public:
    // `ab` must be the start of a record header: 0 for the globals, the stored sheet position for
    // a worksheet. A position past the end shows up as no record at all, which the callers treat
    // as damage.
    Saetze(std::string_view strom, std::size_t ab) : strom_(strom), pos_(ab) {}
    // Returns false when fewer than four bytes are left, too few for a header, and throws when a
    // header promises more data than the stream holds. The caller's record is reused between
    // calls, which is why the old continuations are cleared before new ones are gathered.
    bool naechster(Datensatz& satz) {
        if (pos_ + 4 > strom_.size()) return false;
        satz.typ = u16(strom_, pos_);
        const std::size_t laenge = u16(strom_, pos_ + 2);
        if (pos_ + 4 + laenge > strom_.size()) throw Kaputt{};
        satz.daten = strom_.substr(pos_ + 4, laenge);
        pos_ += 4 + laenge;
        satz.fortsetzungen.clear();
        // CONTINUE records are consumed here, behind the record they belong to, so the switches
        // over record types need no case for them. A record kind that ignores its continuations
        // simply drops them.
        while (pos_ + 4 <= strom_.size() && u16(strom_, pos_) == CONTINUE) {
            const std::size_t l = u16(strom_, pos_ + 2);
            if (pos_ + 4 + l > strom_.size()) throw Kaputt{};
            satz.fortsetzungen.push_back(strom_.substr(pos_ + 4, l));
            pos_ += 4 + l;
        }
        return true;
    }

private:
    std::string_view strom_;
    std::size_t pos_;
};

// Reads BIFF8 unicode strings across a record and its CONTINUE records: where the characters
// of a string run into the next record, that record begins with a new option byte.
class Zeichenleser {
public:
    // With `nachlauf_pruefen` the reader is strict: a string cut short throws, and the data behind
    // the characters is skipped so that the next string starts at the right byte. Without it a
    // single string may end early and keeps what was read.
    explicit Zeichenleser(const Datensatz& satz, bool nachlauf_pruefen = false) : nachlauf_pruefen_(nachlauf_pruefen) {
        teile_.push_back(satz.daten);
        teile_.insert(teile_.end(), satz.fortsetzungen.begin(), satz.fortsetzungen.end());
    }
    // Crosses record ends as if the parts were one run of bytes. The extra option byte at the
    // start of a continuation is not expected here, because it appears only where characters are
    // split, which biff8 handles itself.
    void ueberspringen(std::size_t n) {
        while (n > 0) {
            weiter_wenn_noetig();
            const std::size_t k = std::min(n, teile_[teil_].size() - pos_);
            pos_ += k;
            n -= k;
        }
    }
    std::uint8_t byte() {
        weiter_wenn_noetig();
        return static_cast<std::uint8_t>(teile_[teil_][pos_++]);
    }
    std::uint16_t wort() {
        const std::uint16_t a = byte();
        return static_cast<std::uint16_t>(a | byte() << 8);
    }
    std::uint32_t dwort() {
        const std::uint32_t a = wort();
        return a | static_cast<std::uint32_t>(wort()) << 16;
    }
    // A string of `zeichen` characters after its option byte (BIFF8).
    std::u32string biff8(std::size_t zeichen) {
        // The option byte is read even for a string of no characters. Bit 0 means two bytes per
        // character, bit 3 adds a 16-bit count of formatting runs, and bit 2 a 32-bit size of
        // phonetic data; both counts stand before the characters, in this order.
        const std::uint8_t optionen = byte();
        bool breit = optionen & 0x01;
        std::size_t laeufe = 0;
        std::size_t erweitert = 0;
        if (optionen & 0x08) laeufe = wort();
        if (optionen & 0x04) erweitert = dwort();
        std::u32string text;
        // The reservation is capped because the character count comes from the file and may be far
        // larger than the data that follows.
        text.reserve(std::min<std::size_t>(zeichen, 8224));
        while (text.size() < zeichen) {
            if (pos_ >= teile_[teil_].size()) {
                // A single string cut short by its record keeps what it has.
                if (teil_ + 1 >= teile_.size() && !nachlauf_pruefen_) break;
                if (teil_ + 1 >= teile_.size()) throw Kaputt{};
                ++teil_;
                pos_ = 0;
                // The width can change in the middle of a string: a text begun with one byte per
                // character may go on with two in the next record, so the flag is taken anew for
                // each part.
                breit = byte() & 0x01;
            }
            if (breit) {
                if (pos_ + 2 > teile_[teil_].size()) {
                    if (nachlauf_pruefen_) throw Kaputt{};
                    break;
                }
                char16_t c = static_cast<char16_t>(static_cast<unsigned char>(teile_[teil_][pos_]) |
                                                   static_cast<unsigned char>(teile_[teil_][pos_ + 1]) << 8);
                pos_ += 2;
                text.push_back(c);  // surrogate pairs are joined below
            } else {
                // A narrow character is the low byte of a UTF-16 unit whose high byte is zero, so
                // it is taken as the code point itself, without the workbook's code page: 0xE4 is
                // U+00E4.
                text.push_back(static_cast<unsigned char>(teile_[teil_][pos_++]));
            }
        }
        // The formatting runs and phonetic data after the characters matter only where another
        // string follows (in the shared-string table); a single string may end without them.
        if (nachlauf_pruefen_)
            ueberspringen(laeufe * 4 + erweitert);
        // Pairs are joined only after the loop, since the stored length counts UTF-16 units and
        // the loop compares it with the units gathered so far. Joining earlier would make the
        // count fall short and read into the data behind the string.
        return paare_verbinden(text);
    }

private:
    // A loop and not a single step, so that empty CONTINUE records are passed over. When it
    // returns, at least one byte can be read at pos_.
    void weiter_wenn_noetig() {
        while (pos_ >= teile_[teil_].size()) {
            if (teil_ + 1 >= teile_.size()) throw Kaputt{};
            ++teil_;
            pos_ = 0;
        }
    }
    static std::u32string paare_verbinden(const std::u32string& einheiten) {
        std::u32string text;
        text.reserve(einheiten.size());
        for (std::size_t i = 0; i < einheiten.size(); ++i) {
            const char32_t c = einheiten[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < einheiten.size() && einheiten[i + 1] >= 0xDC00 &&
                einheiten[i + 1] < 0xE000) {
                // The units 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The second
                // unit is used up here, hence the extra step of the index.
                text.push_back(0x10000 + ((c - 0xD800) << 10) + (einheiten[i + 1] - 0xDC00));
                ++i;
            } else if (c >= 0xD800 && c < 0xE000) {
                // A surrogate without its partner is no valid code point and is replaced, so that
                // the text can be encoded later.
                text.push_back(0xFFFD);
            } else {
                text.push_back(c);
            }
        }
        return text;
    }

    bool nachlauf_pruefen_;
    std::vector<std::string_view> teile_;
    std::size_t teil_ = 0;
    std::size_t pos_ = 0;
};

// What a FONT record says of the look of a text.
struct Schrift {
    bool fett = false;
    bool kursiv = false;
    bool unterstrichen = false;
    unsigned farbe = 0x7FFF;  // palette index; 0x7FFF automatic
};

// What an XF record says of a cell's look.
struct Zellformat {
    unsigned schrift = 0;  // font index as stored (index 4 is never used)
    unsigned format = 0;   // number-format index
    unsigned ausrichtung = 0;  // horizontal alignment, 0 general
    unsigned muster = 0;   // fill pattern, 0 none
    unsigned vordergrund = 64;  // palette index of the pattern's foreground colour
};

// Filled once by globales_lesen and only read afterwards. In `texte`, `xf` and `schriften` the
// position is the index by which other records refer to an entry, so entries must be kept in
// record order and none may be left out.
struct Globales {
    bool biff8 = true;
    bool system1904 = false;
    std::string kodierung = "windows-1252";
    std::vector<std::u32string> texte;        // shared strings
    std::map<unsigned, std::u32string> formate;  // format index to format text
    std::vector<Zellformat> xf;               // by XF index
    std::vector<Schrift> schriften;           // in record order
    std::map<unsigned, std::uint32_t> palette;   // palette index (from 8) to RGB, where the file sets one
    struct Blatt {
        std::u32string name;
        std::uint32_t position = 0;
        bool versteckt = false;  // hidden or very hidden
    };
    std::vector<Blatt> blaetter;  // worksheets only
};

// The formats a workbook may use by number without storing their text. An index not listed falls
// back to General, so its cells show their plain number.
std::u32string eingebautes_format(unsigned index) {
    static const std::map<unsigned, std::u32string_view> FORMATE = {
        {0, U"General"},   {1, U"0"},          {2, U"0.00"},          {3, U"#,##0"},        {4, U"#,##0.00"},
        {9, U"0%"},        {10, U"0.00%"},     {11, U"0.00E+00"},     {12, U"# ?/?"},       {13, U"# ?\?/?\?"},
        {14, U"mm-dd-yy"}, {15, U"d-mmm-yy"},  {16, U"d-mmm"},        {17, U"mmm-yy"},      {18, U"h:mm AM/PM"},
        {19, U"h:mm:ss AM/PM"}, {20, U"h:mm"}, {21, U"h:mm:ss"},      {22, U"m/d/yy h:mm"}, {37, U"#,##0_);(#,##0)"},
        {38, U"#,##0_);[Red](#,##0)"},         {39, U"#,##0.00_);(#,##0.00)"},              {40, U"#,##0.00_);[Red](#,##0.00)"},
        {45, U"mm:ss"},    {46, U"[h]:mm:ss"}, {47, U"mmss.0"},       {48, U"##0.0E+0"},    {49, U"@"},
    };
    const auto it = FORMATE.find(index);
    return std::u32string(it == FORMATE.end() ? U"General" : it->second);
}

// A BIFF5 string of `n` bytes in the workbook's code page.
std::u32string biff5_text(const Globales& g, std::string_view d, std::size_t at, std::size_t n) {
    if (at + n > d.size()) throw Kaputt{};
    return codepage::decode_lenient(d.substr(at, n), g.kodierung);
}

// A string with a 16-bit length before it (LABEL, STRING).
std::u32string langer_text(const Globales& g, const Datensatz& satz, std::size_t at) {
    // `at` is the place of the length field: 6 behind the row, column and XF index of a cell
    // record, 0 in a STRING record. The length counts bytes in BIFF5 and UTF-16 units in BIFF8,
    // where the option byte follows it.
    const std::uint16_t n = u16(satz.daten, at);
    if (!g.biff8) return biff5_text(g, satz.daten, at + 2, n);
    Zeichenleser leser(satz);
    leser.ueberspringen(at + 2);
    return leser.biff8(n);
}

// The stream must open with a BOF record of version 0x0500 or 0x0600; this version decides the
// layout of strings, XF and format records from then on. Reading stops at the first EOF, before
// the worksheets.
Globales globales_lesen(std::string_view strom, const fs::path& path) {
    Globales g;
    Saetze saetze(strom, 0);
    Datensatz satz;
    if (!saetze.naechster(satz) || satz.typ != BOF) throw Kaputt{};
    const std::uint16_t version = u16(satz.daten, 0);
    if (version != 0x0600 && version != 0x0500) throw Kaputt{};
    g.biff8 = version == 0x0600;
    while (saetze.naechster(satz)) {
        const std::string_view d = satz.daten;
        switch (satz.typ) {
            case EOF_: return g;
            // An encrypted workbook is refused at once, as the contents of the following records
            // could not be read. This error is no Kaputt, so it passes the catch in xls_lesen and
            // keeps its own message.
            case FILEPASS: throw unlesbar(path, "mappe_kennwort");
            case DATEMODE: g.system1904 = u16(d, 0) == 1; break;
            case CODEPAGE:
                // BIFF5 texts are decoded as they are met, so the code page applies only to the
                // records after this one. 1200 stands for UTF-16, which is no encoding for
                // single-byte texts, and an unknown page likewise leaves the present one in place.
                if (const auto name = codepage::windows_codepage(u16(d, 0)); name && u16(d, 0) != 1200) g.kodierung = *name;
                break;
            case FORMAT: {
                const unsigned index = u16(d, 0);
                if (g.biff8) {
                    Zeichenleser leser(satz);
                    leser.ueberspringen(2);
                    const std::uint16_t n = leser.wort();
                    g.formate[index] = leser.biff8(n);
                } else {
                    if (d.size() < 3) throw Kaputt{};
                    // BIFF5 has a one-byte length at offset 2, where BIFF8 has a 16-bit one.
                    g.formate[index] = biff5_text(g, d, 3, static_cast<unsigned char>(d[2]));
                }
                break;
            }
            case XF: {
                // What a short record leaves out keeps its default: the format of a cell never
                // makes the workbook unreadable.
                Zellformat f;
                f.schrift = u16(d, 0);
                f.format = u16(d, 2);
                // The low three bits hold the horizontal alignment; the mask leaves out the
                // wrapping and vertical settings in the same word.
                if (d.size() >= 8) f.ausrichtung = u16(d, 6) & 0x07;
                if (g.biff8 && d.size() >= 20) {
                    // BIFF8 keeps the fill pattern in the top six bits of the word at offset 14
                    // and its foreground colour in the low seven bits at offset 18. BIFF5 packs
                    // both into the one word at offset 8.
                    f.muster = (u32(d, 14) >> 26) & 0x3F;
                    f.vordergrund = u16(d, 18) & 0x7F;
                } else if (!g.biff8 && d.size() >= 12) {
                    const std::uint32_t flaeche = u32(d, 8);
                    f.muster = (flaeche >> 16) & 0x3F;
                    f.vordergrund = flaeche & 0x7F;
                }
                g.xf.push_back(f);
                break;
            }
            case FONT: {
                Schrift f;
                if (d.size() >= 11) {
                    f.kursiv = u16(d, 2) & 0x02;
                    f.farbe = u16(d, 4);
                    // The weight is a number, 400 for normal and 700 for bold text, so heavier
                    // faces count as bold too.
                    f.fett = u16(d, 6) >= 700;
                    f.unterstrichen = static_cast<unsigned char>(d[10]) != 0;
                }
                // A record too short to read still adds a default font; leaving it out would shift
                // the index of every later font.
                g.schriften.push_back(f);
                break;
            }
            case PALETTE: {
                const std::size_t anzahl = u16(d, 0);
                // Four bytes per colour, the fourth unused. The loop also ends with the record, so
                // too high a count yields only the colours present. The first entry is palette
                // index 8, as the indexes below are fixed colours.
                for (std::size_t k = 0; k < anzahl && 2 + 4 * k + 3 < d.size(); ++k) {
                    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[2 + 4 * k + i])); };
                    g.palette[static_cast<unsigned>(8 + k)] = b(0) << 16 | b(1) << 8 | b(2);
                }
                break;
            }
            case BOUNDSHEET: {
                if (d.size() < 8) throw Kaputt{};
                Globales::Blatt blatt;
                blatt.position = u32(d, 0);
                blatt.versteckt = (static_cast<unsigned char>(d[4]) & 0x03) != 0;
                const unsigned art = static_cast<unsigned char>(d[5]);
                const std::size_t n = static_cast<unsigned char>(d[6]);
                if (g.biff8) {
                    Zeichenleser leser(satz);
                    leser.ueberspringen(7);
                    blatt.name = leser.biff8(n);
                } else {
                    blatt.name = biff5_text(g, d, 7, n);
                }
                // Only type 0 is a worksheet; charts, macro sheets and the like are passed over.
                if (art == 0) g.blaetter.push_back(std::move(blatt));
                break;
            }
            case SST: {
                // BIFF5 cells carry their texts themselves, so the table is of use only in BIFF8.
                if (!g.biff8) break;
                // Strict reading, because the strings lie end to end: one wrong length would shift
                // all the strings after it and give cells the texts of others.
                Zeichenleser leser(satz, true);
                // The first count tells how often the strings are used in the workbook; the
                // second, read next, how many the table holds.
                leser.ueberspringen(4);
                const std::uint32_t anzahl = leser.dwort();
                g.texte.reserve(std::min<std::uint32_t>(anzahl, 1u << 20));
                for (std::uint32_t i = 0; i < anzahl; ++i) {
                    const std::uint16_t n = leser.wort();
                    g.texte.push_back(leser.biff8(n));
                }
                break;
            }
            default: break;
        }
    }
    // Globals that end without an EOF record are accepted as far as they were read, unlike a
    // worksheet.
    return g;
}

// The RGB text of a palette index: the workbook's own colour where its PALETTE record sets one,
// else the default palette; empty for the automatic and system colours.
std::string farbe(const Globales& g, unsigned index) {
    static constexpr std::array<std::uint32_t, 64> STANDARD = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 0-7
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 8-15
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  // 16-23
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  // 24-31
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  // 32-39
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  // 40-47
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  // 48-55
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,  // 56-63
    };
    std::uint32_t rgb = 0;
    // The workbook's own colour must be looked up first, otherwise a changed palette would have no
    // effect. Index 10 is FF0000 unless the file replaces it; 64 and 0x7FFF lie outside the
    // default table and give an empty text.
    if (const auto eigen = g.palette.find(index); eigen != g.palette.end())
        rgb = eigen->second;
    else if (index < STANDARD.size())
        rgb = STANDARD[index];
    else
        return {};
    char text[7];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// The style of an XF record as the format signature reads it.
Zellstil zellstil(const Globales& g, const Zellformat& xf) {
    static constexpr std::array<const char*, 8> AUSRICHTUNGEN = {"",        "left",    "center",           "right",
                                                                 "fill",    "justify", "centerContinuous", "distributed"};
    Zellstil stil;
    const auto eigen = g.formate.find(xf.format);
    // A FORMAT record wins over the built-in text of the same index, since a file may store its
    // own text for it.
    stil.zahlformat = eigen != g.formate.end() ? eigen->second : eingebautes_format(xf.format);
    // Font index 4 is never stored: the fourth record is the fifth font.
    const unsigned schrift = xf.schrift >= 4 ? xf.schrift - 1 : xf.schrift;
    if (schrift < g.schriften.size()) {
        const Schrift& s = g.schriften[schrift];
        stil.fett = s.fett;
        stil.kursiv = s.kursiv;
        // Every kind of underline becomes "single", so double and single underlines are not told
        // apart.
        if (s.unterstrichen) stil.unterstrichen = "single";
        stil.schriftfarbe = farbe(g, s.farbe);
    }
    if (xf.muster != 0) {
        // Just a mark that there is a fill. The kind of pattern is not kept, so two patterns with
        // the same foreground colour give the same style.
        stil.muster = "pattern";
        stil.fuellfarbe = farbe(g, xf.vordergrund);
    }
    stil.ausrichtung = AUSRICHTUNGEN[xf.ausrichtung & 0x07];
    return stil;
}

// Serves one worksheet and is then spent, as its rows are moved into the result. The Globales are
// held by reference and must outlive it; the overflow budget is passed in from outside, one for
// the whole workbook.
class Blattscanner {
public:
    Blattscanner(const Globales& g, int rundung, Ueberhangbudget& budget)
        : g_(g), rundung_(rundung), ueberhang_(budget) {}

    Sheet lesen(std::string_view strom, const Globales::Blatt& b) {
        Sheet blatt;
        blatt.name = b.name;
        blatt.versteckt = b.versteckt;
        Saetze saetze(strom, b.position);
        Datensatz satz;
        if (!saetze.naechster(satz) || satz.typ != BOF) throw Kaputt{};
        // A text result is not in the FORMULA record but in a STRING record after it. The cell's
        // place is remembered here and its XF index in xf_wartet_; the two belong together.
        std::optional<std::pair<unsigned, unsigned>> formel_wartet{};  // a string result follows
        while (saetze.naechster(satz)) {
            const std::string_view d = satz.daten;
            switch (satz.typ) {
                case EOF_: {
                    // The trimming works on the finished grid, so it must come before the rows are
                    // moved away, and the overflow is closed only when the sheet has its rows.
                    _trim_grid(zeilen_);
                    blatt.rows = std::move(zeilen_);
                    ueberhang_.abschliessen(blatt);
                    return blatt;
                }
                case NUMBER: zelle(u16(d, 0), u16(d, 2), u16(d, 4), f64(d, 6)); break;
                case RK: zelle(u16(d, 0), u16(d, 2), u16(d, 4), rk_wert(u32(d, 6))); break;
                case MULRK: {
                    if (d.size() < 6) throw Kaputt{};
                    const unsigned zeile = u16(d, 0);
                    const unsigned erste = u16(d, 2);
                    // The record is row, first column, six bytes per cell and the last column. The
                    // four bytes in front and two behind are subtracted: 24 bytes hold (24 - 6) /
                    // 6 = 3 cells, in neighbouring columns.
                    const std::size_t anzahl = (d.size() - 6) / 6;
                    for (std::size_t k = 0; k < anzahl; ++k)
                        zelle(zeile, static_cast<unsigned>(erste + k), u16(d, 4 + 6 * k), rk_wert(u32(d, 6 + 6 * k)));
                    break;
                }
                case LABELSST: {
                    const std::uint32_t i = u32(d, 6);
                    // An index beyond the string table gives an empty value, but the cell still
                    // goes through zelle and gets its format signature.
                    zelle(u16(d, 0), u16(d, 2), u16(d, 4), i < g_.texte.size() ? Rohwert{g_.texte[i]} : Rohwert{});
                    break;
                }
                case LABEL:
                case RSTRING: zelle(u16(d, 0), u16(d, 2), u16(d, 4), langer_text(g_, satz, 6)); break;
                case BOOLERR: {
                    if (d.size() < 8) throw Kaputt{};
                    const unsigned wert = static_cast<unsigned char>(d[6]);
                    zelle(u16(d, 0), u16(d, 2), u16(d, 4), d[7] ? Rohwert{fehlertext(wert)} : Rohwert{wert != 0});
                    break;
                }
                case FORMULA: {
                    const unsigned zeile = u16(d, 0), spalte = u16(d, 2), xf = u16(d, 4);
                    if (d.size() < 14) throw Kaputt{};
                    // The eight result bytes are a double unless their last word is 0xFFFF, a
                    // pattern that no ordinary number has. Then the byte at 6 names the kind of
                    // result (0 text, 1 boolean, 2 error, 3 empty text) and the byte at 8 holds
                    // the boolean or error code.
                    if (u16(d, 12) != 0xFFFF) {
                        zelle(zeile, spalte, xf, f64(d, 6));
                        break;
                    }
                    const unsigned art = static_cast<unsigned char>(d[6]);
                    if (art == 0) {
                        formel_wartet = {zeile, spalte};
                        xf_wartet_ = xf;
                    }
                    if (art == 1) zelle(zeile, spalte, xf, Rohwert{d[8] != 0});
                    if (art == 2) zelle(zeile, spalte, xf, Rohwert{fehlertext(static_cast<unsigned char>(d[8]))});
                    if (art == 3) zelle(zeile, spalte, xf, Rohwert{std::u32string()});
                    break;
                }
                case STRING:
                    // A STRING record with no formula waiting is ignored. Records between the
                    // formula and its text do no harm, since the place stays stored until it is
                    // used.
                    if (formel_wartet) {
                        const auto [zeile, spalte] = *formel_wartet;
                        zelle(zeile, spalte, xf_wartet_, langer_text(g_, satz, 0));
                        formel_wartet.reset();
                    }
                    break;
                case ROW:  // hidden: fDyZero in its option flags
                    // Rows are stored from 0 and kept from 1. A record too short for the flags
                    // leaves the row visible.
                    if (d.size() >= 14 && (u16(d, 12) & 0x0020) != 0) blatt.zeilen_versteckt.insert(u16(d, 0) + 1);
                    break;
                case COLINFO:  // hidden: fHidden in its option flags
                    // One record covers a range of columns; its end is capped so that a range
                    // reaching past the sheet limit adds no columns beyond it.
                    if (d.size() >= 10 && (u16(d, 8) & 0x0001) != 0)
                        for (unsigned s = u16(d, 0); s <= std::min<unsigned>(u16(d, 2), MAX_COLS_PER_SHEET - 1); ++s)
                            blatt.spalten_versteckt.insert(static_cast<int>(s) + 1);
                    break;
                case MERGEDCELLS: {
                    const std::size_t anzahl = u16(d, 0);
                    for (std::size_t k = 0; k < anzahl; ++k) {
                        const std::size_t at = 2 + 8 * k;
                        // The file gives both rows before both columns, while a merge is kept as
                        // top left, then bottom right, counted from 1: the words 0, 1, 2, 3 become
                        // {1, 3, 2, 4}. A count larger than the record holds ends in Kaputt
                        // through u16.
                        const int z1 = u16(d, at), z2 = u16(d, at + 2), s1 = u16(d, at + 4), s2 = u16(d, at + 6);
                        if (z1 < MAX_ROWS_PER_SHEET && s1 < MAX_COLS_PER_SHEET)
                            blatt.merges.push_back({z1 + 1, s1 + 1, z2 + 1, s2 + 1});
                    }
                    break;
                }
                default: break;
            }
        }
        // Without an EOF record the sheet may lack cells, so it is reported as damaged and not
        // returned in part.
        throw Kaputt{};
    }

private:
    // The number format of an XF record with what shows values through it, and the format
    // signature, formed once per XF index.
    struct Format {
        bool datum = false;
        Zahlformat anzeige;
        Cell::Signatur signatur;
    };
    // The returned reference stays valid while more formats are added, because a std::map does not
    // move its entries. An XF index beyond the table gets the General format without signature,
    // and as that is cached too, it is reported once per sheet and index.
    const Format& format_von(unsigned xf) {
        const auto bekannt = formate_.find(xf);
        if (bekannt != formate_.end()) return bekannt->second;
        Format f;
        if (xf >= g_.xf.size()) {
            stille_ausnahme("spreadsheet._read_xls:966");
        } else {
            const Zellstil stil = zellstil(g_, g_.xf[xf]);
            f.datum = ist_datumsformat(stil.zahlformat);
            f.anzeige = Zahlformat(stil.zahlformat);
            const std::u32string signatur = _cell_format_signature(stil);
            if (!signatur.empty()) {
                // Different XF records often lead to the same signature; the lookup by text lets
                // their cells share one string.
                Cell::Signatur& geteilt = signaturen_[signatur];
                if (!geteilt) geteilt = std::make_shared<const std::u32string>(signatur);
                f.signatur = geteilt;
            }
        }
        return formate_.emplace(xf, std::move(f)).first->second;
    }

    // All cell values pass through here, with row and column counted from 0. The date conversion
    // has to come first, because the key and the display text are both formed from the converted
    // value: 45000 under a date format keeps the key 45000 but shows 15.03.2023.
    void zelle(unsigned zeile, unsigned spalte, unsigned xf, Rohwert roh) {
        const Format& format = format_von(xf);
        if (const double* x = std::get_if<double>(&roh); x && format.datum) {
            // A serial number outside the supported years stays a plain number, and the cell is
            // kept.
            if (auto zeit = Zeitpunkt::aus_seriennummer(*x, g_.system1904))
                roh = *zeit;
            else
                stille_ausnahme("spreadsheet._read_xls:971");
        }
        const std::u32string_view signatur = format.signatur ? std::u32string_view(*format.signatur) : std::u32string_view();
        if (zeile >= static_cast<unsigned>(MAX_ROWS_PER_SHEET) || spalte >= static_cast<unsigned>(MAX_COLS_PER_SHEET)) {
            // Cells past the sheet limits get no place in the grid, but their key and signature go
            // to the overflow collector, so that their content still counts. No display text is
            // formed for them.
            ueberhang_.zelle(static_cast<int>(zeile) + 1, static_cast<int>(spalte) + 1, _format_value(roh, rundung_), {},
                             signatur);
            return;
        }
        Cell* ziel = zelle_an(zeilen_, static_cast<int>(zeile) + 1, static_cast<int>(spalte) + 1);
        if (!ziel) return;
        *ziel = Cell(_format_value(roh, rundung_), format.anzeige.anzeigen(roh));
        if (format.signatur) ziel->set_fmt(format.signatur);
    }

    const Globales& g_;
    int rundung_;
    std::vector<Zeile> zeilen_;
    Ueberhangsammler ueberhang_;
    std::map<unsigned, Format> formate_;
    std::map<std::u32string, Cell::Signatur> signaturen_;
    unsigned xf_wartet_ = 0;
};

// The workbook stream of the OLE2 container.
std::string arbeitsmappenstrom(const fs::path& path) {
    ole::bibliothek_bereit();
    GError* fehler = nullptr;
    // GError texts are freed unread, as the user sees only the reader's own message; success is
    // judged by the returned pointer.
    GsfInput* eingabe = gsf_input_stdio_new(path.c_str(), &fehler);
    if (fehler) g_error_free(fehler);
    if (!eingabe) throw unlesbar(path, "mappe_nicht_geoeffnet");
    fehler = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(eingabe, &fehler);
    // The container holds its own reference to the input, so this one can be given up whether or
    // not the opening succeeded. The same holds for the stream and its container further down.
    g_object_unref(eingabe);
    if (fehler) g_error_free(fehler);
    if (!ole)
        throw unlesbar(path, "mappe_kein_xls");
    GsfInput* strom = nullptr;
    // Excel 97 and later write "Workbook", Excel 5/95 "Book". A file saved for both can hold the
    // two streams, and this order then prefers the newer one.
    for (const char* name : {"Workbook", "Book", "WORKBOOK", "BOOK"})
        if ((strom = gsf_infile_child_by_name(ole, name))) break;
    g_object_unref(ole);
    if (!strom) throw unlesbar(path, "mappe_ohne_mappe_datei");
    const gsf_off_t groesse = gsf_input_size(strom);
    // The size is checked before the buffer is allocated, since it comes from the file.
    if (groesse < 0 || static_cast<std::uint64_t>(groesse) > reading::HOECHSTE_TEILGROESSE) {
        g_object_unref(strom);
        throw unlesbar(path, "mappe_zu_gross");
    }
    std::string bytes(static_cast<std::size_t>(groesse), '\0');
    // gsf_input_read returns null for a request of no bytes, so an empty stream is let through
    // here; it then fails in globales_lesen for want of a BOF record.
    const bool gelesen = groesse == 0 || gsf_input_read(strom, static_cast<std::size_t>(groesse),
                                                        reinterpret_cast<guint8*>(bytes.data())) != nullptr;
    g_object_unref(strom);
    if (!gelesen) throw unlesbar(path, "mappe_beschaedigt");
    return bytes;
}

}  // namespace

// Takes the stream as bytes, so it needs no file; `path` serves the error messages only. The
// budget is created outside the loop because the sheets draw on it together.
Workbook xls_lesen(std::string_view strom, const fs::path& path, int rundung) {
    try {
        const Globales g = globales_lesen(strom, path);
        Workbook buch;
        buch.no_formulas = true;
        Ueberhangbudget budget;
        for (const Globales::Blatt& b : g.blaetter) {
            Blattscanner scanner(g, rundung, budget);
            buch.sheets.push_back(scanner.lesen(strom, b));
        }
        return buch;
    } catch (const Kaputt&) {
        throw unlesbar(path, "mappe_format");
    }
}

Workbook _read_xls(const fs::path& path, int rundung) { return xls_lesen(arbeitsmappenstrom(path), path, rundung); }

}  // namespace quarvel::spreadsheet
