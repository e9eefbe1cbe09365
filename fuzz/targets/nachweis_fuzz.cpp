// Foreign bytes through the certificate reader, as verify meets them: the first byte chooses the
// form (a certificate file, a Word package, a PDF), the rest is the file. Whatever is found goes
// through the signature check and the check of the output it claims to bind.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarvel/base/error.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view ENDUNGEN[] = {".json", ".docx", ".pdf"};
    const std::string_view endung = ENDUNGEN[data[0] % 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const quarvel::Nachweis cert = quarvel::nachweis_aus_bytes(bytes, endung);
        quarvel::verify_certificate(cert);
        if (cert.contains("claim") && cert["claim"].is_object()) quarvel::canonical_bytes(cert["claim"]);
        quarvel::certificate_to_json(cert);
        quarvel::ausgabe_pruefen_bytes(bytes, endung, cert);
    } catch (const quarvel::Error&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
