/*
 * Builds the main window and derives its state from the two drop fields. A field's fileChanged
 * first lets _modus_nach_inhalt adapt the mode, then _update_state asks betriebsart what the
 * compare button would start and sets its text and availability. bauen creates the widgets mostly
 * without texts, loads the settings and ends with _retranslate, which fills the texts in for the
 * chosen language. The comparison itself is left to vergleichsstart, and closeEvent waits a
 * limited time for running threads before it ends the process.
 */
#include "quarvel/gui/hauptfenster.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "quarvel/desktop/shellstart.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/gui/aussehen.hpp"
#include "quarvel/gui/hintergrund.hpp"
#include "quarvel/gui/paarzaehlung.hpp"
#include "quarvel/gui/qtsprache.hpp"
#include "quarvel/gui/tabellenoptionen.hpp"
#include "quarvel/gui/ueber.hpp"
#include "quarvel/gui/vergleichsstart.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::gui {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The new widget takes ownership of the layout and has no parent yet; the caller has to add it to
// a layout that provides one.
QWidget* zeile(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

// A label and the field it names as one item of a flowing row, so that no width parts them; the
// two stand centred on one line.
QWidget* einheit(QWidget* beschriftung, QWidget* feld) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(beschriftung);
    l->addWidget(feld);
    return w;
}

