/*
 * Finds shipped asset files next to the running executable and adds the program's language to
 * product links; the two functions share no state and fall back to the source tree's path or the
 * unchanged link.
 */
#include "quarvel/frame/branding.hpp"

#include <system_error>

namespace fs = std::filesystem;

namespace quarvel {

fs::path asset_path(std::string_view filename) {
    std::error_code ec;
    const fs::path programm = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installiert = programm.parent_path() / "quarvel" / "assets" / filename;
        if (fs::exists(installiert, ec)) return installiert;
    }
    return fs::path(SEMVORA_ASSET_DIR) / filename;
}

std::string website_url(std::string_view url, std::string_view lang) {
    try {
        if (lang.empty() || url.substr(0, WEBSITE_BASE.size()) != WEBSITE_BASE) return std::string(url);
        const std::size_t raute = url.find('#');
        // Only the part before "#" is searched for "?", so "a?x=1#b" with "de" ends as
        // "a?x=1&lang=de#b".
        const std::string_view vorn = url.substr(0, raute);
        std::string aus(vorn);
        aus += vorn.find('?') == std::string_view::npos ? "?" : "&";
        aus += "lang=";
        aus += lang;
        if (raute != std::string_view::npos) aus += url.substr(raute);
        return aus;
    } catch (...) {
        return std::string(url);
    }
}

}  // namespace quarvel
