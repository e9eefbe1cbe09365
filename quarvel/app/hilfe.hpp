// The help and usage lines of the main command line and its batch and chain commands in the
// language of their messages (German): the toolkit's own labels and the help switch's line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace quarvel::kommandozeile {

// The formatter of the help and of the usage line printed with a usage error.
inline std::shared_ptr<CLI::Formatter> deutsche_hilfe() {
    auto f = std::make_shared<CLI::Formatter>();
    f->label("Usage", "Aufruf");
    f->label("OPTIONS", "OPTIONEN");
    f->label("Positionals", "Argumente");
    f->label("REQUIRED", "Pflicht");
    return f;
}

// Call it before the options are added: they take the group's German name.
inline void hilfe_auf_deutsch(CLI::App& app) {
    app.option_defaults()->group("Optionen");
    app.set_help_flag("-h,--help", "Diese Hilfe zeigen und beenden");
    app.formatter(deutsche_hilfe());
}

// A refused command line said in lang: the toolkit's kind of error as the program's sentence, with
// the option and the value it names (never the toolkit's own English message).
std::string aufruffehler(const CLI::ParseError& e, std::string_view lang);

}  // namespace quarvel::kommandozeile