QPushButton* linkknopf(QWidget* eltern) {
    auto* b = new QPushButton(eltern);
    b->setProperty("class", QStringLiteral("linkbtn"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The product name in its two brand colours.
QString markenwort(int px, int gewicht) {
    // The registered sign goes first so that the split counts letters of the name: the first three
    // take one colour and the rest the other, which parts a seven-letter name 3 and 4.
    const QString name = q(PRODUCT).remove(QChar(0x00AE));
    return QStringLiteral("<span style=\"font-size:%1px; font-weight:%2;\"><span style=\"color:%3;\">%4</span>"
                          "<span style=\"color:%5;\">%6</span></span>")
        .arg(px)
        .arg(gewicht)
        .arg(QLatin1String(ORSAVIK_BLUE), name.left(3).toHtmlEscaped(), QLatin1String(ORSAVIK_ORANGE),
             name.mid(3).toHtmlEscaped());
}

// An empty path and a failing check both count as no spreadsheet, so callers need no handling of
// their own.
bool ist_tabelle(const QString& pfad) {
    try {
        return !pfad.isEmpty() && spreadsheet::is_spreadsheet(zu_pfad(pfad));
    } catch (...) {
        return false;
    }
}

}  // namespace

MainWindow::MainWindow(JsonSettings& settings, Rueckfragen* rueckfragen, desktop::Dienste dienste)
    : dienste(std::move(dienste)), settings_(settings) {
    // Without a caller's object the window creates and owns one; a passed object stays the
    // caller's and must outlive the window.
    if (!rueckfragen) {
        eigene_rueckfragen_ = system_rueckfragen();
        rueckfragen = eigene_rueckfragen_.get();
    }
    rueckfragen_ = rueckfragen;
    // std::_Exit runs no destructors and no exit handlers, and aboutToQuit is not emitted, so the
    // two clean-up calls are made here by hand.
    prozess_beenden = [this] {
        hide();
        laufspuren_entfernen();
        bereinige_beim_ende();
        std::_Exit(0);
    };
    // Created before bauen, whose closing _retranslate runs _update_state, and that may ask it for
    // a count. The count can arrive later through bekannt, which has the state worked out again.
    paarzaehlung_ = new Paarzaehlung(this);
    connect(paarzaehlung_, &Paarzaehlung::bekannt, this, [this] { _update_state(); });
    bauen();
    // Must follow bauen, because the two buttons connected below do not exist before it.
    vergleichsstart = new Vergleichsstart(*this);
    connect(btn_compare, &QPushButton::clicked, vergleichsstart, [this] { vergleichsstart->_start(); });
    connect(btn_cancel, &QPushButton::clicked, vergleichsstart, [this] { vergleichsstart->_abbrechen(); });
}

MainWindow::~MainWindow() = default;

// The order of the sections matters in several places: signals are connected after their widgets
// have been filled, and the texts come last because _retranslate touches widgets of nearly all
// sections.
void MainWindow::bauen() {
    // 1
    setWindowTitle(QStringLiteral("Semvora %1 - Dokumentenvergleich").arg(QLatin1String(programmversion())));
    setMinimumSize(760, 460);
    resize(1040, 820);
    setAcceptDrops(true);
    const QString icon = aus_pfad(asset_path(LOGO_ICO));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));

    // 2
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("rootscroll"));
    // The content follows the width of the visible area, so rows can wrap instead of scrolling
    // sideways, while the window may be lower than its content.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(28, 22, 28, 22);
    v->setSpacing(14);
    scroll->setWidget(root);
    setCentralWidget(scroll);

    // 3 header
    auto* kopf = new QHBoxLayout;
    auto* titel = new QLabel;
    titel->setObjectName(QStringLiteral("title"));
    const QPixmap lockup(aus_pfad(asset_path(SV_LOCKUP)));
    // Without a readable image the coloured product name stands in as text.
    if (!lockup.isNull())
        titel->setPixmap(lockup.scaledToHeight(46, Qt::SmoothTransformation));
    else
        titel->setText(markenwort(34, 700));
    titel->setToolTip(q(PRODUCT));
    kopf->addWidget(titel);
    kopf->addSpacing(14);
    auto* powered = new QLabel(QStringLiteral("powered by"));
    powered->setStyleSheet(QStringLiteral("color:#808080; font-size:13px;"));
    kopf->addWidget(powered);
    kopf->addSpacing(6);
    const QPixmap logo(aus_pfad(asset_path(LOGO_FULL)));
    if (!logo.isNull()) {
        auto* logolabel = new QLabel;
        logolabel->setPixmap(logo.scaledToHeight(32, Qt::SmoothTransformation));
        kopf->addWidget(logolabel);
    }
    kopf->addStretch(1);
    lbl_language_ = new QLabel;
    kopf->addWidget(lbl_language_);
    cmb_language = new QComboBox;
    // Each entry carries its language code as data, which lang() and the settings use. The first
    // addItem moves the current index from -1 to 0; since the connection follows afterwards, this
    // does not run _language_changed while most widgets are still missing.
    for (const Language& l : LANGUAGES) cmb_language->addItem(q(l.name), q(l.code));
    connect(cmb_language, &QComboBox::currentIndexChanged, this, [this] { _language_changed(); });
    kopf->addWidget(cmb_language);
    v->addLayout(kopf);

    // 4
    lbl_subtitle = new QLabel;
    lbl_subtitle->setObjectName(QStringLiteral("subtitle"));
    lbl_subtitle->setWordWrap(true);
    v->addWidget(lbl_subtitle);

    // 5 modes
    auto* modi = new FlussLayout;
    lbl_modus_ = new QLabel;
    // The group is needed for the three buttons to exclude each other: Qt does that by itself only
    // among buttons with the same parent, and rb_einzel sits in a wrapper of its own beside the
    // label. modus() also reads the choice from the group.
    modusgruppe_ = new QButtonGroup(this);
    modusgruppe_->setExclusive(true);
    // The name stored in the property is what modus() returns. rb_einzel has to come first,
    // because the comparison below recognises it in order to place the label beside it.
    for (const auto& [rb, name] : {std::pair{&rb_einzel, "einzel"}, std::pair{&rb_stapel, "stapel"}, std::pair{&rb_kette, "kette"}}) {
        *rb = new QRadioButton;
        (*rb)->setProperty("modus", QString::fromLatin1(name));
        modusgruppe_->addButton(*rb);
        // the row's label keeps its first choice beside it
        modi->addWidget(*rb == rb_einzel ? einheit(lbl_modus_, rb_einzel) : *rb);
    }
    // Checked before the signals are connected, so the initial choice does not call
    // _modus_gewechselt before the fields exist.
    rb_einzel->setChecked(true);
    for (QRadioButton* rb : {rb_einzel, rb_stapel, rb_kette})
        connect(rb, &QRadioButton::toggled, this, [this](bool an) {
            // toggled fires for the button that goes off as well as for the one that goes on;
            // reacting to the latter alone gives one call per change of mode.
            if (an) _modus_gewechselt();
        });
    v->addWidget(zeile(modi));

    // 6 fields
    feldlayout_ = new QHBoxLayout;
    zone_old = new DropZone(QString(), this);
    zone_new = new DropZone(QString(), this);
    tauschspalte_ = new QWidget;
    auto* tausch = new QVBoxLayout(tauschspalte_);
    tausch->setContentsMargins(0, 0, 0, 0);
    btn_swap = linkknopf(tauschspalte_);
    tausch->addStretch(1);
    tausch->addWidget(btn_swap);
    tausch->addStretch(1);
    feldlayout_->addWidget(zone_old, 1);
    feldlayout_->addWidget(tauschspalte_);
    feldlayout_->addWidget(zone_new, 1);
    feldzeile = zeile(feldlayout_);
    v->addWidget(feldzeile);
    for (DropZone* z : {zone_old, zone_new})
        connect(z, &DropZone::fileChanged, this, [this] {
            // The mode is adapted first, so that the state below is worked out for the mode that
            // then applies.
            _modus_nach_inhalt();
            _update_state();
        });
    connect(btn_swap, &QPushButton::clicked, this, [this] { _swap(); });

    // 7 tip bar, shown while a tip is open
    tipbar = new QFrame;
    tipbar->setObjectName(QStringLiteral("tipbar"));
    tipbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* tippzeile = new QHBoxLayout(tipbar);
    tippzeile->setContentsMargins(12, 5, 12, 5);
    tippzeile->setSpacing(10);
    lbl_tipp = new ElidedLabel;
    lbl_tipp->setProperty("class", QStringLiteral("tiptext"));
    // With the Ignored policy and no minimum width a long tip cannot widen the window; the label
    // shortens its text instead.
    lbl_tipp->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbl_tipp->setMinimumWidth(0);
    tippzeile->addWidget(lbl_tipp, 1);
    btn_tipp_schliessen = linkknopf(tipbar);
    connect(btn_tipp_schliessen, &QPushButton::clicked, this, [this] { _tipp_schliessen(); });
    tippzeile->addWidget(btn_tipp_schliessen);
    v->addWidget(tipbar);
    // Chooses the tip and thereby the bar's visibility; its text follows in _retranslate, which
    // looks it up by _tipp_kennung.
    _tipp_oeffnen();

    // 8
    v->addSpacing(16);

    // 9 author and report
    auto* autor = new FlussLayout;
    lbl_author_ = new QLabel;
    txt_author = new QLineEdit;
    txt_author->setMaximumWidth(280);
    txt_author->setToolTip(QStringLiteral("Dieser Name erscheint in Word als Autor der nachverfolgten inhaltlichen "
                                          "Aenderungen. Verschiebungen bleiben stets ohne Autor."));
    autor->addWidget(einheit(lbl_author_, txt_author));
    autor->addSpacing(24);
    lbl_report_ = new QLabel;
    lbl_report_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    cmb_report = new QComboBox;
    // Its width follows the entries of the language shown, not those of the first one.
    cmb_report->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The labels stay empty until _retranslate fills them by index, so the order of these two
    // entries must match the indexes used there. The data are the values kept in the settings.
    cmb_report->addItem(QString(), QStringLiteral("summary"));
    cmb_report->addItem(QString(), QStringLiteral("detail"));
    autor->addWidget(einheit(lbl_report_, cmb_report));
    v->addWidget(zeile(autor));

    // 10 options
    auto* optionen = new FlussLayout;
    lbl_options_ = new QLabel;
    chk_format = new QCheckBox;
    chk_format->setToolTip(QStringLiteral("Reine Formatierungsänderungen (etwa fett oder kursiv) werden nicht als "
                                          "Abweichung ausgewiesen."));
    chk_punct = new QCheckBox;
    chk_punct->setToolTip(QStringLiteral("Änderungen, die allein Satzzeichen betreffen, werden nicht als Abweichung ausgewiesen."));
    chk_case = new QCheckBox;
    chk_case->setToolTip(QStringLiteral("Änderungen, die allein die Groß- und Kleinschreibung betreffen, werden nicht "
                                        "als Abweichung ausgewiesen."));
    optionen->addWidget(einheit(lbl_options_, chk_format));
    for (QCheckBox* c : {chk_punct, chk_case}) optionen->addWidget(c);
    btn_xl_optionen = new QPushButton;
    btn_xl_optionen->setFlat(true);
    // Stays hidden until _update_state finds a spreadsheet in both fields.
    btn_xl_optionen->hide();
    connect(btn_xl_optionen, &QPushButton::clicked, this, [this] { _tabellenoptionen_oeffnen(); });
    optionen->addWidget(btn_xl_optionen);
    v->addWidget(zeile(optionen));

    // 11 output
    auto* ausgabe = new FlussLayout;
    lbl_format_ = new QLabel;
    auto* formatgruppe = new QButtonGroup(this);
    rb_docx = new QRadioButton;
    rb_pdf = new QRadioButton;
    for (QRadioButton* rb : {rb_docx, rb_pdf}) {
        rb->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        formatgruppe->addButton(rb);
        ausgabe->addWidget(rb == rb_docx ? einheit(lbl_format_, rb_docx) : rb);
    }
    rb_pdf->setChecked(true);
    v->addWidget(zeile(ausgabe));

    // 12 target
    auto* ziel = new FlussLayout;
    lbl_target_ = new QLabel;
    cmb_target = new QComboBox;
    cmb_target->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Here too _retranslate labels the entries by index: 0 is "new", 1 is "old" and 2 is "fixed".
    for (const char* d : {"new", "old", "fixed"}) cmb_target->addItem(QString(), QString::fromLatin1(d));
    ziel->addWidget(einheit(lbl_target_, cmb_target));
    txt_target = new QLineEdit;
    txt_target->setReadOnly(true);
    btn_choose_target = linkknopf(nullptr);
    connect(btn_choose_target, &QPushButton::clicked, this, [this] { _choose_fixed_target(); });
    ziel->addWidget(einheit(txt_target, btn_choose_target));
    v->addWidget(zeile(ziel));

    // 13 buttons
    auto* knoepfe = new FlussLayout;
    knoepfe->setAusrichtung(QStringLiteral("mitte"));
    btn_reset = linkknopf(nullptr);
    btn_reset->setToolTip(QStringLiteral("Leert beide Dateifelder fuer einen neuen Vergleich."));
    connect(btn_reset, &QPushButton::clicked, this, [this] { _reset(); });
    btn_compare = new QPushButton;
    btn_compare->setObjectName(QStringLiteral("primary"));
    btn_compare->setEnabled(false);
    btn_compare->setDefault(true);
    btn_compare->setToolTip(QStringLiteral("Startet den Vergleich (Eingabetaste)."));
    btn_cancel = linkknopf(nullptr);
    btn_cancel->hide();
    btn_open = linkknopf(nullptr);
    btn_open->setEnabled(false);
    btn_open->setToolTip(QStringLiteral("Oeffnet das zuletzt erstellte Vergleichsergebnis."));
    connect(btn_open, &QPushButton::clicked, this, [this] { _open_result(); });
    for (QPushButton* b : {btn_reset, btn_compare, btn_cancel, btn_open}) knoepfe->addWidget(b);
    v->addWidget(zeile(knoepfe));

    // 14
    progress = new QProgressBar;
    progress->setValue(0);
    progress->setTextVisible(false);
    v->addWidget(progress);

    // 15 update check, offered only where the program updates itself: not on a system without
    // that road (Linux), nor to the store package (the store updates it)
    auto* aktualisierung = new QHBoxLayout;
    aktualisierung->setSpacing(12);
    aktualisierung->addStretch(1);
    auto* rechts = new QVBoxLayout;
    rechts->setSpacing(6);
    btn_check_update = linkknopf(nullptr);
    connect(btn_check_update, &QPushButton::clicked, this, [this] { _check_update_now(*this); });
    rechts->addWidget(btn_check_update);
    aktualisierung->addLayout(rechts);
    v->addLayout(aktualisierung);
    if (!this->dienste.selbstaktualisierung) btn_check_update->hide();
    // If the query throws, the button stays as the line above left it.
    try {
        if (this->dienste.is_store_package()) btn_check_update->hide();
    } catch (...) {
        stille_ausnahme("gui.MainWindow:is_store_package");
    }

    // 16 log
    log = new QTextEdit;
    log->setObjectName(QStringLiteral("log"));
    log->setReadOnly(true);
    log->setMinimumHeight(90);
    // Together with the stretch factor below, the log takes up the height the other rows leave
    // over.
    log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    v->addWidget(log, 1);
    v->addSpacing(12);

    // 17 footer, built once in the first language of the box
    QString fuss = markenwort(15, 600) +
                   QStringLiteral("<sup style=\"color:%1; font-size:8px;\">&reg;</sup> v%2")
                       .arg(QLatin1String(INK), QLatin1String(programmversion()));
    QString firma = q(COMPANY_LINE);
    // Cuts the line at its last separator, so "A · B · C" becomes "A · B"; a line without a
    // separator stays whole.
    const qsizetype web = firma.lastIndexOf(QStringLiteral(" \u00b7 "));
    if (web >= 0) firma.truncate(web);
    if (!firma.isEmpty()) fuss += QStringLiteral(" \u00b7 ") + firma.toHtmlEscaped();
    // The visible text of the link is the bare host name, while the full address stays in the
    // target.
    const auto verweis = [](const QString& adresse) {
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(adresse.toHtmlEscaped(), QUrl(adresse).host().toHtmlEscaped());
    };
    if (!URL_WEBSITE.empty()) fuss += QStringLiteral(" \u00b7 ") + verweis(QString::fromStdString(website_url(URL_WEBSITE, "de")));
    if (!URL_ORSAVIK.empty()) fuss += QStringLiteral(" \u00b7 ") + verweis(q(URL_ORSAVIK));
    auto* fusszeile = new QLabel(fuss);
    fusszeile->setObjectName(QStringLiteral("subtitle"));
    fusszeile->setAlignment(Qt::AlignCenter);
    fusszeile->setWordWrap(true);
    fusszeile->setMinimumHeight(22);
    fusszeile->setTextFormat(Qt::RichText);
    fusszeile->setOpenExternalLinks(true);
    v->addWidget(fusszeile);
    lbl_legal = new QLabel;
    lbl_legal->setObjectName(QStringLiteral("footer"));
    lbl_legal->setAlignment(Qt::AlignCenter);
    lbl_legal->setWordWrap(true);
    lbl_legal->setTextFormat(Qt::RichText);
    // The label must not open links itself: two of them, "opensource:local" and "about:local", are
    // no web addresses. linkActivated hands each click to _open_legal_link.
    lbl_legal->setOpenExternalLinks(false);
    v->addWidget(lbl_legal);
    connect(lbl_legal, &QLabel::linkActivated, this, [this](const QString& href) { _open_legal_link(*this, href); });

    // Connected after the entries were added, so that filling the box does not write a target_mode
    // over the stored one before _load_settings has read it.
    connect(cmb_target, &QComboBox::currentIndexChanged, this, [this] { _target_mode_changed(); });

    // 18, 19
    _load_settings();
    // Has to follow _load_settings, so the first texts appear in the stored language. It also
    // brings the target row up to date, because the target box was set with its signals blocked.
    _retranslate();
}

