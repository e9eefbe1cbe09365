// The local targets of the legal-links row: the about box (product, publisher, runtime, the state
// of the work files, links) with its two actions, the work-file clean-up and the Explorer-entry
// check, and the open-source notice with the components this build is linked with.
#pragma once

#include <string>

#include <QString>

#include "quarvel/frame/spuren.hpp"

namespace quarvel::gui {

class MainWindow;

inline constexpr const char* ZIEL_OPENSOURCE = "opensource:local";
inline constexpr const char* ZIEL_UEBER = "about:local";

// The legal-links row's handler: the two local targets open the notice and the about box; any
// other target goes to the system's handler for addresses.
void _open_legal_link(MainWindow& fenster, const QString& href);

// The about box; after it closes, its first action button runs the Explorer-entry check, the
// second the work-file clean-up.
void _zeige_ueber(MainWindow& fenster);
// The about box's plain-text body in the language, with the given work-file state (none: the
// state could not be read).
QString ueber_text(const std::string& lang, const Bestand* bestand);
// The four links below the body, as rich text.
QString ueber_verweise(const std::string& lang);
// The operating system, the C runtime and Qt with their versions, joined by " · ".
QString laufzeitzeile();

void _show_open_source_notice(MainWindow& fenster);
// The notice's text: introduction, component list, the notes on the LGPL and MPL components,
// closing words.
QString open_source_text(const std::string& lang);
// One line per component (name — licence — holder, an attribution sentence indented below).
QString komponentenliste();

// Removes the program's work files and reports the count. While a comparison of this window is
// running, the folders of this process are spared, so the run keeps its files.
int _raeume_zwischenspeicher(MainWindow& fenster);

// Checks the Explorer entries and offers to rewrite them (packaged: to write the registry files).
void _pruefe_shell_eintraege(MainWindow& fenster);

}  // namespace quarvel::gui
