/*
 * Supplies the building blocks of the window's input side: text and path conversion, reading of
 * dragged data, a label that shortens its text, a wrapping layout and the drop field. A drag is
 * first judged by mime_has_documents from names alone; on the drop, dropped_document_paths returns
 * paths and may write a mail attachment to disk for that. Drops, file dialogs and the folder link
 * all end in set_path or set_pfade, which set art_, pfade_ and path_ together and then call
 * abschliessen. That refreshes the display and emits fileChanged last.
 */
#include "quarvel/gui/felder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetItem>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/gui/aussehen.hpp"
#include "quarvel/gui/rueckfrage.hpp"
#include "quarvel/gui/stapelanbindung.hpp"
#include "quarvel/reading/extract.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

QString tr_q(std::string_view key, const std::string& lang, std::initializer_list<TrArg> werte) {
    return QString::fromStdString(tr(key, lang, werte));
}

// Goes through char8_t so that the path is built from UTF-8 whatever the locale; aus_pfad is the
// way back.
fs::path zu_pfad(const QString& text) {
    const QByteArray u8 = text.toUtf8();
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(u8.constData()), static_cast<std::size_t>(u8.size())));
}

QString aus_pfad(const fs::path& pfad) {
    const std::u8string u8 = pfad.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(u8.data()), static_cast<qsizetype>(u8.size()));
}

namespace {

QString letzte_komponente(const QString& name) {
    // Both separators count, whatever the platform. With neither, lastIndexOf gives -1 and mid(0)
    // returns the whole name; a name ending in a separator gives an empty text.
    const qsizetype schnitt = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(schnitt + 1);
}

bool unterstuetzt(const QString& pfad) {
    const QString endung = QFileInfo(pfad).suffix().toLower();
    if (endung.isEmpty()) return false;
    // The set is asked with the dot and in lower case: "Brief.DOCX" is looked up as ".docx".
    return reading::SUPPORTED_EXTENSIONS.contains(("." + endung).toStdString());
}

bool ordner_oder_dokument(const QString& pfad) {
    const QFileInfo info(pfad);
    return info.isDir() || unterstuetzt(pfad);
}

QStringList url_pfade(const QMimeData& mime) {
    QStringList pfade;
    if (!mime.hasUrls()) return pfade;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) pfade << url.toLocalFile();
    return pfade;
}

std::uint32_t le32(const QByteArray& d) {
    // Needs at least four bytes, which the caller checks. The step through unsigned char keeps a
    // byte such as 0xF0 from being sign-extended over the higher ones.
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

}  // namespace

// Reads file names from a packed table: a four-byte count, then records of fixed size whose name
// field starts at byte 72 and fills the rest (72 + 520 = 592 wide, 72 + 260 = 332 narrow). The
// wide form is preferred when both are offered. The second wide name thus starts at 4 + 592 + 72 =
// 668.
QStringList _descriptor_names(const QMimeData& mime) {
    QStringList namen;
    const bool breit = mime.hasFormat(MIME_DESKRIPTOR_W);
    if (!breit && !mime.hasFormat(MIME_DESKRIPTOR_A)) return namen;
    const QByteArray d = mime.data(breit ? MIME_DESKRIPTOR_W : MIME_DESKRIPTOR_A);
    if (d.size() < 4) return namen;
    const std::uint64_t anzahl = le32(d);
    const qsizetype satz = breit ? 592 : 332;
    const qsizetype namenslaenge = breit ? 520 : 260;
    for (std::uint64_t i = 0; i < anzahl; ++i) {
        const qsizetype anfang = 4 + static_cast<qsizetype>(i) * satz + 72;
        // The count comes from the dragged data and may promise more records than there are; the
        // real size ends the loop.
        if (anfang >= d.size()) break;
        // A last record that is cut short still yields the part of its name that is present.
        const QByteArray feld = d.mid(anfang, std::min(namenslaenge, d.size() - anfang));
        QString name;
        if (breit) {
            std::u16string einheiten;
            // Two bytes make one UTF-16 unit, low byte first; an odd byte at the end is left out.
            for (qsizetype k = 0; k + 1 < feld.size(); k += 2)
                einheiten.push_back(static_cast<char16_t>(static_cast<unsigned char>(feld[k]) |
                                                          (static_cast<unsigned char>(feld[k + 1]) << 8)));
            name = QString::fromStdU16String(einheiten);
        } else {
            name = QString::fromLatin1(feld);
        }
        // The field has a fixed length, so whatever follows the first zero is not part of the
        // name.
        const qsizetype nul = name.indexOf(QChar(0));
        if (nul >= 0) name.truncate(nul);
        name = letzte_komponente(name.trimmed());
        if (!name.isEmpty()) namen << name;
    }
    return namen;
}

