// A small HTTPS server on the loopback interface for the update check's tests: a test CA and a
// server certificate for "semvora.test" and its subdomains, made with the openssl program at run
// time, and a handler that answers each request by host and path.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarvel::testing {

struct HttpAntwort {
    int status = 200;
    std::string koerper;
    // The Content-Length sent; none: the body's true length. `ohne_laenge` sends none at all.
    std::optional<std::int64_t> angekuendigt;
    bool ohne_laenge = false;
    // Bytes sent after the body (zeros), to make large bodies without holding them.
    std::int64_t fuellung = 0;
    std::string ort;  // Location header of a redirect
};

struct HttpAnfrage {
    std::string host;  // without port
    std::string pfad;
    std::string user_agent;
};

// Makes the test CA and the server certificate in the folder; false when the openssl program is
// missing or fails.
bool test_pki_anlegen(const std::filesystem::path& ordner);

class HttpsTestserver {
public:
    using Behandler = std::function<HttpAntwort(const HttpAnfrage&)>;
    // Serves with the certificate made by test_pki_anlegen in the folder.
    HttpsTestserver(const std::filesystem::path& pki, Behandler behandler);
    ~HttpsTestserver();
    HttpsTestserver(const HttpsTestserver&) = delete;
    HttpsTestserver& operator=(const HttpsTestserver&) = delete;

    int port() const { return port_; }
    std::vector<HttpAnfrage> anfragen() const;
    void vergessen();

private:
    void bedienen();
    void* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    Behandler behandler_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<HttpAnfrage> anfragen_;
    std::thread faden_;
};

}  // namespace quarvel::testing
