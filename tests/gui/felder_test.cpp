// The drop fields: what a drag carries, the attachment of a mail program, the fields' kinds, and
// the two layout helpers.
#include <cstdint>
#include <filesystem>

#include <QApplication>
#include <QFontMetrics>
#include <QMimeData>
#include <QSpacerItem>
#include <QUrl>

#include <gtest/gtest.h>

#include "quarvel/frame/spuren.hpp"
#include "quarvel/gui/felder.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace quarvel::gui;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// A file group descriptor of the given names, wide (UTF-16) or ANSI, claiming `anzahl` records.
QByteArray deskriptor(const QStringList& namen, bool breit, int anzahl = -1) {
    // Layout: a 4-byte count, then per name 72 bytes of other data and a zero-padded name field.
    // That makes 72 + 520 = 592 bytes for a wide record and 72 + 260 = 332 for an ANSI one. A name
    // must stay shorter than 260 characters to fit its field and keep a terminating zero.
    QByteArray d;
    // A negative `anzahl` writes the true number of names; other values let a test claim more
    // records than follow.
    const std::uint32_t n = anzahl < 0 ? static_cast<std::uint32_t>(namen.size()) : static_cast<std::uint32_t>(anzahl);
    // The count is written lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) d.append(static_cast<char>((n >> (8 * i)) & 0xff));
    for (const QString& name : namen) {
        // Filled with a non-zero byte, so a reader that starts at a wrong offset gets wrong
        // characters instead of an empty name.
        QByteArray satz(72, '\x7f');
        QByteArray feld(breit ? 520 : 260, '\0');
        if (breit) {
            for (int i = 0; i < name.size(); ++i) {
                // UTF-16 with the low byte first; an index i in the name is the byte pair 2i and
                // 2i + 1 in the field.
                feld[2 * i] = static_cast<char>(name[i].unicode() & 0xff);
                feld[2 * i + 1] = static_cast<char>(name[i].unicode() >> 8);
            }
        } else {
            const QByteArray l1 = name.toLatin1();
            for (int i = 0; i < l1.size(); ++i) feld[i] = l1[i];
        }
        d.append(satz).append(feld);
    }
    return d;
}

// A drag with a single attachment: its name in the wide descriptor, its bytes beside it. The
// caller owns the returned object, here as in urls().
QMimeData* anhang(const QString& name, const QByteArray& inhalt) {
    auto* mime = new QMimeData;
    mime->setData(MIME_DESKRIPTOR_W, deskriptor({name}, true));
    mime->setData(MIME_INHALT, inhalt);
    return mime;
}

QMimeData* urls(const QStringList& pfade) {
    auto* mime = new QMimeData;
    QList<QUrl> liste;
    for (const QString& p : pfade) liste << QUrl::fromLocalFile(p);
    mime->setUrls(liste);
    return mime;
}

// Drops and then deletes the data, as the source of a drag is free to do. What the field shows
// afterwards must therefore not depend on the mime object.
void fallen_lassen(DropZone& ziel, QMimeData* mime) {
    ziel.aufnehmen(*mime);
    delete mime;
}

class Felder : public ::testing::Test {
protected:
    // The content is a mere "x", so whether a file is supported is decided by its name.
    QString datei(const std::string& name) {
        write_file(scratch_ / name, "x");
        return aus_pfad(scratch_ / name);
    }
    QString ordner(const std::string& name, const std::vector<std::string>& dateien) {
        fs::create_directories(scratch_ / name);
        for (const auto& d : dateien) write_file(scratch_ / name / d, "x");
        return aus_pfad(scratch_ / name);
    }
    ScratchDir scratch_;
};

TEST(Deskriptor, NamesOfBothFormsAndShortData) {
    // ANSI: the second name is read from byte 4 + 332 + 72
    QMimeData ansi;
    const QByteArray zwei = deskriptor({"Vertrag.docx", "Anlage.pdf"}, false);
    // Checks the helper before the code under test: the second name starts at byte 4 + 332 + 72 =
    // 408.
    ASSERT_EQ(zwei.mid(4 + 332 + 72, 10), QByteArray("Anlage.pdf"));
    ansi.setData(MIME_DESKRIPTOR_A, zwei);
    EXPECT_EQ(_descriptor_names(ansi), (QStringList{"Vertrag.docx", "Anlage.pdf"}));
    // the wide form wins, names lose their folders, a count beyond the data yields what is there
    QMimeData breit;
    breit.setData(MIME_DESKRIPTOR_A, zwei);
    // Seven records are claimed but two are there, so reading must stop at the end of the data.
    // Folders go with both kinds of slash, and the blanks around the last name are trimmed.
    breit.setData(MIME_DESKRIPTOR_W, deskriptor({"C:\\Mail\\..\\Übersicht.xlsx", " a/b/Brief.txt "}, true, 7));
    EXPECT_EQ(_descriptor_names(breit), (QStringList{"Übersicht.xlsx", "Brief.txt"}));
    QMimeData kurz;
    // Two bytes are too short even for the count.
    kurz.setData(MIME_DESKRIPTOR_W, QByteArray("\x01\x00", 2));
    EXPECT_TRUE(_descriptor_names(kurz).isEmpty());
}

