#include "quarvel/base/pfad.hpp"

#include <chrono>

#include "quarvel/base/text.hpp"

namespace quarvel {

std::string kleine_endung(const std::filesystem::path& path) {
    return text::to_utf8(text::lower(text::from_utf8(path.extension().string())));
}

std::optional<Dateistand> dateistand(const std::filesystem::path& path) {
    std::error_code ec;
    const auto groesse = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto zeit = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path absolut = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(zeit.time_since_epoch()).count();
    return Dateistand{absolut.lexically_normal().string(), ns, groesse};
}

}  // namespace quarvel