// Falls back to the default language while the box does not exist or its entry carries no code.
std::string MainWindow::lang() const {
    if (!cmb_language) return std::string(DEFAULT_LANGUAGE);
    const QString code = cmb_language->currentData().toString();
    return code.isEmpty() ? std::string(DEFAULT_LANGUAGE) : code.toStdString();
}

// Answers "einzel" as long as there is no group or no button is checked, so callers need no empty
// case.
QString MainWindow::modus() const {
    QAbstractButton* an = modusgruppe_ ? modusgruppe_->checkedButton() : nullptr;
    return an ? an->property("modus").toString() : QStringLiteral("einzel");
}

// Collects the files of both fields, the left one first, and passes over fields holding a folder
// or nothing. Duplicates are found by the cleaned absolute path: "a/x.docx" and "a/../a/x.docx"
// count once, and the first spelling is kept. The comparison works on text, so two links to one
// file count as two.
QStringList MainWindow::ketten_dateien() const {
    QStringList dateien;
    QSet<QString> gesehen;
    for (const DropZone* z : {zone_old, zone_new}) {
        if (z->art() != QLatin1String("datei") && z->art() != QLatin1String("fassungen")) continue;
        for (const QString& p : z->pfade()) {
            const QString schluessel = QDir::cleanPath(QFileInfo(p).absoluteFilePath());
            if (gesehen.contains(schluessel)) continue;
            gesehen.insert(schluessel);
            dateien << p;
        }
    }
    return dateien;
}

