// The program's one exception base. Every failure that the program raises on purpose derives
// from Error and carries a stable kind name (for logs and the JSON result); messages never quote
// document text. Cancellation is deliberately not an Error (nor a std::exception): see the
// cancellation types of the engine, the OCR layer and the writers.
#pragma once

#include <stdexcept>
#include <string>

namespace quarvel {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // A short stable name of the failure kind, such as "PaketAbgewiesen".
    virtual const char* kind() const noexcept { return "Error"; }
};

}  // namespace quarvel