TEST(Deskriptor, HostileAttachmentNamesAreRefused) {
    // Folders in front are cut off first and what is left is judged. Refused are empty and dot
    // names, control characters, a trailing dot or blank, and the Windows device names in either
    // case and with an extension. Names that merely begin like a device, such as "COM10" and
    // "Console", pass. The literal with \x01 is split because the b would otherwise be read as
    // part of the hex escape.
    const struct {
        const char* name;
        const char* erwartet;  // nullptr: refused
    } faelle[] = {
        {"Vertrag.docx", "Vertrag.docx"},
        {"..\\..\\Windows\\evil.docx", "evil.docx"},
        {"../../.bashrc", ".bashrc"},
        {"", nullptr},
        {".", nullptr},
        {"x/..", nullptr},
        {"a\x01" "b.docx", nullptr},
        {"Vertrag.docx.", nullptr},
        {"Vertrag.docx ", nullptr},
        {"CON", nullptr},
        {"nul.docx", nullptr},
        {"Com1.txt", nullptr},
        {"LPT9.pdf", nullptr},
        {"COM10.docx", "COM10.docx"},
        {"Console.docx", "Console.docx"},
    };
    for (const auto& f : faelle) {
        const auto name = anhangname_pruefen(QString::fromUtf8(f.name));
        // A refusal is an empty optional, so the table's nullptr is checked by itself and not
        // compared as text.
        if (f.erwartet)
            EXPECT_EQ(name.value_or("<refused>"), QString::fromUtf8(f.erwartet)) << f.name;
        else
            EXPECT_FALSE(name) << f.name;
    }
}

TEST_F(Felder, AMailAttachmentIsWrittenIntoItsOwnWorkFolder) {
    DropZone feld(QStringLiteral("Alt"));
    fallen_lassen(feld, anhang(QStringLiteral("..\\Vertrag.docx"), QByteArray("PK-Inhalt")));
    ASSERT_EQ(feld.art(), QStringLiteral("datei"));
    const fs::path pfad = zu_pfad(feld.path());
    EXPECT_EQ(pfad.filename(), "Vertrag.docx");
    // The attachment lies two levels below the temp root: a work folder with the prefix
    // "sv_mail_", then the file. The prefix lets the sweeps recognise the folder.
    EXPECT_EQ(pfad.parent_path().parent_path(), quarvel::temp_ordner());
    EXPECT_EQ(pfad.parent_path().filename().string().rfind("sv_mail_", 0), 0u);
    EXPECT_EQ(quarvel::testing::read_file(pfad), "PK-Inhalt");
    // a device name or an unsupported kind delivers nothing
    std::unique_ptr<QMimeData> geraet(anhang(QStringLiteral("CON.docx"), QByteArray("x")));
    // The extension is supported here, but the device name is refused and no path comes back.
    EXPECT_TRUE(_mail_attachment_paths(*geraet).isEmpty());
    std::unique_ptr<QMimeData> fremd(anhang(QStringLiteral("Programm.exe"), QByteArray("x")));
    EXPECT_FALSE(mime_has_documents(*fremd));
    std::unique_ptr<QMimeData> gut(anhang(QStringLiteral("Vertrag.pdf"), QByteArray("x")));
    EXPECT_TRUE(mime_has_documents(*gut));
}