// Returns the last path component if it can serve as a plain file name, otherwise nothing. Refused
// are empty and dot names, control characters, a trailing dot or space, and the device names
// reserved on Windows.
std::optional<QString> anhangname_pruefen(const QString& roh) {
    const QString name = letzte_komponente(roh);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) return std::nullopt;
    // Windows reserves device names with any extension too, so only the part before the first dot
    // counts: "con.txt" gives "CON" and is refused.
    const QString stamm = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList geraete = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    if (geraete.contains(stamm)) return std::nullopt;
    // The length check limits this to one digit from 1 to 9: "COM1.docx" is refused, "COM10.docx"
    // passes.
    if (stamm.size() == 4 && (stamm.startsWith(QLatin1String("COM")) || stamm.startsWith(QLatin1String("LPT"))) &&
        stamm[3] >= QLatin1Char('1') && stamm[3] <= QLatin1Char('9'))
        return std::nullopt;
    return name;
}

// Writes the content of a dragged attachment under the first name in the table and returns that
// one path. Every failure gives an empty list, exceptions included, so that none passes through
// Qt's event handling.
QStringList _mail_attachment_paths(const QMimeData& mime) {
    try {
        const QStringList namen = _descriptor_names(mime);
        if (namen.isEmpty() || !mime.hasFormat(MIME_INHALT)) return {};
        const QByteArray inhalt = mime.data(MIME_INHALT);
        if (inhalt.isEmpty()) return {};
        const auto name = anhangname_pruefen(namen.front());
        if (!name) return {};
        const fs::path ordner = spuren_ordner("sv_mail_");
        const fs::path ziel = ordner / zu_pfad(*name);
        // The joined path must lie directly in the folder, a second check besides the one on the
        // name.
        if (ziel.parent_path() != ordner) return {};
        // O_EXCL fails if the name already exists, so no file is overwritten; O_NOFOLLOW refuses a
        // symbolic link, and 0600 leaves access to the owner alone.
        const int fd = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return {};
        qsizetype geschrieben = 0;
        // write may take fewer bytes than asked, so the loop continues from the count reached; an
        // error ends it, and the size comparison below notices.
        while (geschrieben < inhalt.size()) {
            const ssize_t n = ::write(fd, inhalt.constData() + geschrieben, static_cast<std::size_t>(inhalt.size() - geschrieben));
            if (n <= 0) break;
            geschrieben += n;
        }
        // close stands first so that it runs even after a short write; the other way round, &&
        // would skip it and leave the descriptor open.
        const bool ok = ::close(fd) == 0 && geschrieben == inhalt.size();
        if (!ok) return {};
        return {aus_pfad(ziel)};
    } catch (...) {
        return {};
    }
}

QStringList dropped_document_paths(const QMimeData& mime) {
    QStringList pfade = url_pfade(mime);
    // Attachments are tried only when the drag has no local file, because this step writes to
    // disk.
    if (pfade.isEmpty()) pfade = _mail_attachment_paths(mime);
    QStringList gut;
    for (const QString& p : pfade)
        if (ordner_oder_dokument(p)) gut << p;
    return gut;
}

// Answers while the drag is still under way, so it looks at names and formats and does not write
// the attachment.
bool mime_has_documents(const QMimeData& mime) {
    for (const QString& p : url_pfade(mime))
        if (ordner_oder_dokument(p)) return true;
    for (const QString& name : _descriptor_names(mime))
        if (unterstuetzt(name)) return mime.hasFormat(MIME_INHALT);
    return false;
}

// ---------------------------------------------------------------------------------------------

