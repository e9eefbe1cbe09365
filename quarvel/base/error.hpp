// The program's one exception base. Every failure that the program raises on purpose derives
// from Error and carries a stable kind name (for logs and the JSON result); messages never quote
// document text. Cancellation is deliberately not an Error (nor a std::exception): see the
// cancellation types of the engine, the OCR layer and the writers.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quarvel {

// A sentence of the translation table: its key and the values of its placeholders.
struct Meldung {
    std::string key;
    std::vector<std::pair<std::string, std::string>> werte;
};

// A failure raised below the translation table with the key of its sentence, so that the layer
// that knows the run's language can say it in that language (in_sprache of frame/i18n). Until
// then the message is the German one given where it was raised.
class Uebersetzbar {
public:
    // The sentence behind the message; null when the message is no sentence of the table.
    const Meldung* satz() const noexcept { return satz_.get(); }
    void sagen(std::string text) { gesagt_ = std::make_shared<const std::string>(std::move(text)); }

protected:
    Uebersetzbar() = default;
    explicit Uebersetzbar(Meldung satz) : satz_(std::make_shared<const Meldung>(std::move(satz))) {}
    const std::string* gesagt() const noexcept { return gesagt_.get(); }

private:
    std::shared_ptr<const Meldung> satz_;
    std::shared_ptr<const std::string> gesagt_;
};

class Error : public std::runtime_error, public Uebersetzbar {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    Error(const std::string& message, Meldung satz) : std::runtime_error(message), Uebersetzbar(std::move(satz)) {}
    // A short stable name of the failure kind, such as "PaketAbgewiesen".
    virtual const char* kind() const noexcept { return "Error"; }
    const char* what() const noexcept override { return gesagt() ? gesagt()->c_str() : std::runtime_error::what(); }
};

}  // namespace quarvel