// Names what a start would run, or "leer" when the contents do not suffice. In the modes "stapel"
// and "kette" the contents must fit the mode. In "einzel" the contents decide: two folders give
// "stapel", a field with several versions gives "kette", two files give "einzel", and a folder
// beside a single file gives "leer".
QString MainWindow::betriebsart() const {
    const QString m = modus();
    const QString a = zone_old->art();
    const QString b = zone_new->art();
    const bool ordner = a == QLatin1String("ordner") && b == QLatin1String("ordner");
    // A field can be of the kind "ordner" and still list no paths, so the lists are tested
    // separately.
    const bool gefuellt = !zone_old->pfade().isEmpty() && !zone_new->pfade().isEmpty();
    if (m == QLatin1String("stapel")) return ordner && gefuellt ? QStringLiteral("stapel") : QStringLiteral("leer");
    // Two distinct files are the least for a chain; the same file in both fields counts as one and
    // gives "leer".
    if (m == QLatin1String("kette")) return ketten_dateien().size() >= 2 ? QStringLiteral("kette") : QStringLiteral("leer");
    if (ordner) return gefuellt ? QStringLiteral("stapel") : QStringLiteral("leer");
    if (a == QLatin1String("fassungen") || b == QLatin1String("fassungen"))
        return ketten_dateien().size() >= 2 ? QStringLiteral("kette") : QStringLiteral("leer");
    if (a == QLatin1String("datei") && b == QLatin1String("datei")) return QStringLiteral("einzel");
    return QStringLiteral("leer");
}

// Works everything out afresh from the fields, the mode and the running state, so it can be called
// after any change and repeatedly.
void MainWindow::_update_state() {
    const std::string l = lang();
    const QString art = betriebsart();
    btn_compare->setEnabled(art != QLatin1String("leer"));
    if (art == QLatin1String("stapel")) {
        std::vector<std::filesystem::path> alt, neu;
        for (const QString& p : zone_old->pfade()) alt.push_back(zu_pfad(p));
        for (const QString& p : zone_new->pfade()) neu.push_back(zu_pfad(p));
        // Counted on a helper thread; until the count arrives the button waits for it. A batch
        // under way counts the pairs it runs.
        const std::optional<std::size_t> paare = laufpaare ? laufpaare : paarzaehlung_->anzahl(alt, neu);
        // A missing count differs from a count of zero: the button shows "…" while the number is
        // pending and a number once it is known. Both leave it disabled below.
        if (!paare)
            btn_compare->setText(tr_q("btn_stapel", l, {{"n", "…"}}));
        else
            btn_compare->setText(*paare == 1 ? tr_q("btn_stapel_eins", l)
                                             : tr_q("btn_stapel", l, {{"n", static_cast<long long>(*paare)}}));
        btn_compare->setEnabled(paare && *paare >= 1);
    } else if (art == QLatin1String("kette")) {
        btn_compare->setText(tr_q("btn_kette", l, {{"n", static_cast<long long>(ketten_dateien().size())}}));
    } else {
        btn_compare->setText(tr_q("btn_compare", l));
        btn_compare->setToolTip(QStringLiteral("Startet den Vergleich (Eingabetaste)."));
    }
    try {
        for (DropZone* z : {zone_old, zone_new})
            if (z->art() == QLatin1String("leer")) z->setToolTip(QString());
    } catch (...) {
        stille_ausnahme("gui._update_state:3593");
    }
    // Comes after the branches above, which may have enabled the button, so that no second run
    // starts during one.
    if (laeuft) btn_compare->setEnabled(false);
    // Both fields must hold a spreadsheet; one beside a text document leaves the text options in
    // force.
    const bool tabellen = ist_tabelle(zone_old->path()) && ist_tabelle(zone_new->path());
    btn_xl_optionen->setVisible(tabellen);
    // Formatting, punctuation and letter case are options of the text comparison; two workbooks
    // are compared by the rules of the spreadsheet dialog, so the three boxes stand aside there.
    for (QCheckBox* c : {chk_format, chk_punct, chk_case}) c->setEnabled(!tabellen);
    rb_docx->setText(tr_q(tabellen ? "fmt_xlsx" : "fmt_docx", l));
    // The output format is preset only when the kind of comparison changes: the workbook for two
    // spreadsheets, PDF otherwise. Without the test each refresh would overwrite the user's own
    // choice.
    if (tabellen != _sheet_mode) {
        (tabellen ? rb_docx : rb_pdf)->setChecked(true);
        _sheet_mode = tabellen;
    }
}