ElidedLabel::ElidedLabel(QWidget* eltern) : QLabel(eltern) {}

void ElidedLabel::setText(const QString& text) {
    // The full text is kept apart because QLabel holds only the shortened one; widening the label
    // can then bring back what was cut.
    volltext_ = text;
    kuerzen();
}

void ElidedLabel::resizeEvent(QResizeEvent* ereignis) {
    QLabel::resizeEvent(ereignis);
    kuerzen();
}

void ElidedLabel::kuerzen() {
    const int breite = std::max(40, width() - 4);
    // The base class is called by name: the own setText would store the shortened text as the full
    // one and call kuerzen again without end.
    QLabel::setText(fontMetrics().elidedText(volltext_, Qt::ElideRight, breite));
}

// ---------------------------------------------------------------------------------------------

FlussLayout::FlussLayout(QWidget* eltern, int abstand, int zeilenabstand)
    : QLayout(eltern), abstand_(abstand), zeilenabstand_(zeilenabstand) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items, not the widgets in them, which belong to their parent widget.
FlussLayout::~FlussLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlussLayout::addItem(QLayoutItem* item) { items_.append(item); }

// Stretch and alignment are accepted but have no effect; the base call adopts the widget and comes
// back through addItem.
void FlussLayout::addWidget(QWidget* widget, int, Qt::Alignment) { QLayout::addWidget(widget); }

// Does nothing, since rows here are either left-aligned or centred as a whole.
void FlussLayout::addStretch(int) {}

// The spacer is an item like others and gets the normal gap on both sides: 12 wide with a gap of 8
// puts its neighbours 28 apart.
void FlussLayout::addSpacing(int breite) { addItem(new QSpacerItem(breite, 0, QSizePolicy::Fixed, QSizePolicy::Fixed)); }

int FlussLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlussLayout::itemAt(int index) const {
    // Qt walks a layout until it gets null, so an index outside the list must return null.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlussLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlussLayout::expandingDirections() const { return {}; }

// Runs the same row breaking as setGeometry without moving anything, so the height asked for and
// the later placing agree.
int FlussLayout::heightForWidth(int breite) const { return anordnen(QRect(0, 0, breite, 0), false); }

void FlussLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    anordnen(rect, true);
}

