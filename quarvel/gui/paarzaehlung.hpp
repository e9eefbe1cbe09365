// The pair count the compare button shows for two folders. Pairing reads the documents of both
// folders (by name, then by wording), which takes too long for the window thread, so it runs on a
// helper thread; the window asks again when a count arrives.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>

class QThread;

namespace quarvel::gui {

class Paarzaehlung : public QObject {
    Q_OBJECT
public:
    using Liste = std::vector<std::filesystem::path>;

    explicit Paarzaehlung(QObject* eltern = nullptr);
    // Waits for the counts under way (each ends in bounded time).
    ~Paarzaehlung() override;

    // The number of pairs of these two lists when it is known (0 when pairing failed); else
    // nothing, and a count of them is under way. A count of other lists that arrives later is
    // dropped.
    std::optional<std::size_t> anzahl(const Liste& alt, const Liste& neu);

signals:
    // The count of the lists last asked for arrived.
    void bekannt();

private:
    std::pair<Liste, Liste> gewuenscht_;
    std::optional<std::size_t> ergebnis_;
    bool unterwegs_ = false;
    std::vector<QThread*> laeufe_;
};

}  // namespace quarvel::gui