// Besides translating, this sets whatever depends on both language and mode, which is why
// _modus_gewechselt calls it as well.
void MainWindow::_retranslate() {
    const std::string l = lang();
    // Qt's own texts (its dialogs' buttons and labels) in the same language.
    qt_sprache_setzen(l);
    lbl_subtitle->setText(tr_q("subtitle", l));
    lbl_modus_->setText(tr_q("modus_frage", l));
    rb_einzel->setText(tr_q("modus_einzel", l));
    rb_einzel->setToolTip(tr_q("modus_einzel_tip", l));
    rb_stapel->setText(tr_q("modus_stapel", l));
    rb_stapel->setToolTip(tr_q("modus_stapel_tip", l));
    rb_kette->setText(tr_q("modus_kette", l));
    rb_kette->setToolTip(tr_q("modus_kette_tip", l));
    const QString m = modus();
    // Titles and hints follow the mode. In the chain mode zone_new is hidden and keeps its former
    // texts until another mode sets them again.
    if (m == QLatin1String("stapel")) {
        zone_old->setze_titel(tr_q("drop_old_ordner", l));
        zone_old->set_hint(tr_q("drop_hint_ordner", l));
        zone_new->setze_titel(tr_q("drop_new_ordner", l));
        zone_new->set_hint(tr_q("drop_hint_ordner", l));
    } else if (m == QLatin1String("kette")) {
        zone_old->setze_titel(tr_q("drop_kette", l));
        zone_old->set_hint(tr_q("drop_hint_kette", l));
    } else {
        zone_old->setze_titel(tr_q("drop_old", l));
        zone_old->set_hint(tr_q("drop_hint", l));
        zone_new->setze_titel(tr_q("drop_new", l));
        zone_new->set_hint(tr_q("drop_hint", l));
    }
    for (DropZone* z : {zone_old, zone_new}) {
        z->setze_ordnerlink(l);
        if (z->art() == QLatin1String("leer")) z->setToolTip(QString());
    }
    btn_tipp_schliessen->setText(tr_q("tip_understood", l));
    // Finds the open tip by its kennung; the bar shows the short text and its tooltip the long
    // one.
    for (const Tipp& tipp : tipps)
        if (tipp.kennung == _tipp_kennung) {
            lbl_tipp->setText(tr_q(tipp.kurz, l));
            tipbar->setToolTip(tr_q(tipp.lang, l));
        }
    btn_swap->setText(tr_q("swap", l));
    lbl_options_->setText(tr_q("options", l));
    btn_xl_optionen->setText(tr_q("xl_opt_knopf", l));
    btn_xl_optionen->setToolTip(tr_q("xl_opt_titel", l));
    chk_format->setText(tr_q("ignore_format", l));
    chk_punct->setText(tr_q("opt_ignore_punct", l));
    chk_case->setText(tr_q("opt_ignore_case", l));
    lbl_author_->setText(tr_q("author_label", l));
    txt_author->setPlaceholderText(tr_q("author_ph", l));
    lbl_format_->setText(tr_q("format", l));
    rb_pdf->setText(tr_q("fmt_pdf", l));
    lbl_report_->setText(tr_q("report_label", l));
    // Replaces the visible text alone. The data of the entry stay, so the selection and the stored
    // values do not depend on the language.
    cmb_report->setItemText(0, tr_q("report_summary", l));
    cmb_report->setItemText(1, tr_q("report_detail", l));
    lbl_target_->setText(tr_q("target_label", l));
    cmb_target->setItemText(0, tr_q("target_new", l));
    cmb_target->setItemText(1, tr_q("target_old", l));
    cmb_target->setItemText(2, tr_q("target_fixed", l));
    btn_choose_target->setText(tr_q("target_choose", l));
    // These two calls supply what is not translated directly here: the visibility of the target
    // row, and the texts of btn_compare and rb_docx, which depend on the state.
    _update_target_row();
    _update_state();
    btn_cancel->setText(tr_q("rev_cancel", l));
    btn_open->setText(tr_q("btn_open", l));
    btn_reset->setText(tr_q("btn_reset", l));
    lbl_language_->setText(tr_q("language", l));
    btn_check_update->setText(tr_q("upd_check_now", l));
    setWindowTitle(QStringLiteral("Semvora %1 - %2").arg(QLatin1String(programmversion()), tr_q("app_window_title", l)));
    // Target and text are escaped, so characters such as "&" in an address or a translation do not
    // break the markup.
    const auto verweis = [&](const QString& ziel, std::string_view key) {
        return QStringLiteral("<a href=\"%1\" style=\"color:#1F3864;\">%2</a>")
            .arg(ziel.toHtmlEscaped(), tr_q(key, l).toHtmlEscaped());
    };
    const auto web = [&](std::string_view url) { return QString::fromStdString(website_url(url, l)); };
    lbl_legal->setText(QStringList{verweis(web(URL_TERMS), "link_terms"), verweis(web(URL_PRIVACY), "link_privacy"),
                                   verweis(web(URL_IMPRINT), "link_imprint"),
                                   verweis(QStringLiteral("opensource:local"), "link_opensource"),
                                   verweis(web(URL_MANUAL), "link_help"),
                                   verweis(QStringLiteral("about:local"), "link_about")}
                           .join(QStringLiteral(" &nbsp;\u00b7&nbsp; ")));
}

// Stores the choice at once instead of waiting for _save_settings.
void MainWindow::_language_changed() {
    settings_.setValue("language", lang());
    _retranslate();
    // the Explorer verbs carry their labels in the interface language
    optional_stufe("gui._language_changed:2865", [this] {
        // The service may be unset, in which case there is nothing to do.
        if (dienste.sicherstellen) dienste.sicherstellen(&settings_, lang());
    });
}

// Passes the mode on to both fields and shows or hides the right one. The guard covers calls that
// arrive before the fields and the swap button have been built.
void MainWindow::_modus_gewechselt() {
    if (!zone_old || !zone_new || !btn_swap) return;
    const QString m = modus();
    zone_old->modus = m;
    zone_new->modus = m;
    const bool kette = m == QLatin1String("kette");
    zone_new->setVisible(!kette);
    tauschspalte_->setVisible(!kette);
    // The right field disappears in the chain mode, so its files move to the left one. The joint
    // list must be made before zone_new is cleared. One file in each field gives a list of two,
    // which zone_old then holds in the order left, right.
    if (kette && !zone_new->path().isEmpty()) {
        const QStringList gesammelt = zone_old->pfade() + zone_new->pfade();
        zone_new->set_path(QString());
        if (gesammelt.size() >= 2) zone_old->set_pfade(gesammelt);
    }
    _retranslate();
    _update_state();
}