QSize FlussLayout::minimumSize() const {
    QSize groesse;
    // The widest single item sets the least width, as rows can wrap down to one item each.
    for (const QLayoutItem* item : items_) groesse = groesse.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return groesse + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Breaks the items into rows, places them if setzen is true and returns the height needed, margins
// included. With a width of 100, a gap of 10 and three items 40 wide, the first row takes two
// (90), the third would make 140 and starts a new row; centred, the rows begin at 5 and 30.
int FlussLayout::anordnen(const QRect& rect, bool setzen) const {
    const QMargins m = contentsMargins();
    const QRect innen = rect.marginsRemoved(m);
    // Rows of items first, then their places.
    std::vector<std::vector<QLayoutItem*>> zeilen;
    std::vector<int> breiten;
    int zeilenbreite = 0;
    for (QLayoutItem* item : items_) {
        const int w = item->sizeHint().width();
        // Breaks only when the row already holds something, so an item wider than the layout still
        // gets a row of its own.
        if (!zeilen.empty() && !zeilen.back().empty() && zeilenbreite + abstand_ + w > innen.width()) {
            breiten.push_back(zeilenbreite);
            zeilen.emplace_back();
            zeilenbreite = 0;
        }
        if (zeilen.empty()) zeilen.emplace_back();
        zeilenbreite += zeilen.back().empty() ? w : abstand_ + w;
        zeilen.back().push_back(item);
    }
    if (zeilen.empty()) return m.top() + m.bottom();
    // The loop stores a width only at a break; the last row's is added here so that breiten has
    // one entry for each row.
    breiten.push_back(zeilenbreite);
    int y = innen.top();
    int unten = y;
    for (std::size_t z = 0; z < zeilen.size(); ++z) {
        int x = innen.left();
        // Rows that are too wide stay at the left edge instead of starting at a negative offset.
        if (mitte_ && breiten[z] < innen.width()) x += (innen.width() - breiten[z]) / 2;
        int hoehe = 0;
        for (QLayoutItem* item : zeilen[z]) {
            const QSize s = item->sizeHint();
            if (setzen) item->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + abstand_;
            hoehe = std::max(hoehe, s.height());
        }
        // Excludes the row gap, so none is counted below the last row.
        unten = y + hoehe;
        y = unten + zeilenabstand_;
    }
    return unten - rect.top() + m.bottom();
}

// ---------------------------------------------------------------------------------------------

DropZone::DropZone(const QString& titel, Feldfenster* fenster, QWidget* eltern) : QFrame(eltern), fenster_(fenster) {
    setObjectName(QStringLiteral("dropzone"));
    setAcceptDrops(true);
    setMinimumHeight(176);
    setMinimumWidth(0);
    // Ignored makes the layout disregard the width the texts would like, so a long file name
    // cannot widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setProperty("filled", QStringLiteral("false"));
    setProperty("active", QStringLiteral("false"));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 14, 12, 14);
    lay->setSpacing(8);
    titel_ = new QLabel(titel, this);
    titel_->setProperty("class", QStringLiteral("dropTitle"));
    titel_->setAlignment(Qt::AlignCenter);
    // At the window's least width the bold title is wider than the field in some fonts and
    // languages: it wraps between its words rather than being cut at both edges.
    titel_->setWordWrap(true);
    titel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titel_->setMinimumWidth(0);
    QFont fett = titel_->font();
    fett.setBold(true);
    fett.setPointSize(12);
    titel_->setFont(fett);
    info_ = new QLabel(this);
    info_->setProperty("class", QStringLiteral("dropInfo"));
    info_->setAlignment(Qt::AlignCenter);
    info_->setWordWrap(true);
    info_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    info_->setMinimumWidth(0);
    link_ = new QLabel(this);
    link_->setObjectName(QStringLiteral("dropLink"));
    link_->setAlignment(Qt::AlignCenter);
    link_->setTextFormat(Qt::RichText);
    // With this off, Qt emits linkActivated instead of opening the address; the handler ignores
    // the link's target and shows the folder dialog.
    link_->setOpenExternalLinks(false);
    link_->setWordWrap(true);  // like the title: some languages' link text is wider than the field
    link_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    link_->setMinimumWidth(0);
    QFont klein = link_->font();
    // pointSize is -1 for a font set in pixels, which is then left as it is; otherwise 9 becomes
    // 8, and 7 is the floor.
    if (klein.pointSize() > 0) klein.setPointSize(std::max(7, klein.pointSize() - 1));
    link_->setFont(klein);
    connect(link_, &QLabel::linkActivated, this, [this](const QString&) { ordner_waehlen(); });
    lay->addStretch(1);
    lay->addWidget(titel_);
    lay->addWidget(info_);
    lay->addStretch(1);
    lay->addWidget(link_);

    hint_ = QStringLiteral("Datei hierher ziehen\noder klicken zur Auswahl\nDOCX, PDF, XLSX und andere Formate");
    setze_ordnerlink("de");
    info_auffrischen();
}

void DropZone::setze_titel(const QString& titel) { titel_->setText(titel); }

void DropZone::setze_ordnerlink(const std::string& lang) {
    try {
        // The label shows rich text, so the translation is escaped lest a < or & in it be read as
        // markup.
        link_->setText(QStringLiteral("<a href=\"ordner\" style=\"color:#5A6C86; text-decoration:none;\">%1</a>")
                           .arg(tr_q("drop_ordner_link", lang).toHtmlEscaped()));
        link_->setToolTip(tr_q("drop_ordner_tip", lang));
    } catch (...) {
        stille_ausnahme("gui.setze_ordnerlink:455");
    }
}

void DropZone::set_hint(const QString& text) {
    hint_ = text;
    // A filled field keeps showing its files; the new hint appears once it is emptied.
    if (art_ == QLatin1String("leer")) info_auffrischen();
}

std::string DropZone::sprache() const {
    if (!fenster_) return "de";
    return fenster_->lang();
}

Rueckfragen& DropZone::rueckfragen() const { return fenster_ ? fenster_->rueckfragen() : standard_rueckfragen(); }

