// The program's one top-level window: two drop fields, the run modes, the comparison options,
// the output choice and folder rule, the buttons, progress, log and footer; its texts in ten
// languages, its settings, its geometry and its closing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QStringList>

#include "quarvel/desktop/dienste.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/gui/felder.hpp"
#include "quarvel/gui/rueckfrage.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTextEdit;
class QThread;
class QVBoxLayout;

namespace quarvel::gui {

class Paarzaehlung;
class Vergleichsstart;

// A tip the tip bar can offer: its id and the translation keys of its short and long text.
struct Tipp {
    std::string kennung;
    std::string kurz;
    std::string lang;
};

class MainWindow : public QMainWindow, public Feldfenster {
public:
    // The tips offered, in order; none at present, so the tip bar stays hidden.
    inline static const std::vector<Tipp> TIPPS{};

    // The window on the given settings store, its prompts through the given interface (the
    // system's dialogs when none is given) and the given desktop services.
    explicit MainWindow(JsonSettings& settings, Rueckfragen* rueckfragen = nullptr,
                        desktop::Dienste dienste = desktop::dienste_dieses_systems());
    ~MainWindow() override;

    // Feldfenster
    std::string lang() const override;
    QString dialog_start_dir(const DropZone* zone) const override;
    void letzter_ordner_setzen(const QString& ordner) override { _letzter_ordner = ordner; }
    Rueckfragen& rueckfragen() override { return *rueckfragen_; }
    JsonSettings& settings() { return settings_; }

    QString modus() const;
    QString betriebsart() const;
    QStringList ketten_dateien() const;

    void _update_state();
    void _retranslate();
    void _save_settings();
    void _append_log(const QString& text);
    void _swap();
    void _reset();
    void _open_result();
    // Tips: the first one still open (the tips of `tipps`, in order), the bar showing it (or
    // hidden when none is open), and its close button, which marks it as read.
    std::optional<Tipp> _naechster_tipp() const;
    void _tipp_oeffnen();
    void _tipp_schliessen();
    // What a drop onto the window outside the fields does with the drag's data.
    void aufnehmen(const QMimeData& mime);

    // Spreadsheet options as the run starts read them.
    int _xl_rundung() const;
    std::vector<std::string> _xl_ausschluss() const;
    std::string _xl_schluessel() const;
    void _tabellenoptionen_oeffnen();

    // Output folder and dialog start folders.
    QString _suggested_target_dir() const;
    QString _ordner_einer_zone(const DropZone* zone) const;
    QString _letzter_ordner_oder_heim() const;
    void _choose_fixed_target();
    void an_bildschirm_anpassen();
    void _felder_ausgleichen();

    // What closing does once the grace time for a running worker is over: hide the window,
    // remove this process's work folders and end the process. Tests replace it.
    std::function<void()> prozess_beenden;
    // The worker of the current run and its stop request (set by the run starts).
    QThread* worker = nullptr;
    std::function<void()> worker_abbrechen;
    // How long closing waits for the worker, in ms.
    int worker_frist_ms = 8000;
    // Starting a comparison and showing its end; while a run starts or runs (laeuft) the compare
    // button and the drops stay off.
    Vergleichsstart* vergleichsstart = nullptr;
    bool laeuft = false;
    // The pairs the user confirmed for the batch that starts or runs (pairs set or released by
    // hand included): the start button counts them instead of the folders' proposal until the
    // window is at rest again.
    std::optional<std::size_t> laufpaare;

    // The desktop services of the about box, the Explorer-entry check and the start-up tasks.
    desktop::Dienste dienste;
    // The start-up background thread (quarvel/gui/hintergrund.hpp); closing waits for it.
    QThread* _bg = nullptr;

    QStringList last_outputs;
    bool _sheet_mode = false;
    // The tips the bar walks (TIPPS; tests give their own) and the id of the one shown, or empty.
    std::vector<Tipp> tipps = TIPPS;
    std::string _tipp_kennung;
    QString _letzter_ordner;

    DropZone* zone_old = nullptr;
    DropZone* zone_new = nullptr;
    QRadioButton* rb_einzel = nullptr;
    QRadioButton* rb_stapel = nullptr;
    QRadioButton* rb_kette = nullptr;
    QRadioButton* rb_docx = nullptr;
    QRadioButton* rb_pdf = nullptr;
    QCheckBox* chk_format = nullptr;
    QCheckBox* chk_punct = nullptr;
    QCheckBox* chk_case = nullptr;
    QPushButton* btn_xl_optionen = nullptr;
    QPushButton* btn_compare = nullptr;
    QPushButton* btn_cancel = nullptr;
    QPushButton* btn_open = nullptr;
    QPushButton* btn_reset = nullptr;
    QPushButton* btn_swap = nullptr;
    QPushButton* btn_choose_target = nullptr;
    QPushButton* btn_check_update = nullptr;
    QPushButton* btn_tipp_schliessen = nullptr;
    QFrame* tipbar = nullptr;
    ElidedLabel* lbl_tipp = nullptr;
    QComboBox* cmb_language = nullptr;
    QComboBox* cmb_report = nullptr;
    QComboBox* cmb_target = nullptr;
    QLineEdit* txt_author = nullptr;
    QLineEdit* txt_target = nullptr;
    QLabel* lbl_subtitle = nullptr;
    QLabel* lbl_legal = nullptr;
    QTextEdit* log = nullptr;
    QProgressBar* progress = nullptr;
    QWidget* feldzeile = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* ereignis) override;
    void dropEvent(QDropEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    void closeEvent(QCloseEvent* ereignis) override;

private:
    void bauen();
    void _load_settings();
    void _language_changed();
    // Two folders in the fields select the mode of two folders, versions in a field the chain's:
    // the mode shown is the run the start button starts.
    void _modus_nach_inhalt();
    void _modus_gewechselt();
    void _target_mode_changed();
    void _update_target_row();

    JsonSettings& settings_;
    Paarzaehlung* paarzaehlung_ = nullptr;
    std::unique_ptr<Rueckfragen> eigene_rueckfragen_;
    Rueckfragen* rueckfragen_;
    QButtonGroup* modusgruppe_ = nullptr;
    QHBoxLayout* feldlayout_ = nullptr;
    QWidget* tauschspalte_ = nullptr;
    QLabel* lbl_modus_ = nullptr;
    QLabel* lbl_author_ = nullptr;
    QLabel* lbl_report_ = nullptr;
    QLabel* lbl_options_ = nullptr;
    QLabel* lbl_format_ = nullptr;
    QLabel* lbl_target_ = nullptr;
    QLabel* lbl_language_ = nullptr;
    bool _groesse_geprueft = false;
};

}  // namespace quarvel::gui