// Switches the mode when the contents call for it: to "stapel" for two folders, to "kette" when
// either field holds several versions. It does not switch back to "einzel"; other contents leave
// the mode as it is. Checking a button runs _modus_gewechselt through its toggled signal, before
// this method returns.
void MainWindow::_modus_nach_inhalt() {
    if (!zone_old || !zone_new || !rb_stapel || !rb_kette) return;
    const QString a = zone_old->art();
    const QString b = zone_new->art();
    const QString m = modus();
    if (a == QLatin1String("ordner") && b == QLatin1String("ordner")) {
        if (m != QLatin1String("stapel")) rb_stapel->setChecked(true);
    } else if (a == QLatin1String("fassungen") || b == QLatin1String("fassungen")) {
        if (m != QLatin1String("kette")) rb_kette->setChecked(true);
    }
}

// Exchanges the contents of the fields. Several versions travel as a list through set_pfade,
// everything else as the single path.
void MainWindow::_swap() {
    const auto inhalt = [](const DropZone* z) {
        return std::pair{z->art() == QLatin1String("fassungen"), z->art() == QLatin1String("fassungen") ? z->pfade()
                                                                                                      : QStringList{z->path()}};
    };
    // Both contents are copied before either field is set; otherwise the second would receive what
    // had just been written to the first.
    const auto alt = inhalt(zone_old);
    const auto neu = inhalt(zone_new);
    const auto setzen = [](DropZone* z, const std::pair<bool, QStringList>& was) {
        // The list in the other case holds exactly one element, so front() is valid even for an
        // empty field: its path is then an empty string, which clears the target field.
        if (was.first)
            z->set_pfade(was.second);
        else
            z->set_path(was.second.front());
    };
    setzen(zone_old, neu);
    setzen(zone_new, alt);
}

// Clears the fields, the log and the progress bar. Author, options, report and target keep their
// values.
void MainWindow::_reset() {
    zone_old->set_path(QString());
    zone_new->set_path(QString());
    // Goes with the PDF choice below: the next pair of spreadsheets then counts as a change of
    // kind and presets the workbook again.
    _sheet_mode = false;
    rb_pdf->setChecked(true);
    log->clear();
    progress->setValue(0);
}

void MainWindow::_open_result() {
    if (last_outputs.isEmpty()) return;
    const QString datei = last_outputs.front();
    // When the system cannot open the file itself, the folder that contains it is opened instead.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(datei)))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(datei).absolutePath()));
}

// Returns the first tip in list order that has not been dismissed, or nothing. A failing query is
// noted and counts as not dismissed, so in doubt the tip is shown.
std::optional<Tipp> MainWindow::_naechster_tipp() const {
    for (const Tipp& tipp : tipps) {
        // This tip has two further conditions: it needs Windows, and it is passed over when the
        // hint about the same subject has already been shown elsewhere.
        if (tipp.kennung == "explorer") {
            if (!dienste.windows) continue;
            try {
                if (shellstart::_hinweis_bereits_gezeigt()) continue;
            } catch (...) {
                stille_ausnahme("gui._naechster_tipp:3336");
            }
        }
        try {
            if (settings_.value("tipp/" + tipp.kennung, false, Einstellungstyp::wahrheit).get<bool>()) continue;
        } catch (...) {
            stille_ausnahme("gui._naechster_tipp:3341");
        }
        return tipp;
    }
    return std::nullopt;
}

void MainWindow::_tipp_oeffnen() {
    const std::optional<Tipp> tipp = _naechster_tipp();
    _tipp_kennung = tipp ? tipp->kennung : std::string();
    tipbar->setVisible(tipp.has_value());
}

// Remembers the tip as dismissed and closes the bar even if storing fails. The key is formed from
// _tipp_kennung, so clearing it has to wait until after the write. No further tip is opened here.
void MainWindow::_tipp_schliessen() {
    try {
        settings_.setValue("tipp/" + _tipp_kennung, true);
    } catch (...) {
        stille_ausnahme("gui._tipp_schliessen:3356");
    }
    _tipp_kennung.clear();
    tipbar->hide();
}

void MainWindow::_append_log(const QString& text) { log->append(text); }

void MainWindow::dragEnterEvent(QDragEnterEvent* ereignis) {
    // Refused while a run is under way, so the fields do not change beneath it.
    if (!laeuft && ereignis->mimeData() && mime_has_documents(*ereignis->mimeData())) ereignis->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* ereignis) {
    if (!laeuft && ereignis->mimeData()) aufnehmen(*ereignis->mimeData());
    ereignis->acceptProposedAction();
}

// Two or more paths fill both fields in the order of the drop, and those after the second are
// ignored. A single path goes to the left field if that is empty, otherwise to the right one,
// where it replaces what was there. Dropping "a" and then "b" therefore gives a pair.
void MainWindow::aufnehmen(const QMimeData& mime) {
    const QStringList pfade = dropped_document_paths(mime);
    if (pfade.size() >= 2) {
        zone_old->set_path(pfade[0]);
        zone_new->set_path(pfade[1]);
    } else if (pfade.size() == 1) {
        (zone_old->path().isEmpty() ? zone_old : zone_new)->set_path(pfade[0]);
    }
}

void MainWindow::_load_settings() {
    // A setting that cannot be read yields its standard value, so one damaged entry does not keep
    // the others from loading.
    const auto text = [&](const char* key, const char* standard) {
        try {
            return QString::fromStdString(settings_.value(key, standard, Einstellungstyp::text).get<std::string>());
        } catch (...) {
            return QString::fromLatin1(standard);
        }
    };
    const auto wahr = [&](const char* key) {
        try {
            return settings_.value(key, false, Einstellungstyp::wahrheit).get<bool>();
        } catch (...) {
            return false;
        }
    };
    {
        // Blocked signals keep the loading from running _language_changed, which would write the
        // setting back and translate a window that is still being built.
        const QSignalBlocker sperre(cmb_language);
        const int i = cmb_language->findData(text("language", "de"));
        // findData answers -1 for a code that is not in the list; the first language is taken
        // then.
        cmb_language->setCurrentIndex(i >= 0 ? i : 0);
    }
    txt_author->setText(text("author", ""));
    chk_format->setChecked(wahr("ignore_format"));
    chk_punct->setChecked(wahr("ignore_punct"));
    chk_case->setChecked(wahr("ignore_case_opt"));
    const int bericht = cmb_report->findData(text("report", "summary"));
    cmb_report->setCurrentIndex(bericht >= 0 ? bericht : 0);
    const QString fest = text("target_fixed_path", "");
    txt_target->setText(fest);
    QString regel = text("target_mode", "new");
    // A fixed folder that no longer exists turns the rule into "new" for the box. The stored path
    // still appears in txt_target, and the stored rule is not touched here because the box's
    // signals are blocked.
    if (regel == QLatin1String("fixed") && !QFileInfo(fest).isDir()) regel = QStringLiteral("new");
    const int ziel = cmb_target->findData(regel);
    {
        const QSignalBlocker sperre(cmb_target);
        cmb_target->setCurrentIndex(ziel >= 0 ? ziel : 0);
    }
    // The output format is not among the settings, so the window opens with PDF.
    rb_pdf->setChecked(true);
}

