/*
 * Works out which socket in /tmp belongs to an office profile and removes it. The profile path
 * becomes a file URL, the URL's UTF-16 form is hashed, and the digest and the user id make up the
 * file name. Removal passes that path to a check of type and owner before unlinking.
 */
#ifndef _WIN32

#include "quarvel/plattform/libreoffice_ipc.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "quarvel/plattform/rahmen.hpp"
#include "quarvel/plattform/regeln.hpp"

namespace fs = std::filesystem;

namespace quarvel {

std::string libreoffice_ipc_name(const fs::path& profil) {
    const std::string url = plattform_regeln::datei_uri(profil.string());  // ASCII only
    const std::u16string einheiten(url.begin(), url.end());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    if (EVP_Digest(einheiten.data(), einheiten.size() * sizeof(char16_t), digest, &laenge, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("md5 failed");
    std::string name = "SingleOfficeIPC_";
    char byte[3];
    for (unsigned i = 0; i < laenge; ++i) {
        // Without padding, byte 0x0a gives "a" and 0xa0 gives "a0"; "%02x" would produce a name
        // that no office uses.
        std::snprintf(byte, sizeof byte, "%x", digest[i]);
        name += byte;
    }
    return name;
}

fs::path libreoffice_ipc_pfad(const fs::path& profil) {
    return fs::path("/tmp") / ("OSL_PIPE_" + std::to_string(::getuid()) + "_" + libreoffice_ipc_name(profil));
}

bool eigenen_socket_entfernen(const fs::path& pfad) noexcept {
    struct stat st {};
    if (::lstat(pfad.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return ::unlink(pfad.c_str()) == 0;
}

bool libreoffice_ipc_entfernen(const fs::path& profil) noexcept {
    try {
        // Building the path can throw, which would end the program if it left this noexcept
        // function.
        return eigenen_socket_entfernen(libreoffice_ipc_pfad(profil));
    } catch (...) {
        still_melden("libreoffice_ipc.entfernen");
        return false;
    }
}

}  // namespace quarvel

#endif