QString DropZone::startordner() const { return fenster_ ? fenster_->dialog_start_dir(this) : QString(); }

// Sets the field to empty, folder or single file. A folder keeps its own path in path_ and its
// documents in pfade_, which may be empty; a path that does not exist counts as a file.
void DropZone::set_path(const QString& pfad) {
    if (pfad.isEmpty()) {
        pfade_.clear();
        art_ = QStringLiteral("leer");
    } else if (QFileInfo(pfad).isDir()) {
        pfade_.clear();
        for (const fs::path& p : ordner_dokumente(zu_pfad(pfad))) pfade_ << aus_pfad(p);
        art_ = QStringLiteral("ordner");
    } else {
        pfade_ = QStringList{pfad};
        art_ = QStringLiteral("datei");
    }
    path_ = pfad;
    abschliessen();
}

void DropZone::set_pfade(const QStringList& pfade) {
    QStringList gegeben;
    for (const QString& p : pfade)
        if (!p.isEmpty()) gegeben << p;
    // None or one left after dropping empty entries is no chain, so set_path decides, which also
    // recognises a folder.
    if (gegeben.size() <= 1) {
        set_path(gegeben.isEmpty() ? QString() : gegeben.front());
        return;
    }
    QStringList geordnet;
    try {
        std::vector<fs::path> liste;
        for (const QString& p : gegeben) liste.push_back(zu_pfad(p));
        for (const fs::path& p : kette_ordnen(liste)) geordnet << aus_pfad(p);
    } catch (...) {
        stille_ausnahme("gui.set_pfade");
    }
    // If ordering fails or returns nothing, the files stay in the order given, so the choice is
    // not lost.
    pfade_ = geordnet.isEmpty() ? gegeben : geordnet;
    art_ = QStringLiteral("fassungen");
    path_ = pfade_.front();
    abschliessen();
}

// Common end of set_path and set_pfade, which must have set art_, pfade_ and path_ before. The
// signal goes out last, so receivers meet a field whose properties and text are already current;
// it is sent even when the same path is set again.
void DropZone::abschliessen() {
    const bool leer = art_ == QLatin1String("leer");
    // Seconds since the epoch with milliseconds as the fraction; 0 means nothing is chosen.
    gewaehlt_um_ = leer ? 0 : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    setToolTip(pfade_.size() > 1 ? pfade_.join(QLatin1Char('\n')) : path_);
    setProperty("filled", leer ? QStringLiteral("false") : QStringLiteral("true"));
    info_auffrischen();
    neu_polieren(this);
    emit fileChanged(path_);
}

QString DropZone::info_text() const {
    if (art_ == QLatin1String("leer")) return hint_;
    std::string lang = "de";
    try {
        lang = sprache();
    } catch (...) {
        stille_ausnahme("gui._refresh_info:566");
    }
    const int breite = std::max(40, info_->width() - 8);
    const QFontMetrics fm(info_->font());
    // Shortening in the middle keeps the start of the name and its extension visible.
    const auto kurz = [&](const QString& t) { return fm.elidedText(t, Qt::ElideMiddle, breite); };
    if (art_ == QLatin1String("ordner")) {
        QString ohne = path_;
        while (ohne.size() > 1 && (ohne.endsWith(QLatin1Char('/')) || ohne.endsWith(QLatin1Char('\\')))) ohne.chop(1);
        // Trailing separators had to go first: "/a/Berichte/" would give an empty name, now it
        // gives "Berichte". A lone "/" is kept, has no last component and is shown as path_.
        QString name = letzte_komponente(ohne);
        if (name.isEmpty()) name = path_;
        const QString zeile2 = pfade_.isEmpty()
                                   ? tr_q("drop_leer", lang)
                                   : tr_q("drop_ordner", lang, {{"n", static_cast<long long>(pfade_.size())}});
        return kurz(name) + QLatin1Char('\n') + zeile2;
    }
    if (art_ == QLatin1String("fassungen"))
        return tr_q("drop_fassungen", lang, {{"n", static_cast<long long>(pfade_.size())}}) + QLatin1Char('\n') +
               kurz(QFileInfo(pfade_.front()).fileName());
    return kurz(QFileInfo(path_).fileName());
}