// Writes the data of the boxes and not their labels, so the values can be found again in any
// language. Author and folder lose surrounding blanks.
void MainWindow::_save_settings() {
    settings_.setValue("language", lang());
    settings_.setValue("author", txt_author->text().trimmed().toStdString());
    settings_.setValue("report", cmb_report->currentData().toString().toStdString());
    settings_.setValue("ignore_format", chk_format->isChecked());
    settings_.setValue("ignore_punct", chk_punct->isChecked());
    settings_.setValue("ignore_case_opt", chk_case->isChecked());
    settings_.setValue("target_mode", cmb_target->currentData().toString().toStdString());
    settings_.setValue("target_fixed_path", txt_target->text().trimmed().toStdString());
}

// --- spreadsheet options ---------------------------------------------------------------------

int MainWindow::_xl_rundung() const {
    // -1 stands both for a setting that was never stored and for one that cannot be read.
    try {
        return settings_.value("xl/rundung", -1, Einstellungstyp::ganzzahl).get<int>();
    } catch (...) {
        return -1;
    }
}

std::vector<std::string> MainWindow::_xl_ausschluss() const {
    try {
        // The list is kept as a single text, joined by ausschluss_verbinden when the dialog is
        // accepted and split again here.
        return ausschluss_teilen(settings_.value("xl/ausschluss", "", Einstellungstyp::text).get<std::string>());
    } catch (...) {
        return {};
    }
}

std::string MainWindow::_xl_schluessel() const {
    try {
        return settings_.value("xl/schluessel", "", Einstellungstyp::text).get<std::string>();
    } catch (...) {
        return {};
    }
}

void MainWindow::_tabellenoptionen_oeffnen() {
    const Kopfquelle quelle = _spaltenkoepfe_mit_quelle(zone_new->path(), zone_old->path());
    TabellenDialog dialog(quelle, Tabellenwahl{_xl_rundung(), _xl_ausschluss(), _xl_schluessel()}, lang(), this);
    // Leaving the dialog any other way keeps the stored options untouched.
    if (dialog.exec() != QDialog::Accepted) return;
    const Tabellenwahl wahl = dialog.ergebnis();
    // The choice is kept in the settings alone; the three _xl_ methods read it from there, both
    // for the next opening of this dialog and for other callers.
    try {
        settings_.setValue("xl/rundung", wahl.rundung);
        settings_.setValue("xl/ausschluss", ausschluss_verbinden(wahl.ausschluss));
        settings_.setValue("xl/schluessel", wahl.schluessel);
    } catch (...) {
        stille_ausnahme("gui._tabellenoptionen_oeffnen:2781");
    }
}

// --- output folder, dialog start folders ----------------------------------------------------

QString MainWindow::_ordner_einer_zone(const DropZone* zone) const {
    try {
        QString p = zone->path().trimmed();
        // A field may hold several paths without a single main one; the first of them then stands
        // for the field.
        if (p.isEmpty() && !zone->pfade().isEmpty()) p = zone->pfade().front();
        if (p.isEmpty()) return {};
        const QFileInfo info(p);
        // A folder answers with itself and a file with the folder around it. "/a/b" gives "/a/b"
        // if it is a directory and "/a" otherwise, which includes a path that does not exist.
        return info.isDir() ? p : info.absolutePath();
    } catch (...) {
        return {};
    }
}

// The remembered folder may have been deleted or unmounted since, so it is checked at each use;
// the home folder is the last resort.
QString MainWindow::_letzter_ordner_oder_heim() const {
    const QString l = _letzter_ordner.trimmed();
    return !l.isEmpty() && QFileInfo(l).isDir() ? l : QDir::homePath();
}

// Follows the chosen rule first. When the rule is "new", or its own folder is missing, the search
// goes on with the new field, then the old one, then the last used folder or home, so a suggestion
// exists even with both fields empty.
QString MainWindow::_suggested_target_dir() const {
    const QString regel = cmb_target->currentData().toString();
    if (regel == QLatin1String("old")) {
        const QString alt = _ordner_einer_zone(zone_old);
        if (!alt.isEmpty()) return alt;
    } else if (regel == QLatin1String("fixed")) {
        const QString fest = txt_target->text().trimmed();
        const QFileInfo info(fest);
        // A fixed folder has to be writable as well; one that is not falls through to the fields'
        // folders.
        if (!fest.isEmpty() && info.isDir() && info.isWritable()) return fest;
    }
    for (const DropZone* z : {zone_new, zone_old}) {
        const QString o = _ordner_einer_zone(z);
        if (!o.isEmpty()) return o;
    }
    return _letzter_ordner_oder_heim();
}

// Prefers the folder of the most recent choice. If this field was filled at 100 and the other at
// 200, the dialog starts in the other field's folder. Otherwise the order is own folder, other
// folder, last used folder, and an empty result when none of them exists.
QString MainWindow::dialog_start_dir(const DropZone* zone) const {
    const DropZone* andere = zone == zone_old ? zone_new : zone_old;
    const auto ordner = [](const DropZone* z) {
        // For a field that holds a folder this is the parent: "/a/b" gives "/a", so the dialog
        // opens where the chosen folder can be seen among its neighbours. _ordner_einer_zone
        // differs here and returns the folder itself.
        return z->path().isEmpty() ? QString() : QFileInfo(z->path()).absolutePath();
    };
    const auto zaehlt = [](const QString& o) { return !o.isEmpty() && QFileInfo(o).isDir(); };
    const QString eigen = ordner(zone);
    const QString fremd = ordner(andere);
    if (zaehlt(fremd) && andere->gewaehlt_um() > zone->gewaehlt_um()) return fremd;
    if (zaehlt(eigen)) return eigen;
    if (zaehlt(fremd)) return fremd;
    if (zaehlt(_letzter_ordner)) return _letzter_ordner;
    return {};
}

// The rule is stored as soon as it changes, and the path field and its button appear with "fixed"
// only.
void MainWindow::_target_mode_changed() {
    settings_.setValue("target_mode", cmb_target->currentData().toString().toStdString());
    _update_target_row();
}

void MainWindow::_update_target_row() {
    const bool fest = cmb_target->currentData().toString() == QLatin1String("fixed");
    txt_target->setVisible(fest);
    btn_choose_target->setVisible(fest);
}

