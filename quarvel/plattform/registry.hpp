// The Windows registry as the desktop integration uses it: text values below the current user's
// root, the shared classes and the machine, keys created, listed and deleted one at a time. Key
// paths are relative to their root, UTF-8, with backslashes; an empty value name is the key's
// default value. The rules above this interface are tested against an in-memory registry; the
// real one exists on Windows only, and elsewhere `system_registry()` gives a registry holding
// nothing whose writes fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel {

enum class Wurzel { hkcu, hkcr, hklm };

// A registry call failed for another reason than a missing key or value (access refused, a value
// that is no text, no registry on this system).
class RegistryFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "RegistryFehler"; }
};

class Registry {
public:
    virtual ~Registry() = default;
    // The text value (REG_SZ, or REG_EXPAND_SZ as stored); nothing for a missing key or value.
    virtual std::optional<std::string> wert(Wurzel wurzel, const std::string& schluessel, const std::string& name) const = 0;
    virtual bool existiert(Wurzel wurzel, const std::string& schluessel) const = 0;
    // Creates the key (with those above it) when missing and sets the REG_SZ value.
    virtual void setzen(Wurzel wurzel, const std::string& schluessel, const std::string& name, const std::string& wert) = 0;
    // The names of the key's direct sub-keys; empty for a missing key.
    virtual std::vector<std::string> unterschluessel(Wurzel wurzel, const std::string& schluessel) const = 0;
    // Deletes a key without sub-keys; false when it does not exist.
    virtual bool loeschen(Wurzel wurzel, const std::string& schluessel) = 0;
};

// The running system's registry (one per process).
std::shared_ptr<Registry> system_registry();

}  // namespace quarvel
