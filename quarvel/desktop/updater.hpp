// The update check and installer of builds not installed from the store: a small signed version
// file (the manifest) from the product web site, its Ed25519 signature proved with the built-in
// public key, the offered version compared with the installed one, and on the user's consent the
// installer downloaded from an allowed host, its SHA-256 checked, its code signature and signer
// proved by the system, and started. Every step fails closed and answers none or false.
//
// The signed message is the manifest's "version", "url" and "sha256" texts and the platform the
// manifest is meant for, each ended by a line feed except the last, so a manifest signed for one
// system is never accepted on another. Where the system offers no code-signature check (every
// system but Windows) an installer is never started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel::updater {

using Manifest = nlohmann::json;

#ifndef SEMVORA_UPDATE_SIGNING_PUBKEY_HEX
#define SEMVORA_UPDATE_SIGNING_PUBKEY_HEX ""
#endif
#ifndef SEMVORA_UPDATE_ERSATZHOSTS
#define SEMVORA_UPDATE_ERSATZHOSTS "semvora.example,www.semvora.example"
#endif
// The manifest publisher's Ed25519 public key as 64 hexadecimal digits (a build setting; without
// it every manifest is refused) and the host names allowed when the site bases name none.
inline constexpr std::string_view UPDATE_SIGNING_PUBKEY_HEX = SEMVORA_UPDATE_SIGNING_PUBKEY_HEX;
inline constexpr std::string_view ERSATZHOSTS = SEMVORA_UPDATE_ERSATZHOSTS;

inline constexpr std::string_view USER_AGENT = "Semvora-Updater";
inline constexpr long CONNECT_TIMEOUT = 8;
inline constexpr long DOWNLOAD_TIMEOUT = 600;
inline constexpr std::size_t MANIFEST_GRENZE = 1000000;
inline constexpr std::int64_t HOECHSTGROESSE_DOWNLOAD = 629145600;
inline constexpr std::size_t BLOCK = 65536;
inline constexpr std::string_view STANDARDPFAD = "/semvora/update/latest.json";

// Where manifests come from and how they are proved. `standard()` gives the shipped values; tests
// replace the bases, the key, the trust anchors and the name resolution.
struct Quelle {
    std::vector<std::string> basen;  // site bases, primary first
    std::string manifestpfad = std::string(STANDARDPFAD);
    std::string schluessel_hex;       // Ed25519 public key, 64 hex digits
    std::string plattform;            // the system the manifest must be signed for
    std::vector<std::string> ersatzhosts;
    // A CA bundle to trust instead of the system's store (empty: the system's store).
    std::string ca_datei;
    // Fixed name resolutions "host:port:address" (empty: the system's resolver).
    std::vector<std::string> aufloesen;
    std::int64_t hoechstgroesse = HOECHSTGROESSE_DOWNLOAD;
    // The download folder (empty: below LOCALAPPDATA, else APPDATA, else the temporary folder,
    // a folder named after the publisher and in it "Updates").
    std::filesystem::path download_ordner;

    static Quelle standard();
};

// What the platform offers to prove and start an installer; `standard_installation()` is the
// running system's, tests hand in fakes.
struct Installation {
    bool windows = false;
    // The code-signature check: 0 when valid and trusted, another code when not, no value when
    // the system has no such check. May throw when the check cannot run.
    std::function<std::optional<long>(const std::filesystem::path&)> code_signatur;
    // The subject of the signer certificate, "" when none could be read.
    std::function<std::string(const std::filesystem::path&)> signer_subject;
    std::string erwarteter_signer;
    // Starts the program without waiting and without binding it to this program's lifetime.
    std::function<bool(const std::filesystem::path&, const std::vector<std::string>&)> starten;
};
Installation standard_installation();

// The result of a check: the newer version's manifest ("available" added) or none, and whether a
// validly signed manifest was read at all (tells "no newer version" from "site unreachable").
struct Pruefung {
    std::optional<Manifest> manifest;
    bool erreichbar = false;
};

// The manifest addresses: each base without trailing "/", followed by the manifest path.
std::vector<std::string> version_urls(const Quelle& q);
// The allowed host names: those of the site bases in lower case, else the fallback hosts.
std::vector<std::string> erlaubte_hosts(const Quelle& q);
// https, a host equal to an allowed host or ending in "." and an allowed host.
bool _host_allowed(const std::string& url, const std::vector<std::string>& hosts);

// Manifest bytes to a JSON object; anything else gives the empty object.
Manifest manifest_lesen(std::string_view bytes);
// The message the signature covers.
std::string signierte_nachricht(const Manifest& m, const std::string& plattform);
// True when the manifest carries all four fields and a valid signature by the key.
bool _verify_manifest(const Manifest& m, const std::string& schluessel_hex, const std::string& plattform);

// The version's parts as digit strings without leading zeros ("4.3.39-beta1" gives 4, 3, 391;
// the empty text gives 0), so any number of digits compares correctly.
std::vector<std::string> _parse_version(std::string_view text);
bool is_newer(std::string_view candidate, std::string_view installed);
// Constant-time comparison of two texts.
bool hmac_compare(std::string_view a, std::string_view b);

Manifest fetch_manifest(const std::string& url, const Quelle& q = Quelle::standard());
// The given address, else every manifest address in order; the first validly signed manifest
// decides.
Pruefung check_for_update(const std::string& installed_version, const std::optional<std::string>& url = std::nullopt,
                          const Quelle& q = Quelle::standard());
std::string appinstaller_url(const Manifest& manifest, const Quelle& q = Quelle::standard());

// "Semvora-Setup" with the extension of the address's path when it is a known installer kind.
std::string installer_name(const std::string& url);
bool _verify_sha256(const std::filesystem::path& datei, const std::string& erwartet);

using Fortschritt = std::function<void(std::int64_t gelesen, std::int64_t angekuendigt)>;
// Downloads the manifest's installer into the emptied download folder (under a side name,
// renamed once complete and its digest checked); the path, or none with nothing left behind.
std::optional<std::filesystem::path> download_installer(const Manifest& manifest, const Fortschritt& fortschritt = {},
                                                        const Quelle& q = Quelle::standard());
bool verify_installer_signature(const std::filesystem::path& installer,
                                const Installation& inst = standard_installation());
// Starts the verified installer; the caller closes the program afterwards.
bool launch_installer_and_exit(const std::filesystem::path& installer, bool silent = true,
                               const Installation& inst = standard_installation());

}  // namespace quarvel::updater