void DropZone::info_auffrischen() { info_->setText(info_text()); }

// Lets modus choose the dialog: "stapel" asks for a folder, "kette" for several files, any other
// value for one.
void DropZone::waehlen() {
    const std::string lang = sprache();
    const QString start = startordner();
    if (modus == QLatin1String("stapel")) {
        ordner_waehlen();
        return;
    }
    QStringList gewaehlt;
    const QString titel = tr_q("choose_document", lang);
    const QString filter = tr_q("filter_documents", lang);
    if (modus == QLatin1String("kette")) {
        gewaehlt = rueckfragen().dateien_waehlen(window(), titel, start, filter);
    } else {
        const QString eine = rueckfragen().datei_waehlen(window(), titel, start, filter);
        if (!eine.isEmpty()) gewaehlt << eine;
    }
    // A cancelled dialog leaves the earlier choice untouched.
    if (gewaehlt.isEmpty()) return;
    set_pfade(gewaehlt);
    // Remembering the folder comes after the choice is taken and has its own catch, so a failure
    // here does not undo it.
    try {
        if (fenster_) fenster_->letzter_ordner_setzen(QFileInfo(gewaehlt.front()).absolutePath());
    } catch (...) {
        stille_ausnahme("gui.mousePressEvent:628");
    }
}

void DropZone::ordner_waehlen() {
    const QString ordner = rueckfragen().ordner_waehlen(window(), tr_q("pick_folder", sprache()), startordner());
    if (ordner.isEmpty()) return;
    set_path(ordner);
    try {
        // Stores the chosen folder itself, whereas waehlen stores the parent folder of the first
        // file.
        if (fenster_) fenster_->letzter_ordner_setzen(ordner);
    } catch (...) {
        stille_ausnahme("gui._ordner_waehlen:471");
    }
}

void DropZone::mousePressEvent(QMouseEvent* ereignis) {
    // The right button leaves the press to the context menu.
    if (ereignis->button() == Qt::LeftButton) waehlen();
    QFrame::mousePressEvent(ereignis);
}

void DropZone::contextMenuEvent(QContextMenuEvent* ereignis) {
    const std::string lang = sprache();
    QMenu menue(this);
    QAction* dateien = menue.addAction(tr_q("pick_files", lang));
    QAction* ordner = menue.addAction(tr_q("pick_folder", lang));
    // Returns null when the menu is dismissed, which matches neither action.
    QAction* gewaehlt = menue.exec(ereignis->globalPos());
    if (gewaehlt == dateien)
        waehlen();
    else if (gewaehlt == ordner)
        ordner_waehlen();
}

void DropZone::dragEnterEvent(QDragEnterEvent* ereignis) {
    // Without acceptance Qt sends this widget no drop, and the field is not highlighted.
    if (!ereignis->mimeData() || !mime_has_documents(*ereignis->mimeData())) return;
    merkmal_setzen(this, "active", true);
    ereignis->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* ereignis) {
    merkmal_setzen(this, "active", false);
    QFrame::dragLeaveEvent(ereignis);
}

void DropZone::dropEvent(QDropEvent* ereignis) {
    // Qt sends no leave event after a drop, so the highlight must be taken back here too.
    merkmal_setzen(this, "active", false);
    if (ereignis->mimeData()) aufnehmen(*ereignis->mimeData());
    ereignis->acceptProposedAction();
}

void DropZone::aufnehmen(const QMimeData& mime) {
    const QStringList pfade = dropped_document_paths(mime);
    if (pfade.size() == 1) {
        set_path(pfade.front());
    } else if (pfade.size() > 1) {
        // Among several items the first folder wins and the rest is dropped; only plain files
        // together become a chain. With no usable path the field stays as it was.
        const auto ordner = std::find_if(pfade.begin(), pfade.end(), [](const QString& p) { return QFileInfo(p).isDir(); });
        if (ordner != pfade.end())
            set_path(*ordner);
        else
            set_pfade(pfade);
    }
}

void DropZone::resizeEvent(QResizeEvent* ereignis) {
    QFrame::resizeEvent(ereignis);
    // The text is shortened to the label's width and so has to be computed again for the new size.
    info_auffrischen();
}

}  // namespace quarvel::gui