TEST_F(Felder, WhatADropMakesOfAField) {
    const QString a = datei("a.docx"), b = datei("b.pdf"), fremd = datei("c.exe");
    const QString akte = ordner("Akte", {"x.docx", "y.txt", "z.exe"});
    DropZone feld(QStringLiteral("Alt"));
    QStringList gemeldet;
    // Collects what the field reports, so the end of the test can tell real changes from drops
    // that changed nothing.
    QObject::connect(&feld, &DropZone::fileChanged, [&](const QString& p) { gemeldet << p; });

    fallen_lassen(feld, urls({a, akte, b}));  // a folder among files: the folder alone
    EXPECT_EQ(feld.art(), QStringLiteral("ordner"));
    EXPECT_EQ(feld.path(), akte);
    // Of the three files in the folder, x.docx and y.txt count and z.exe does not. The loose files
    // dropped along with the folder are ignored.
    EXPECT_EQ(feld.pfade().size(), 2);
    EXPECT_EQ(feld.info_text(), QStringLiteral("Akte\n2 Dokumente"));
    EXPECT_EQ(feld.property("filled").toString(), QStringLiteral("true"));

    fallen_lassen(feld, urls({b, fremd, a}));  // several files: a chain of the supported ones
    EXPECT_EQ(feld.art(), QStringLiteral("fassungen"));
    // The .exe in the middle is left out, and the two others form the chain.
    EXPECT_EQ(feld.pfade().size(), 2);
    EXPECT_TRUE(feld.info_text().startsWith(QStringLiteral("2 Fassungen\n")));
    EXPECT_EQ(feld.toolTip(), feld.pfade().join(QLatin1Char('\n')));

    fallen_lassen(feld, urls({fremd}));  // nothing supported: nothing changes
    EXPECT_EQ(feld.art(), QStringLiteral("fassungen"));

    feld.set_path(ordner("Leer", {}));
    EXPECT_EQ(feld.info_text(), QStringLiteral("Leer\nOrdner ohne Dokumente"));
    // An empty path clears the field: kind, time of choice and the "filled" property go back to
    // their empty state.
    feld.set_path(QString());
    EXPECT_EQ(feld.art(), QStringLiteral("leer"));
    EXPECT_EQ(feld.gewaehlt_um(), 0);
    EXPECT_EQ(feld.property("filled").toString(), QStringLiteral("false"));
    // Four reports: the folder, the chain, the empty folder and the clearing. The drop of the lone
    // .exe reported nothing.
    EXPECT_EQ(gemeldet.size(), 4);
    EXPECT_EQ(gemeldet.back(), QString());
}

TEST(Fluss, RowsWrapAndCentre) {
    FlussLayout fluss;
    // addItem hands the spacers over to the layout, which is why they are not deleted here.
    for (int i = 0; i < 3; ++i) fluss.addItem(new QSpacerItem(100, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    // An index outside the items yields a null pointer, as Qt expects when it walks through a
    // layout.
    EXPECT_EQ(fluss.itemAt(3), nullptr);
    EXPECT_EQ(fluss.takeAt(-1), nullptr);
    // Two items with the gap of 10 take 210 of the 250 pixels; a third would need 320 and wraps.
    // Two rows of 20 and a gap of 6 make 46.
    EXPECT_EQ(fluss.heightForWidth(250), 20 + 6 + 20);
    fluss.setGeometry(QRect(0, 0, 250, 100));
    EXPECT_EQ(fluss.itemAt(1)->geometry().topLeft(), QPoint(110, 0));
    EXPECT_EQ(fluss.itemAt(2)->geometry().topLeft(), QPoint(0, 26));
    fluss.setAusrichtung(QStringLiteral("mitte"));
    fluss.setGeometry(QRect(0, 0, 300, 100));
    // Rows are centred one by one: the first is 210 wide, so (300 - 210) / 2 = 45; the second
    // holds one item, so (300 - 100) / 2 = 100.
    EXPECT_EQ(fluss.itemAt(0)->geometry().left(), 45);
    EXPECT_EQ(fluss.itemAt(2)->geometry().left(), 100);
    // The layout can shrink to a single item, since the others wrap below it.
    EXPECT_EQ(fluss.minimumSize(), QSize(100, 20));
    FlussLayout leer;
    EXPECT_EQ(leer.heightForWidth(100), 0);
}

TEST(Fluss, AnElidedLabelStaysOneLineAndKeepsItsText) {
    ElidedLabel label;
    label.resize(30, 20);
    const QString lang = QStringLiteral("Ein sehr langer Text, der niemals in dreißig Pixel passt");
    label.setText(lang);
    EXPECT_EQ(label.volltext(), lang);
    EXPECT_NE(label.text(), lang);
    // The label is 30 pixels wide, yet its text is cut for 40, so the cut does not follow the
    // width all the way down.
    EXPECT_EQ(label.text(), label.fontMetrics().elidedText(lang, Qt::ElideRight, 40));
}

}  // namespace
