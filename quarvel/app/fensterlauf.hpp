// The window's road to a run: its run record becomes the one record of the road (lauf.hpp) and
// the road's events become the window's progress values and log lines, in the run's language.
// The start-up fills it into the window (gui::fensterweg_setzen).
#pragma once

#include <functional>

#include "quarvel/gui/fensterweg.hpp"

namespace quarvel::lauf {

struct Auftrag;

gui::Fensterausgang fensterlauf(const gui::Fensterauftrag& auftrag, const gui::Melder& melde,
                                const std::function<bool()>& abgebrochen);
// The same, with the run record changed after the window filled it (tests replace a step of the
// road through the record's hooks).
gui::Fensterausgang fensterlauf_angepasst(const gui::Fensterauftrag& auftrag, const gui::Melder& melde,
                                          const std::function<bool()>& abgebrochen,
                                          const std::function<void(Auftrag&)>& anpassen);

}  // namespace quarvel::lauf
