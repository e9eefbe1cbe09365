/*
 * Creates a throwaway certificate authority and runs a one-thread HTTPS server that lets a test
 * decide each answer. The constructor loads the certificate, binds a loopback port and starts the
 * thread; bedienen then takes one connection at a time, logs the request, asks the handler and
 * sends its answer, which may deliberately announce a wrong length. The request log is shared with
 * the test's thread and guarded by the mutex, and stop_ tells the loop to end.
 */
#include "tests/desktop/https_testserver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <openssl/ssl.h>

namespace fs = std::filesystem;

namespace quarvel::testing {

bool test_pki_anlegen(const fs::path& o) {
    if (std::system("openssl version >/dev/null 2>&1") != 0) return false;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(o / "ext.cnf") << "subjectAltName=DNS:semvora.test,DNS:*.semvora.test\n"
                                    "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    // Opens a single quote that each command closes after the file name, as in '/tmp/x/ca.key', so
    // spaces in the folder do not split the argument.
    const std::string d = "'" + o.string() + "/";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The order matters: the last command signs the request from the second with the authority's
    // key from the first.
    const std::string befehle[] = {
        "openssl req -x509" + ec + " -keyout " + d + "ca.key' -out " + d +
            "ca.pem' -subj '/CN=Semvora Test CA' -days 2 -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign",
        "openssl req" + ec + " -keyout " + d + "server.key' -out " + d + "server.csr' -subj /CN=semvora.test",
        "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d + "ca.key' -CAcreateserial -out " +
            d + "server.pem' -days 2 -extfile " + d + "ext.cnf'"};
    for (const std::string& b : befehle)
        if (std::system((b + " >/dev/null 2>&1").c_str()) != 0) return false;
    return true;
}

HttpsTestserver::HttpsTestserver(const fs::path& pki, Behandler behandler) : behandler_(std::move(behandler)) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that aborts must not end the test program
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, (pki / "server.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (pki / "server.key").c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test server: certificate not loaded");
    ctx_ = ctx;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one and parallel test runs do not collide;
    // getsockname then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof(a);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &laenge) != 0)
        throw std::runtime_error("test server: no socket");
    port_ = ntohs(a.sin_port);
    // Started last, because the thread uses the context, the socket and the handler at once.
    faden_ = std::thread([this] { bedienen(); });
}

HttpsTestserver::~HttpsTestserver() {
    // Set before the shutdown, which wakes the blocked accept: the loop must find the flag when
    // accept fails, or it would go on accepting. The socket and the context are released only
    // after the join, since the thread uses them until then.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (faden_.joinable()) faden_.join();
    ::close(fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<HttpAnfrage> HttpsTestserver::anfragen() const {
    std::lock_guard<std::mutex> sperre(mutex_);
    return anfragen_;
}

void HttpsTestserver::vergessen() {
    std::lock_guard<std::mutex> sperre(mutex_);
    anfragen_.clear();
}

namespace {

// Finds a header whatever its case and returns the value as sent; name itself must be lower case.
// The leading line break keeps the request line and parts of longer names from matching. For
// "Host: a" the value is sought from pos + 3 + 4, past the line break, the name and the colon.
std::string kopfwert(const std::string& kopf, const std::string& name) {
    std::string klein = kopf;
    std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t pos = klein.find("\r\n" + name + ":");
    if (pos == std::string::npos) return {};
    std::size_t anfang = pos + 3 + name.size();
    while (anfang < kopf.size() && kopf[anfang] == ' ') ++anfang;
    return kopf.substr(anfang, kopf.find("\r\n", anfang) - anfang);
}

// Sends in pieces of at most 65536 bytes because SSL_write takes an int, and stops at the first
// failure.
bool alles_schreiben(SSL* ssl, const char* daten, std::size_t n) {
    while (n > 0) {
        const int w = SSL_write(ssl, daten, static_cast<int>(std::min<std::size_t>(n, 1 << 16)));
        if (w <= 0) return false;
        daten += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

void HttpsTestserver::bedienen() {
    while (!stop_) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) {
            if (stop_) return;
            continue;
        }
        // With a single thread, a silent client would block later connections and the destructor's
        // join; each blocking read or write gives up after five seconds.
        timeval frist{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof(frist));
        ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &frist, sizeof(frist));
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, c);
        // A client that rejects the certificate fails here, so its attempt is neither logged nor
        // passed to the handler.
        if (SSL_accept(ssl) == 1) {
            std::string kopf;
            char puffer[4096];
            // Reads up to the blank line after the headers; a request body is not waited for. If
            // the client stops early, what has arrived is still evaluated.
            while (kopf.find("\r\n\r\n") == std::string::npos && kopf.size() < 65536) {
                const int r = SSL_read(ssl, puffer, sizeof(puffer));
                if (r <= 0) break;
                kopf.append(puffer, static_cast<std::size_t>(r));
            }
            HttpAnfrage anfrage;
            const std::size_t blank = kopf.find(' ');
            // Takes the text between the first two blanks: in "GET /a HTTP/1.1" they are at 3 and
            // 6, which gives the two characters "/a".
            anfrage.pfad = blank == std::string::npos ? "" : kopf.substr(blank + 1, kopf.find(' ', blank + 1) - blank - 1);
            anfrage.host = kopfwert(kopf, "host");
            anfrage.host = anfrage.host.substr(0, anfrage.host.find(':'));
            anfrage.user_agent = kopfwert(kopf, "user-agent");
            {
                // Logged before the answer goes out, so a client that has its answer finds the
                // request in the log. The lock ends before the handler runs, so the handler may
                // itself call anfragen or vergessen.
                std::lock_guard<std::mutex> sperre(mutex_);
                anfragen_.push_back(anfrage);
            }
            const HttpAntwort a = behandler_(anfrage);
            std::string antwort = "HTTP/1.1 " + std::to_string(a.status) + (a.status < 400 ? " OK" : " Fehler") + "\r\n";
            if (!a.ort.empty()) antwort += "Location: " + a.ort + "\r\n";
            if (!a.ohne_laenge)
                antwort += "Content-Length: " +
                           std::to_string(a.angekuendigt ? *a.angekuendigt
                                                         : static_cast<std::int64_t>(a.koerper.size()) + a.fuellung) +
                           "\r\n";
            antwort += "Connection: close\r\n\r\n" + a.koerper;
            bool gut = alles_schreiben(ssl, antwort.data(), antwort.size());
            const std::string nullen(1 << 16, '\0');
            // Sends the padding from one reused block: 100000 bytes go out as 65536 and 34464,
            // then rest is negative and the loop ends.
            for (std::int64_t rest = a.fuellung; gut && rest > 0; rest -= static_cast<std::int64_t>(nullen.size()))
                gut = alles_schreiben(ssl, nullen.data(), static_cast<std::size_t>(std::min<std::int64_t>(rest, nullen.size())));
            // The closing message goes out only after a complete send; OpenSSL does not allow
            // SSL_shutdown after a fatal error on the connection.
            if (gut) SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(c);
    }
}

}  // namespace quarvel::testing
