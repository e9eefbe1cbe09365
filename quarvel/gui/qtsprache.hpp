// Qt's own texts in the window's language: the buttons and labels of the toolkit's dialogs
// ("Cancel", "Look in:", "Restore Defaults") come from the toolkit's translation catalogue of
// that language, as the system installed it.
#pragma once

#include <string>

namespace quarvel::gui {

// Installs the toolkit's catalogue of the language (a code of LANGUAGES) on the application, in
// place of the one installed before; widgets and dialogs made later show its texts, and shown
// widgets get the toolkit's language-change event. True when a catalogue was found and loaded;
// without one (English, the toolkit's own language, or a system without the catalogues) the
// toolkit's English texts stay. Call it in the window thread.
bool qt_sprache_setzen(const std::string& lang);

}  // namespace quarvel::gui
