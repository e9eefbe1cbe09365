// Foreign bytes as an update manifest: read, proved against a fixed key, and its addresses and
// version through the host and version rules. Nothing foreign may pass the signature, and the
// rules must stay consistent whatever the texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quarvel/desktop/updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel::updater;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Manifest m = manifest_lesen(bytes);
    if (!m.is_object()) std::abort();
    static const std::string schluessel = "703ac239c2f4ccee03dfcfd57a4189e96be734a3d110df17718d06e1e5c0c9fa";
    if (_verify_manifest(m, schluessel, "windows")) std::abort();
    const auto text = [&](const char* k) {
        const auto it = m.find(k);
        return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string version = text("version"), url = text("url");
    if (is_newer(version, version)) std::abort();
    if (is_newer(version, "4.9") && is_newer("4.9", version)) std::abort();
    if (_host_allowed(url, {"semvora.test"})) {
        if (url.size() < 8 || (url.compare(0, 8, "https://") != 0 && url.compare(0, 8, "HTTPS://") != 0 &&
                               std::string_view(url).substr(0, 5).find_first_not_of("htpsHTPS") != std::string_view::npos))
            std::abort();
    }
    Quelle q;
    q.basen = {"https://semvora.test"};
    const std::string ziel = appinstaller_url(m, q);
    if (!_host_allowed(ziel, {"semvora.test"})) std::abort();
    if (installer_name(url).rfind("Semvora-Setup.", 0) != 0) std::abort();
    if (!hmac_compare(text("sha256"), text("sha256"))) std::abort();
    return 0;
}
