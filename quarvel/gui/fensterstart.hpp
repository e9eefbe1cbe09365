// The window's entry (the header holds no Qt type, so the start-up dispatch builds without Qt): prepares the process, creates the application with the style sheet and the
// main window, presets the fields, sizes and shows the window and runs it. A failure of the start
// is written to the start-up error file and reported, and ends with status 1.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarvel::gui {

// What the window process holds and sets at its start (Windows only).
inline constexpr std::string_view LAUF_MUTEX = "Semvora_Running_Mutex";
inline constexpr std::string_view ANWENDUNGS_ID = "orsavik.Semvora";

// Runs the window until it closes and returns the event loop's exit code; 1 after a start-up
// failure. vorbelegung: (original, revised), either may be empty; sofort starts the comparison
// 250 ms after showing when both fields hold a path.
int run(const std::optional<std::pair<std::string, std::string>>& vorbelegung = std::nullopt, bool sofort = false);

// "Semvora-Fehlerprotokoll.txt" in the company's folder under APPDATA, else under the home folder.
std::filesystem::path startfehler_datei();
// Appends the report (paths and user names masked) to the start-up error file and shows the
// last 1500 characters under "Semvora konnte nicht gestartet werden." in the system's message
// box (printed on standard output where there is none). Returns the text shown. Never throws.
std::string _report_startup_error(const std::string& text) noexcept;

}  // namespace quarvel::gui
