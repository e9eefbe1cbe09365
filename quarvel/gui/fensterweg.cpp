/*
 * Keeps two process-wide slots for functions, each created at its first use and guarded by its own
 * mutex. The getters return a copy taken under the lock, so a worker calls its function without
 * holding the lock, and a later set does not disturb a run in progress.
 */
#include "quarvel/gui/fensterweg.hpp"

#include <mutex>

namespace quarvel::gui {

namespace {

// What the start-up filled in, read by the workers' threads.
template <class Weg>
class Eintrag {
public:
    void setzen(Weg weg) {
        std::lock_guard<std::mutex> halten(sperre_);
        weg_ = std::move(weg);
    }
    Weg holen() {
        std::lock_guard<std::mutex> halten(sperre_);
        return weg_;
    }

private:
    std::mutex sperre_;
    Weg weg_;
};

Eintrag<Fensterweg>& fensterweg() {
    static Eintrag<Fensterweg> e;
    return e;
}

Eintrag<Historienweg>& historienweg() {
    static Eintrag<Historienweg> e;
    return e;
}

}  // namespace

void fensterweg_setzen(Fensterweg weg) { fensterweg().setzen(std::move(weg)); }
Fensterweg fensterweg_holen() { return fensterweg().holen(); }
void historienweg_setzen(Historienweg weg) { historienweg().setzen(std::move(weg)); }
Historienweg historienweg_holen() { return historienweg().holen(); }

}  // namespace quarvel::gui