void MainWindow::_choose_fixed_target() {
    const QString start = txt_target->text().trimmed().isEmpty() ? QDir::homePath() : txt_target->text().trimmed();
    const QString ordner = rueckfragen_->ordner_waehlen(this, tr_q("target_choose", lang()), start);
    // An empty answer means that no folder was chosen; the former one stays.
    if (ordner.isEmpty()) return;
    txt_target->setText(ordner);
    settings_.setValue("target_fixed_path", ordner.toStdString());
}

// --- geometry and closing ---------------------------------------------------------------------

void MainWindow::an_bildschirm_anpassen() {
    try {
        QScreen* bildschirm = screen();
        if (!bildschirm) bildschirm = QGuiApplication::primaryScreen();
        if (!bildschirm) return;
        const QRect frei = bildschirm->availableGeometry();
        const QRect rahmen = frameGeometry();
        // What the frame adds around the content. With a content of 920 x 700 in a frame of 936 x
        // 739 this is 16 and 39, so a screen area 728 high leaves 689 for the content. A window
        // not yet shown may report no frame, which is why a call after showing is needed for exact
        // values.
        const int extra_b = std::max(0, rahmen.width() - width());
        const int extra_h = std::max(0, rahmen.height() - height());
        // The minimum size has precedence over the screen, so the window may still exceed a very
        // small one.
        const int max_b = std::max(frei.width() - extra_b, minimumWidth());
        const int max_h = std::max(frei.height() - extra_h, minimumHeight());
        if (width() > max_b || height() > max_h) resize(std::min(width(), max_b), std::min(height(), max_h));
        // Read again because the resize above may have changed the frame.
        const QRect neu = frameGeometry();
        // Shifts a position just far enough for the window to fit: size 400 at 1200 on a width of
        // 1366 moves to 966. std::clamp requires its lower bound not to exceed the upper one, so a
        // window larger than the area needs the branch of its own.
        const auto klemmen = [](int pos, int groesse, int anfang, int laenge) {
            if (groesse > laenge) return anfang + laenge - groesse;
            return std::clamp(pos, anfang, anfang + laenge - groesse);
        };
        const int x = klemmen(neu.x(), neu.width(), frei.x(), frei.width());
        const int y = klemmen(neu.y(), neu.height(), frei.y(), frei.height());
        if (x != neu.x() || y != neu.y()) move(x, y);
    } catch (...) {
        stille_ausnahme("gui.an_bildschirm_anpassen:4001");
    }
}

// Gives both fields the same maximum width, so that a long file name in one does not squeeze the
// other. For a row 1000 wide without margins, a swap column of 80 and a spacing of 6, each gets
// (1000 - 80 - 12) / 2 = 454.
void MainWindow::_felder_ausgleichen() {
    try {
        const int w = feldzeile->width();
        const QMargins m = feldlayout_->contentsMargins();
        // The hidden swap column of the chain mode takes no room.
        const int mitte = tauschspalte_->isVisible() ? tauschspalte_->sizeHint().width() : 0;
        // A layout can report a negative spacing when none is defined; it counts as zero.
        const int abstand = std::max(0, 2 * feldlayout_->spacing());
        const int feld = (w - m.left() - m.right() - mitte - abstand) / 2;
        // Before the first layout pass the widths can be too small for a usable result, and the
        // limits then stay as they are.
        if (w <= 0 || feld <= 0) return;
        for (DropZone* z : {zone_old, zone_new})
            if (z->maximumWidth() != feld) z->setMaximumWidth(feld);
    } catch (...) {
        stille_ausnahme("gui._felder_ausgleichen:4029");
    }
}

void MainWindow::resizeEvent(QResizeEvent* ereignis) {
    QMainWindow::resizeEvent(ereignis);
    // Put off until control returns to the event loop, because the inner row may not have its new
    // width yet at this point. With the window as context the call lapses if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { _felder_ausgleichen(); });
}

void MainWindow::showEvent(QShowEvent* ereignis) {
    QMainWindow::showEvent(ereignis);
    QTimer::singleShot(0, this, [this] { _felder_ausgleichen(); });
    // Restoring the geometry belongs to the first showing; later ones, such as after hiding, must
    // not undo what the user has moved or resized since.
    if (_groesse_geprueft) return;
    _groesse_geprueft = true;
    try {
        const std::string gespeichert = settings_.value("fenster/geometrie", "", Einstellungstyp::text).get<std::string>();
        // The stored geometry replaces the size and position given to the window before it was
        // shown. It is binary data, kept as Base64 because the settings hold it as text.
        if (!gespeichert.empty()) restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(gespeichert)));
    } catch (...) {
        stille_ausnahme("gui.showEvent:4092");
    }
    // The stored values may come from a larger screen or one that is no longer connected, so they
    // are fitted to the present one.
    an_bildschirm_anpassen();
}

void MainWindow::closeEvent(QCloseEvent* ereignis) {
    // A maximised or full-screen window does not overwrite the stored geometry, so the last one
    // from its normal state remains.
    if (!isMaximized() && !isFullScreen()) {
        try {
            settings_.setValue("fenster/geometrie", saveGeometry().toBase64().toStdString());
        } catch (...) {
            stille_ausnahme("gui.closeEvent:4104");
        }
    }
    if (worker && worker->isRunning()) {
        try {
            // The worker is asked to stop in two ways, through its own cancel function where one
            // is set and through Qt's interruption flag. Both are requests; the wait below shows
            // whether it has ended.
            if (worker_abbrechen) worker_abbrechen();
            worker->requestInterruption();
        } catch (...) {
            stille_ausnahme("gui.closeEvent:4110");
        }
        // A thread is never terminated: one that has not ended after the grace time may hold
        // locks or half-written files, so the window goes, the work folders are removed and
        // the process ends.
        if (!worker->wait(QDeadlineTimer(worker_frist_ms))) {
            // prozess_beenden as set in the constructor does not come back. Should it hold a
            // function that does, the event is already accepted and the return keeps the normal
            // closing from running with a live thread.
            ereignis->accept();
            prozess_beenden();
            return;
        }
    }
    // The start-up housekeeping gets a short grace time; it is never terminated either.
    if (_bg && _bg->isRunning() && !_bg->wait(QDeadlineTimer(4000))) {
        ereignis->accept();
        prozess_beenden();
        return;
    }
    // Reached when neither thread is running any more. This matters because Qt aborts the program
    // when a QThread object is destroyed while its thread still runs.
    QMainWindow::closeEvent(ereignis);
}

}  // namespace quarvel::gui
